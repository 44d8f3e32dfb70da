// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of the notice program, chosen by the name it was started under.

#include "notice/NoticeTexts.h"

#include "core/InstallLayout.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvanor::notice {
namespace {

TEST(NoticeTextsTest, EveryNoticeNameHasItsOwnMessage) {
    test::TempRoot root;
    // ERR99.EXE is not one of the notice names, so this is the fallback text. A notice name
    // missing from the table would get the same text and fail the comparison in the loop.
    const std::string unknown = NoticeFor("ERR99.EXE", root.host()).message;
    std::set<std::string> messages;
    for (std::string_view name : layout::kNoticeNames) {
        SCOPED_TRACE(std::string(name));
        const Notice notice = NoticeFor(name, root.host());
        EXPECT_EQ(notice.title, "ZR Kelvanor");
        // The lower bound catches an empty or stub message, which the comparison with the fallback
        // would let through.
        EXPECT_GT(notice.message.size(), 40u);
        EXPECT_NE(notice.message, unknown);
        // insert answers false in its second member when the set already holds the text, so two
        // names sharing one message are found here.
        EXPECT_TRUE(messages.insert(notice.message).second) << "message used twice";
    }
    // Together with the loop this ties the table to the list of names: an entry added to one of
    // them without the other changes the count.
    ASSERT_EQ(NoticeTable().size(), std::size(layout::kNoticeNames));
}

TEST(NoticeTextsTest, MessagesNameTheFailureAndItsIcon) {
    test::TempRoot root;
    const struct {
        const char* name;
        const char* fragment;
        NoticeIcon icon;
    } cases[] = {
        {"ERR20.EXE", "C:\\KELVANOR\\KELVANOR.INI is missing", NoticeIcon::Warning},
        {"err47.exe", "no WINDIR95= line", NoticeIcon::Warning},
        {"err70.exe", "no INSTALL= line", NoticeIcon::Information},
        {"ERR73.EXE", "Complete Drive Scan", NoticeIcon::Warning},
        {"ERR74.EXE", "file list could not be built", NoticeIcon::Warning},
        {"ERR75.EXE", "Safe Area is empty", NoticeIcon::Information},
        {"ERR32.EXE", "File not found", NoticeIcon::Warning},
        {"ERR27.EXE", "Path not found", NoticeIcon::Warning},
        {"ERR28.EXE", "Device unavailable", NoticeIcon::Warning},
        {"ERR26.EXE", "disk is not ready", NoticeIcon::Warning},
        {"ERR33.EXE", "Input/output error", NoticeIcon::Warning},
        {"ERR34.EXE", "disk is full", NoticeIcon::Warning},
        {"ERR35.EXE", "Bad file name.", NoticeIcon::Warning},
        {"ERR36.EXE", "Bad file name or number", NoticeIcon::Warning},
        {"ERR37.EXE", "Bad file mode", NoticeIcon::Warning},
        {"ERR40.EXE", "File already open", NoticeIcon::Warning},
        {"ERR41.EXE", "Input past end of file", NoticeIcon::Warning},
        {"ERR29.EXE", "unexpected file error", NoticeIcon::Warning},
        {"ERR72.EXE", "drive does not answer", NoticeIcon::Warning},
    };
    // Fragments are compared rather than whole messages, so the wording around them may change
    // while the failure named and the icon may not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Notice notice = NoticeFor(c.name, root.host());
        EXPECT_NE(notice.message.find(c.fragment), std::string::npos) << notice.message;
        EXPECT_EQ(notice.icon, c.icon);
    }
}

TEST(NoticeTextsTest, NamesMatchWithoutRegardToCaseOrExtension) {
    test::TempRoot root;
    const std::string expected = NoticeFor("ERR20.EXE", root.host()).message;
    for (const char* name : {"err20.exe", "ERR20", "Err20.Exe"}) {
        EXPECT_EQ(NoticeFor(name, root.host()).message, expected) << name;
    }
    EXPECT_EQ(NoticeFor("ERR47.EXE", root.host()).message,
              NoticeFor("err47.exe", root.host()).message);
    // The near misses set the limits of the match: a cut extension, a letter in front, no name at
    // all and the program's own name all get another message, though still under the common title.
    for (const char* name : {"ERR20.EX", "XERR20.EXE", "", "kelvanor-notice"}) {
        EXPECT_NE(NoticeFor(name, root.host()).message, expected) << name;
        EXPECT_EQ(NoticeFor(name, root.host()).title, "ZR Kelvanor");
    }
}

TEST(NoticeTextsTest, ProgramBaseNameIsTheLastPathComponent) {
    // The part after the last slash comes back in its own case; folding the case is left to
    // NoticeFor.
    EXPECT_EQ(ProgramBaseName("/r/drives/C/KELVANOR/ERR72.EXE"), "ERR72.EXE");
    EXPECT_EQ(ProgramBaseName("./err47.exe"), "err47.exe");
    EXPECT_EQ(ProgramBaseName("ERR20.EXE"), "ERR20.EXE");
    EXPECT_EQ(ProgramBaseName(""), "");
}

TEST(NoticeTextsTest, DriveErrorNoticeShowsTheLineOfTheDriveErrorFile) {
    test::TempRoot root;
    const std::string general = NoticeFor("ERR72.EXE", root.host()).message;
    // A fresh root has no DVERR.XLT, so this is the text without a drive line, the measure for the
    // sizes below.
    EXPECT_EQ(general.find("Error :"), std::string::npos);

    const struct {
        const char* bytes;
        const char* line;
    } cases[] = {
        {"Error : Cd-Rom drive ( E ) - unable to process -\r\n\r\n",
         "\n\nError : Cd-Rom drive ( E ) - unable to process -\n\n"},
        {"Error : Removable drive ( F ) - unable to process -\r", // lone CR ends the line
         "\n\nError : Removable drive ( F ) - unable to process -\n\n"},
    };
    // Both cases write the same file in the same root, so the second also shows that the file is
    // read anew for each notice.
    for (const auto& c : cases) {
        root.Write("C:\\KELVANOR\\DVERR.XLT", c.bytes);
        const std::string message = NoticeFor("ERR72.EXE", root.host()).message;
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
        // The general text stays around the line.
        EXPECT_EQ(message.size(), general.size() + std::string_view(c.line).size() - 2);
    }

    // The first line ends at once at the CR, so there is nothing to insert, and the message must
    // not gain blank lines either.
    root.Write("C:\\KELVANOR\\DVERR.XLT", "\r\n\r\n"); // an empty line: the general text
    EXPECT_EQ(NoticeFor("ERR72.EXE", root.host()).message, general);
}

} // namespace
} // namespace kelvanor::notice
