// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Config.h"

#include "OtherUser.h"
#include "core/InstallLayout.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TempRoot;

// Tests the functions that read, search and rewrite the configuration file, by running them on
// real files below a temporary root and comparing whole contents byte for byte. Most tests take
// one path: Write puts starting bytes at kIni, an operation runs on host(), and Read fetches the
// bytes to compare. Expected contents come from InitialLines and Bytes, which build on
// kInitialFilters, so an edit to that table shifts many results. Later tests make rewriting fail
// or go astray with a full disk, denied permissions, odd bytes, a link or a directory, and then
// check that the old data and the directory entries are as before.
constexpr std::string_view kIni = layout::kIniPath;

// The 22 filter lines of the initial configuration, written out here on
// their own so that the program's table is checked against them.
const std::vector<std::string> kInitialFilters = {
    "FILTER00=D,*.*",      "FILTER01=A,*.tmp", "FILTER02=A,~*.*",  "FILTER03=D,*.~*",
    "FILTER04=A,empty",    "FILTER05=A,@*.*",  "FILTER06=D,shr",   "FILTER07=A,cache",
    "FILTER08=A,recycled", "FILTER09=D,today", "FILTER10=D,*.old", "FILTER11=D,*.bak",
    "FILTER12=D,*.ini",    "FILTER13=D,*.log", "FILTER14=D,*.bmp", "FILTER15=D,*.gif",
    "FILTER16=D,*.wmf",    "FILTER17=D,*.ico", "FILTER18=D,*.doc", "FILTER19=D,*.txt",
    "FILTER20=D,*.hlp",    "FILTER21=D,*.lnk",
};

// The lines of the initial configuration for C:\WINDOWS, with changes:
// `drop` filter lines left out, `extra` lines added at the end.
std::vector<std::string> InitialLines(std::vector<std::string> extra = {},
                                      std::vector<std::string> drop = {}) {
    // These three lines put filter n at index n + 3, and the tests below patch results by that
    // index: lines[4] is FILTER01 and lines[12] is FILTER09. Adding a header line here, or
    // dropping an earlier filter, moves them all.
    std::vector<std::string> lines = {"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS"};
    for (const std::string& filter : kInitialFilters) {
        // A filter is dropped on an exact match of the whole line, so an entry in `drop` with a
        // typing error leaves the list complete without any sign.
        if (std::find(drop.begin(), drop.end(), filter) == drop.end()) {
            lines.push_back(filter);
        }
    }
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
}

// The last line gets its CRLF too, so an empty string at the end of the list stands for an empty
// last line: {"A", ""} gives "A\r\n\r\n".
std::string Bytes(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Must stay below kInitialFilters, because InitialLines reads that vector while this constant is
// being initialized, and objects within one source file are initialized in the order they are
// defined.
const std::string kInitialBytes = Bytes(InitialLines());

// GoogleTest builds a new fixture object for each test, so every test has its own root and starts
// without a configuration file until it calls Write.
class ConfigFile : public ::testing::Test {
protected:
    const platform::Host& host() const { return root.host(); }
    void Write(std::string_view bytes) const { root.Write(kIni, bytes); }
    std::string Read() const { return root.Read(kIni); }
    // Names of the entries in the install directory, to see that nothing
    // (such as a temporary file) stays behind.
    std::vector<std::string> InstallDirNames() const {
        std::vector<std::string> names;
        // The iterator throws if the directory does not exist, which fails the test. Its order is
        // unspecified, so the result is compared with lists of at most one name; longer lists
        // would have to be sorted first.
        for (const auto& entry : fs::directory_iterator(root.HostPath(layout::kInstallDir))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempRoot root;
};

// ---------------------------------------------------------------- reading

TEST_F(ConfigFile, ReadConfigTextEndsEveryLineWithCrLf) {
    // CRLF counts as one line end, while a lone CR or LF counts as one each, so "A\r\nB\rC\nD" is
    // four lines. The last line gains a CRLF only where it has none, empty lines are kept, and an
    // empty file stays empty instead of becoming one empty line.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"A", "A\r\n"},
        {"A\r\n", "A\r\n"},
        {"A\r\nB\rC\nD", "A\r\nB\r\nC\r\nD\r\n"},
        {"A\r\n\r\n", "A\r\n\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Write(c.bytes);
        EXPECT_EQ(ReadConfigText(host(), kIni), c.text);
    }
}

TEST_F(ConfigFile, ReadConfigTextOfMissingFileIsEmpty) {
    EXPECT_EQ(ReadConfigText(host(), kIni), "");
}

TEST(FindIniValue, ValueRunsToTheFirstLineEnd) {
    // The key is passed with its "=" and is found as plain text in any letter case, not as a whole
    // name: in "REINSTALL=5" the key INSTALL= matches from the third character and gives 5. A
    // missing key gives "NOT", which a caller cannot tell from a stored value of NOT, while a key
    // with nothing after it gives "". Blanks around the value are kept.
    const struct {
        std::string text;
        std::string key;
        std::string value;
    } cases[] = {
        {"[KelvanorEnh]\r\nINSTALL=X\r\n", "WINDIR95=", "NOT"},
        {"", "INSTALL=", "NOT"},
        {"INSTALL=\r\nWINDIR95=C:\\WINDOWS\r\n", "INSTALL=", ""},
        {"[KelvanorEnh]\r\ninstall=1\r\n", "INSTALL=", "1"},
        {"WINDIR95=C:\\WINDOWS\r\n", "windir95=", "C:\\WINDOWS"},
        {"WINDIR95= C:\\MY WINDOWS \r\n", "WINDIR95=", " C:\\MY WINDOWS "},
        {"INSTALL=X\r\nWINDIR95=C:\\WINDOWS", "WINDIR95=", "C:\\WINDOWS"},
        {"INSTALL=", "INSTALL=", ""},
        {"WINDIR95=NOT\r\n", "WINDIR95=", "NOT"},
        {"INSTALL=1\nX\r\n", "INSTALL=", "1"},
        {"INSTALL=1\rX\r\n", "INSTALL=", "1"},
        // The first occurrence wins, wherever it stands.
        {"REINSTALL=5\r\nINSTALL=X\r\n", "INSTALL=", "5"},
        {"INSTALL=1\r\nINSTALL=X\r\n", "INSTALL=", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindIniValue(c.text, c.key), c.value);
    }
}

TEST_F(ConfigFile, ReadFilterLinesByStatus) {
    Write(Lines({"[KelvanorEnh]", "FILTER00=D,*.*", "x", "filter01=a,*.tmp", "FILTER02=A,~*.*",
                 "FILTER03 no status", "A FILTER line=D,z", "", "FILTER04=D,empty"}));
    // A line belongs to All if it holds FILTER anywhere. Six lines do here: two are activated,
    // three deactivated, and "FILTER03 no status" is in neither group, so the two groups need not
    // add up to All.
    EXPECT_EQ(
        ReadFilterLines(host(), kIni, FilterStatus::All),
        (std::vector<std::string>{"FILTER00=D,*.*", "filter01=a,*.tmp", "FILTER02=A,~*.*",
                                  "FILTER03 no status", "A FILTER line=D,z", "FILTER04=D,empty"}));
    // The status letter is matched without regard to case, so "=a," counts as activated, and the
    // line is returned as it stands in the file.
    EXPECT_EQ(ReadFilterLines(host(), kIni, FilterStatus::Activated),
              (std::vector<std::string>{"filter01=a,*.tmp", "FILTER02=A,~*.*"}));
    EXPECT_EQ(
        ReadFilterLines(host(), kIni, FilterStatus::Deactivated),
        (std::vector<std::string>{"FILTER00=D,*.*", "A FILTER line=D,z", "FILTER04=D,empty"}));
}

TEST_F(ConfigFile, ReadFilterLinesOfMissingFileIsEmpty) {
    EXPECT_TRUE(ReadFilterLines(host(), kIni, FilterStatus::All).empty());
}

// ---------------------------------------------------------------- rewriting

TEST_F(ConfigFile, RewriteConfigFileWritesTextAndOneCrLf) {
    // The old content is much longer than the new one, so any tail left over from it would show up
    // in the comparison.
    Write(std::string(4000, 'x'));
    EXPECT_TRUE(RewriteConfigFile(host(), kIni, "A\r\nB").ok());
    EXPECT_EQ(Read(), "A\r\nB\r\n");
    // The line end is added even to an empty text, which leaves a file of one empty line. Text
    // that already ends in CRLF therefore gains an empty last line, seen as the final "" in many
    // results below.
    RewriteConfigFile(host(), kIni, "");
    EXPECT_EQ(Read(), "\r\n");
}

TEST_F(ConfigFile, RewriteGoesThroughATemporaryFile) {
    Write(kInitialBytes);
    struct stat before {};
    ASSERT_EQ(stat(root.HostPath(kIni).c_str(), &before), 0);

    RewriteConfigFile(host(), kIni, "[KelvanorEnh]");

    struct stat after {};
    ASSERT_EQ(stat(root.HostPath(kIni).c_str(), &after), 0);
    // A file written in place keeps its inode number. A temporary file exists beside the old one
    // before it takes the name, so the two numbers must differ.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was written in place";
    EXPECT_EQ(Read(), "[KelvanorEnh]\r\n");
    EXPECT_EQ(InstallDirNames(), std::vector<std::string>{"KELVANOR.INI"});
}

TEST(RewriteConfigFileOnFullDisk, LeavesTheOldFileWhole) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "mounting a small tmpfs to fill up needs root";
    }
    TempRoot root;
    const std::string drive = root.Drive('T').HostPath();
    if (mount("kelvanor-test", drive.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    // Locals are destroyed in reverse order, so this unmounts the drive before the destructor of
    // `root` runs, also when the test ends early. It has to be declared after `root` for that
    // reason.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{drive};

    const std::string ini = "T:\\KELVANOR\\KELVANOR.INI";
    // The directory and the file are made after the mount, since the mount hides whatever the
    // drive directory held before, and ahead of the filler, while there is still room for them.
    root.Drive('T').Dir("KELVANOR");
    root.Write(ini, kInitialBytes);
    {
        // Fill the disk to the last byte.
        std::ofstream filler(drive + "/FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        // The stream turns false once a write fails, which ends the loop when no space is left.
        // The enclosing block then closes the file before the rewrite starts.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

    // 100000 bytes exceed the 64 KiB (65536 bytes) of the whole file system, so this text could
    // not fit even without the filler.
    const platform::Outcome full = RewriteConfigFile(root.host(), ini, std::string(100000, 'n'));
    EXPECT_EQ(full.error(), ENOSPC);
    // The outcome names the file the caller asked for, not the temporary file on which the write
    // failed.
    EXPECT_EQ(full.path(), ini);
    EXPECT_EQ(root.Read(ini), kInitialBytes);
    MarkInstallDone(root.host(), ini); // short text, still no room for a second copy
    EXPECT_EQ(root.Read(ini), kInitialBytes);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive + "/KELVANOR")) {
        names.push_back(entry.path().filename().string());
    }
    // The unfinished temporary file must be gone as well, or it would go on using up space on the
    // full disk.
    EXPECT_EQ(names, std::vector<std::string>{"KELVANOR.INI"});
}

TEST_F(ConfigFile, WriteInitialConfigurationIsExactly25Lines) {
    WriteInitialConfiguration(host(), kIni, "C:\\WINDOWS");
    // The 25 lines are the three header lines and the 22 filters, with no empty line after them,
    // unlike the results of most later rewrites.
    EXPECT_EQ(Read(), kInitialBytes);
    EXPECT_EQ(ReadFilterLines(host(), kIni, FilterStatus::All), kInitialFilters);
    EXPECT_EQ(
        ReadFilterLines(host(), kIni, FilterStatus::Activated),
        (std::vector<std::string>{"FILTER01=A,*.tmp", "FILTER02=A,~*.*", "FILTER04=A,empty",
                                  "FILTER05=A,@*.*", "FILTER07=A,cache", "FILTER08=A,recycled"}));
    // 22 filters less the 6 activated ones listed above leave 16.
    EXPECT_EQ(ReadFilterLines(host(), kIni, FilterStatus::Deactivated).size(), 16u);
    EXPECT_EQ(InitialFilterLines(), kInitialFilters);
}

TEST_F(ConfigFile, WriteInitialConfigurationReplacesAnyFileAndKeepsTheWindowsDirectory) {
    // None of the old content may survive: neither the added FILTER22, nor the old directory, nor
    // the empty lines at the end.
    Write(Lines({"[KelvanorEnh]", "INSTALL=1", "WINDIR95=C:\\OLD", "FILTER22=A,*.xyz", "", ""}));
    WriteInitialConfiguration(host(), kIni, " C:\\My Windows ");
    std::vector<std::string> lines = InitialLines();
    // Index 2 is the WINDIR95 line. The directory is written as passed, with its outer blanks.
    lines[2] = "WINDIR95= C:\\My Windows ";
    EXPECT_EQ(Read(), Bytes(lines));
}

TEST_F(ConfigFile, MarkInstallDoneTurnsTheFlagAndAddsAnEmptyLine) {
    Write(Lines({"[KelvanorEnh]", "install=1", "WINDIR95=C:\\WINDOWS", "FILTER00=D,*.*"}));
    MarkInstallDone(host(), kIni);
    EXPECT_EQ(Read(),
              Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", "FILTER00=D,*.*", ""}));
    // The flag stays the same on a second call, but the file does not: each call rewrites it and
    // adds one more empty line.
    MarkInstallDone(host(), kIni);
    EXPECT_EQ(Read(), Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", "FILTER00=D,*.*",
                             "", ""}));
}

TEST_F(ConfigFile, MarkInstallDoneLeavesAMissingFileMissing) {
    MarkInstallDone(host(), kIni);
    EXPECT_FALSE(root.Exists(kIni));
}

TEST_F(ConfigFile, ApplyFilterEntriesReplacesTheMatchingLines) {
    // Each result ends in "" because the file is rewritten even when no entry matches. A matching
    // line is replaced by the whole entry as typed, so "filter02=D,~*.*" brings its lower-case
    // name into the file. Of several entries for one number the first counts, but entries holding
    // a CR or LF are passed over, as they would put extra lines, such as a second WINDIR95, into
    // the file; that is why "FILTER01=A,kept" wins as the fourth entry.
    const struct {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::string> result;
    } cases[] = {
        {"deactivate 01",
         {"FILTER01=D,*.tmp"},
         [] {
             auto lines = InitialLines({""});
             lines[4] = "FILTER01=D,*.tmp";
             return lines;
         }()},
        {"activate several, first entry wins",
         {"FILTER09=A,today", "FILTER00=A,*.*", "FILTER09=D,never"},
         [] {
             auto lines = InitialLines({""});
             lines[3] = "FILTER00=A,*.*";
             lines[12] = "FILTER09=A,today";
             return lines;
         }()},
        {"number compared ignoring case",
         {"filter02=D,~*.*"},
         [] {
             auto lines = InitialLines({""});
             lines[5] = "filter02=D,~*.*";
             return lines;
         }()},
        {"no entry", {}, InitialLines({""})},
        {"entry for a number not in the file", {"FILTER50=A,x"}, InitialLines({""})},
        {"another filter's name inside a value takes no entry of that name",
         {"FILTER05=D,@*.*", "FILTER22=D,FILTER05"},
         [] {
             // The line FILTER22=A,FILTER05 holds two filter names. It must take the entry for its
             // own name, FILTER22, although the entry for FILTER05 comes first in the list.
             auto lines = InitialLines({"FILTER22=D,FILTER05", ""});
             lines[8] = "FILTER05=D,@*.*";
             return lines;
         }()},
        {"an entry holding a line end replaces nothing",
         {"FILTER01=D,*.tmp\r\nWINDIR95=D:\\ELSEWHERE", "FILTER01=D,x\rY", "FILTER01=D,x\nY",
          "FILTER01=A,kept"},
         [] {
             auto lines = InitialLines({""});
             lines[4] = "FILTER01=A,kept";
             return lines;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(kInitialBytes);
        // This case needs a 23rd filter line in the starting file and is picked out by the first
        // word of its name, so renaming the case would silently take away its setup.
        if (std::string(c.name).starts_with("another")) {
            Write(Bytes(InitialLines({"FILTER22=A,FILTER05"})));
        }
        ApplyFilterEntries(host(), kIni, c.entries);
        EXPECT_EQ(Read(), Bytes(c.result));
    }
}

TEST_F(ConfigFile, ReplaceFilterLinesPutsTheListInPlaceOfTheFirstFilterLine) {
    // The new list goes in as one block where the first filter line stood, and the remaining
    // filter lines are removed. In "other lines keep their places" X=1 stood between two filters
    // and so ends up after the block. Without a filter line there is no place for the block, and
    // the entries are not written at all.
    const struct {
        const char* name;
        std::string before;
        std::vector<std::string> entries;
        std::string after;
    } cases[] = {
        {"empty list drops every filter line",
         kInitialBytes,
         {},
         Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", ""})},
        {"remove filter 03", kInitialBytes,
         [] {
             auto filters = kInitialFilters;
             // Here index 3 is FILTER03 itself, since kInitialFilters has no header lines in
             // front.
             filters.erase(filters.begin() + 3);
             return filters;
         }(),
         Bytes(InitialLines({""}, {"FILTER03=D,*.~*"}))},
        {"other lines keep their places",
         Lines({"[S]", "FILTER00=D,a", "X=1", "filter01=A,b", "Y"}),
         {"FILTER00=D,a", "FILTER01=D,b"},
         Lines({"[S]", "FILTER00=D,a", "FILTER01=D,b", "X=1", "Y", ""})},
        {"no filter line, no block",
         Lines({"[S]", "X"}),
         {"FILTER00=A,a"},
         Lines({"[S]", "X", ""})},
        {"an entry holding a line end is not written",
         Lines({"[S]", "FILTER00=D,a", "X=1"}),
         {"FILTER00=D,a\r\nWINDIR95=D:\\ELSEWHERE", "FILTER01=A,b\rZ", "FILTER01=A,b\nZ",
          "FILTER02=A,c"},
         Lines({"[S]", "FILTER02=A,c", "X=1", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        ReplaceFilterLines(host(), kIni, c.entries);
        EXPECT_EQ(Read(), c.after);
    }
}

// ---------------------------------------------------------------- adding

TEST_F(ConfigFile, AddFilterLineTakesTheLowestFreeNumberInOrder) {
    // Holds FILTER00 to FILTER99, padded to two digits, so that no number is left for a new line.
    const std::string hundred = [] {
        std::vector<std::string> lines = {"[KelvanorEnh]"};
        for (int n = 0; n < 100; ++n) {
            lines.push_back("FILTER" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
                            "=D,*.x" + std::to_string(n));
        }
        return Bytes(lines);
    }();
    // Nothing is added if the value occurs anywhere in the file, in any letter case, which is also
    // true of an empty value. A number is taken if its name occurs anywhere, so
    // "FILTER01=A,filter00.txt" uses up 00 and 01. The line goes before the first one with a
    // greater number, read from characters 7 and 8: FILTER5= gives 5, FILTER1x gives 1, and "
    // FILTER09" gives none as "ER" stands there. Otherwise it goes to the end, and then no empty
    // line is added.
    const struct {
        const char* name;
        std::string before;
        std::string value;
        bool activated;
        std::string after; // "" = unchanged
    } cases[] = {
        {"new value after filter 21, as the last line", kInitialBytes, "*.xyz", true,
         Bytes(InitialLines({"FILTER22=A,*.xyz"}))},
        {"deactivated", kInitialBytes, "*.xyz", false, Bytes(InitialLines({"FILTER22=D,*.xyz"}))},
        {"gap of filter 03 filled in its place", Bytes(InitialLines({""}, {"FILTER03=D,*.~*"})),
         "*.abc", true,
         [] {
             // The starting file already ends in one empty line, and inserting in the middle adds
             // a second.
             auto lines = InitialLines({"", ""});
             lines[6] = "FILTER03=A,*.abc";
             return Bytes(lines);
         }()},
        {"value inside another value", kInitialBytes, "tmp", true, ""},
        {"value in another letter case", kInitialBytes, "*.TMP", true, ""},
        {"value inside a key", kInitialBytes, "windir", true, ""},
        {"value inside the section line", kInitialBytes, "kelvanor", true, ""},
        {"empty value", kInitialBytes, "", true, ""},
        {"all 100 numbers taken", hundred, "*.new", true, ""},
        {"number taken wherever it occurs", Lines({"[S]", "FILTER01=A,filter00.txt"}), "*.new",
         true, Lines({"[S]", "FILTER01=A,filter00.txt", "FILTER02=A,*.new"})},
        {"only leading digits of characters 7 and 8 count",
         Lines({"[S]", "FILTER00=A,a", "FILTER5=A,b", "FILTER07=A,c"}), "*.new", true,
         Lines({"[S]", "FILTER00=A,a", "FILTER01=A,*.new", "FILTER5=A,b", "FILTER07=A,c", ""})},
        {"a line with the same number is not greater",
         Lines({"[S]", "FILTER00=A,a", "FILTER1x=A,b"}), "*.new", true,
         Lines({"[S]", "FILTER00=A,a", "FILTER1x=A,b", "FILTER01=A,*.new"})},
        {"filter line in lower case", Lines({"[S]", "FILTER00=A,a", "filter09=D,b"}), "n", false,
         Lines({"[S]", "FILTER00=A,a", "FILTER01=D,n", "filter09=D,b", ""})},
        {"number read from the line's characters 7 and 8",
         Lines({"[S]", "FILTER00=A,a", "  FILTER09=D,b"}), "n", true,
         Lines({"[S]", "FILTER00=A,a", "  FILTER09=D,b", "FILTER01=A,n"})},
        {"appended after a trailing empty line", Lines({"[S]", "FILTER00=A,a", ""}), "b", true,
         Lines({"[S]", "FILTER00=A,a", "", "FILTER01=A,b"})},
        {"lone CR and LF line ends", "[S]\rFILTER00=A,a\nFILTER04=A,c", "b", true,
         Lines({"[S]", "FILTER00=A,a", "FILTER01=A,b", "FILTER04=A,c", ""})},
        {"empty file", "", "*.new", true, Lines({"FILTER00=A,*.new"})},
        {"value kept as typed, blanks included", Lines({"[S]"}), " My File ", true,
         Lines({"[S]", "FILTER00=A, My File "})},
        {"value with a line feed", kInitialBytes, "*.a\nFILTER99=A,*.*", true, ""},
        {"value with a carriage return", kInitialBytes, "*.a\r", true, ""},
        {"value with =, comma, backslash and letters beyond ASCII", Lines({"[S]"}),
         "a=b,c\\d \xc3\xa9t\xc3\xa9", true,
         Lines({"[S]", "FILTER00=A,a=b,c\\d \xc3\xa9t\xc3\xa9"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        AddFilterLine(host(), kIni, c.value, c.activated);
        // An unchanged file has to match to the last byte, so a refused value may not even cause a
        // rewrite that adds an empty line.
        EXPECT_EQ(Read(), c.after.empty() ? c.before : c.after);
    }
}

TEST_F(ConfigFile, RemoveFilterLineDropsTheFirstEqualLineOnly) {
    // The entry is compared with the whole line, status included, so a line whose status has
    // changed from A to D is kept. The file is rewritten even then, which is why that result still
    // gains an empty line. The remaining filters keep their numbers.
    const struct {
        const char* name;
        std::string before;
        std::string entry;
        std::string after; // "" = unchanged
    } cases[] = {
        {"filter 03 of the initial configuration", kInitialBytes, "FILTER03=D,*.~*",
         Bytes(InitialLines({""}, {"FILTER03=D,*.~*"}))},
        {"a line added by another program stays",
         Lines({"[S]", "FILTER00=A,a", "FILTER30=A,added", "FILTER01=A,b"}), "FILTER01=A,b",
         Lines({"[S]", "FILTER00=A,a", "FILTER30=A,added", ""})},
        {"of two equal lines one stays", Lines({"[S]", "FILTER00=A,a", "FILTER00=A,a"}),
         "FILTER00=A,a", Lines({"[S]", "FILTER00=A,a", ""})},
        {"an entry changed by another program meanwhile is not removed",
         Lines({"[S]", "FILTER00=D,a"}), "FILTER00=A,a", Lines({"[S]", "FILTER00=D,a", ""})},
        {"the last filter line", Lines({"[S]", "FILTER00=A,a"}), "FILTER00=A,a",
         Lines({"[S]", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        RemoveFilterLine(host(), kIni, c.entry);
        EXPECT_EQ(Read(), c.after.empty() ? c.before : c.after);
    }
}

TEST_F(ConfigFile, AReadOnlyFileIsLeftAsItIs) {
    Write(kInitialBytes);
    // Replacing a file by renaming needs write permission on the directory, not on the file, so
    // this mode alone would not stop it. The refusal has to come from a check of the file itself.
    fs::permissions(root.HostPath(kIni), fs::perms(0444));
    AddFilterLine(host(), kIni, "*.new", true);
    // Each rewrite that says how it ended names the error and the file.
    for (const platform::Outcome& refused :
         {ApplyFilterEntries(host(), kIni, {"FILTER01=D,*.tmp"}),
          RemoveFilterLine(host(), kIni, "FILTER01=A,*.tmp"),
          WriteInitialConfiguration(host(), kIni, "C:\\OTHER")}) {
        EXPECT_EQ(refused.error(), EACCES);
        EXPECT_EQ(refused.path(), kIni);
    }
    ReplaceFilterLines(host(), kIni, {});
    EXPECT_EQ(Read(), kInitialBytes);
    // A new file put in place of the old one could have come with the owner's write bit set, so
    // the mode is checked besides the bytes.
    EXPECT_EQ(fs::status(root.HostPath(kIni)).permissions() & fs::perms::owner_write,
              fs::perms::none);
}

TEST_F(ConfigFile, AddAfterRemovingFilter03) {
    WriteInitialConfiguration(host(), kIni, "C:\\WINDOWS");
    std::vector<std::string> kept = ReadFilterLines(host(), kIni, FilterStatus::All);
    kept.erase(kept.begin() + 3);
    ReplaceFilterLines(host(), kIni, kept);
    AddFilterLine(host(), kIni, "*.abc", false);

    const std::vector<std::string> filters = ReadFilterLines(host(), kIni, FilterStatus::All);
    // One filter of the 22 was removed and one added. This is an ASSERT because the lines below
    // index into the vector.
    ASSERT_EQ(filters.size(), 22u);
    EXPECT_EQ(filters[2], "FILTER02=A,~*.*");
    EXPECT_EQ(filters[3], "FILTER03=D,*.abc");
    EXPECT_EQ(filters[4], "FILTER04=A,empty");
}

TEST_F(ConfigFile, AddFilterLineToAMissingFileAddsNothing) {
    AddFilterLine(host(), kIni, "*.new", true);
    EXPECT_FALSE(root.Exists(kIni));
    EXPECT_EQ(InstallDirNames(), std::vector<std::string>{});
}

TEST_F(ConfigFile, AddFilterLineToAnUnreadableFileAddsNothing) {
    // The file cannot be read, but its directory can be written: a careless
    // rewrite would leave a file holding the new line alone.
    Write(kInitialBytes);
    const std::string file = root.HostPath(kIni);
    // The directories down to the install directory are opened to other users, and the install
    // directory is made writable for them, so that the file's own mode is the one thing standing
    // in the way.
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(root.path() + "/drives", fs::perms(0755));
    fs::permissions(root.path() + "/drives/C", fs::perms(0755));
    fs::permissions(root.HostPath(layout::kInstallDir), fs::perms(0777));
    // As root the calls run as another user, whom 0600 shuts out. Otherwise the test still owns
    // the file, so the owner's read permission has to be taken away while writing stays allowed.
    fs::permissions(file, test::RunningAsRoot() ? fs::perms(0600) : fs::perms(0200));

    const platform::Host& host = root.host();
    const int result = test::RunWithoutPrivileges([&host] {
        AddFilterLine(host, kIni, "*.new", true);
        MarkInstallDone(host, kIni);
        ApplyFilterEntries(host, kIni, {"FILTER01=D,*.tmp"});
        ReplaceFilterLines(host, kIni, {});
        return 0;
    });
    ASSERT_EQ(result, 0);
    // Gives the owner read permission back, without which Read could not fetch the bytes in a run
    // without root.
    fs::permissions(file, fs::perms(0600));
    EXPECT_EQ(Read(), kInitialBytes);
    EXPECT_EQ(InstallDirNames(), std::vector<std::string>{"KELVANOR.INI"});
}

} // namespace
} // namespace kelvanor

namespace kelvanor {
namespace {

// ---------------------------------------------------------------- hostile files

// The bytes of a literal that holds NUL bytes.
template <std::size_t N> std::string Bytes(const char (&literal)[N]) {
    // The length is passed because a string built from the pointer alone would stop at the first
    // NUL, leaving "[S" of the first literal. N counts the closing NUL of the literal, hence the
    // minus one.
    return std::string(literal, N - 1);
}

// Files no program of ours writes: each operation keeps what it must keep and
// never leaves an empty or partial file.
TEST_F(ConfigFile, HostileFilesKeepTheirBytes) {
    const std::string huge(10 * 1024 * 1024, 'x');
    // Lines with a broken status or a repeated number still count when the place is chosen:
    // FILTER00 goes before FILTER01,a. The 10 MB line has no number, so there the new line is
    // appended and no empty line follows it.
    const struct {
        const char* name;
        std::string before;
        std::string afterAdd; // AddFilterLine(host, kIni, "*.new", true)
    } cases[] = {
        {"a single 10 MB line", huge, huge + "\r\nFILTER00=A,*.new\r\n"},
        {"NUL bytes inside lines", Bytes("[S\0]\r\nFILTER01=A,a\0b\r\n"),
         Bytes("[S\0]\r\nFILTER00=A,*.new\r\nFILTER01=A,a\0b\r\n\r\n")},
        {"a lone CR as line end", "[S]\rFILTER03=D,a\r",
         "[S]\r\nFILTER00=A,*.new\r\nFILTER03=D,a\r\n\r\n"},
        {"no line end after the last line", "[S]\r\nFILTER01=A,a",
         "[S]\r\nFILTER00=A,*.new\r\nFILTER01=A,a\r\n\r\n"},
        {"lines without =A, or =D,", "FILTER01,a\r\nFILTER02=Q,b\r\n",
         "FILTER00=A,*.new\r\nFILTER01,a\r\nFILTER02=Q,b\r\n\r\n"},
        {"duplicate numbers", "FILTER01=A,a\r\nFILTER01=D,b\r\n",
         "FILTER00=A,*.new\r\nFILTER01=A,a\r\nFILTER01=D,b\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        AddFilterLine(host(), kIni, "*.new", true);
        EXPECT_EQ(Read(), c.afterAdd);

        // Every other operation keeps the lines that are not filter lines,
        // byte for byte and in their order.
        Write(c.before);
        // The three operations run one after another on the same file, so `after` shows their
        // combined effect. No case has an INSTALL line, which MarkInstallDone would change and the
        // comparison below would then report.
        MarkInstallDone(host(), kIni);
        ApplyFilterEntries(host(), kIni, {"FILTER01=D,a"});
        RemoveFilterLine(host(), kIni, "FILTER99=A,none");
        const std::string after = Read();
        EXPECT_FALSE(after.empty());
        // The lines that are not filter lines, in their order.
        auto others = [](std::string text) {
            // Splits at each CR or LF and skips empty pieces, so changed line ends and added empty
            // lines make no difference: "[S]\rFILTER03=D,a\r" gives "[S]|".
            std::string kept;
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t end = text.find_first_of("\r\n", at);
                end = end == std::string::npos ? text.size() : end;
                const std::string line = text.substr(at, end - at);
                if (!line.empty() && line.find("FILTER") == std::string::npos) {
                    kept += line + "|";
                }
                at = end + 1;
            }
            return kept;
        };
        EXPECT_EQ(others(after), others(c.before));
    }
    EXPECT_EQ(InstallDirNames(), std::vector<std::string>{"KELVANOR.INI"});
}

// A link or a directory in the file's place: the link's target and the
// directory's files are never written or removed.
TEST_F(ConfigFile, ALinkOrADirectoryInItsPlaceIsNeverWrittenThrough) {
    const std::string outside = root.path() + "/outside.ini";
    { std::ofstream(outside, std::ios::binary) << "[Other]\r\nFILTER01=A,keep\r\n"; }
    root.Drive('C').Dir("KELVANOR");
    // An operation that opened the path for writing would follow the link and change the file
    // outside the install directory.
    fs::create_symlink(outside, root.HostPath(kIni));
    AddFilterLine(host(), kIni, "*.new", true);
    ApplyFilterEntries(host(), kIni, {"FILTER01=D,keep"});
    RemoveFilterLine(host(), kIni, "FILTER01=A,keep");
    MarkInstallDone(host(), kIni);
    EXPECT_EQ(test::ReadHostFile(outside), "[Other]\r\nFILTER01=A,keep\r\n");

    // Removes the link itself and not its target, which frees the name for the directory.
    fs::remove(root.HostPath(kIni));
    fs::create_directory(root.HostPath(kIni));
    // A file inside makes any attempt to remove or replace the directory visible.
    root.Write("C:\\KELVANOR\\KELVANOR.INI\\INSIDE", "inside");
    AddFilterLine(host(), kIni, "*.new", true);
    ApplyFilterEntries(host(), kIni, {"FILTER01=D,keep"});
    ReplaceFilterLines(host(), kIni, {});
    // Included because it takes its content from its arguments and the built-in table, so a failed
    // read of the old file could not be what stops it.
    WriteInitialConfiguration(host(), kIni, "C:\\WINDOWS");
    EXPECT_TRUE(fs::is_directory(root.HostPath(kIni)));
    EXPECT_EQ(root.Read("C:\\KELVANOR\\KELVANOR.INI\\INSIDE"), "inside");
}

} // namespace
} // namespace kelvanor
