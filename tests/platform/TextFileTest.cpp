#include "platform/TextFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::TempRoot;
using namespace std::string_literals;

namespace {

constexpr const char* kFile = "C:\\KELVANOR\\TEXT.XLT";

std::vector<std::string> ReadLines(const TempRoot& root, std::string_view path = kFile) {
    LineReader reader(root.host(), path);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) {
        lines.emplace_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, EndsLinesAtCrLfLoneCrAndLoneLf) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"last line without end", {"last line without end"}},
        {"\r\n", {""}},
        {"\n\r", {"", ""}}, // LF CR is two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {std::string("n\0l\r\n\xff\xe9\xc3\xa9\r\n", 10),
         {std::string("n\0l", 3), "\xff\xe9\xc3\xa9"}},
    };
    TempRoot root;
    for (const Case& c : cases) {
        root.Write(kFile, c.bytes);
        EXPECT_EQ(ReadLines(root), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_EQ(CountLines(root.host(), kFile), static_cast<long long>(c.lines.size()))
            << testing::PrintToString(c.bytes);
    }
}

TEST(LineReader, CrLfAcrossBufferBoundariesIsOneLineEnd) {
    // Put a CR as the last byte of every power-of-two block from 64 KiB to
    // 2 MiB, so that whatever the reader's buffer size, some CR LF pair is
    // split between two reads.
    std::string bytes;
    Lines expected;
    for (std::size_t boundary = 64 * 1024; boundary <= 2 * 1024 * 1024; boundary *= 2) {
        std::string line(boundary - 1 - bytes.size(), 'x');
        line.back() = static_cast<char>('0' + expected.size());
        bytes += line + "\r\n";
        expected.push_back(line);
        bytes += "short\r\n";
        expected.emplace_back("short");
    }
    std::string longLine(3 * 1024 * 1024 + 17, 'L'); // longer than any reasonable buffer
    bytes += longLine + "\rend";
    expected.push_back(longLine);
    expected.emplace_back("end");

    TempRoot root;
    root.Write(kFile, bytes);
    Lines lines = ReadLines(root);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i] == expected[i])
            << "line " << i << " has " << lines[i].size() << " bytes, not " << expected[i].size();
    }
    EXPECT_EQ(CountLines(root.host(), kFile), static_cast<long long>(expected.size()));
}

TEST(LineReader, MissingFileReadsNothing) {
    TempRoot root;
    LineReader reader(root.host(), "C:\\KELVANOR\\MISSING.XLT");
    EXPECT_FALSE(reader.isOpen());
    std::string_view line;
    EXPECT_FALSE(reader.Next(line));
    EXPECT_EQ(CountLines(root.host(), "C:\\KELVANOR\\MISSING.XLT"), 0);
    EXPECT_FALSE(ReadFileBytes(root.host(), "C:\\KELVANOR\\MISSING.XLT").has_value());
    EXPECT_FALSE(ReadFileBytes(root.host(), "C:\\KELVANOR").has_value()); // a directory
}

TEST(LineReader, TellsAReadErrorFromTheEndOfTheFile) {
    TempRoot root;
    root.Write(kFile, "A\r\nB\r\n");
    {
        LineReader whole(root.host(), kFile);
        std::string_view line;
        while (whole.Next(line)) {
        }
        EXPECT_FALSE(whole.failed());
    }
    // A directory opens but cannot be read.
    LineReader directory(root.host(), "C:\\KELVANOR");
    std::string_view line;
    EXPECT_FALSE(directory.Next(line));
    ASSERT_TRUE(directory.isOpen());
    EXPECT_TRUE(directory.failed());
}

TEST(LineWriter, WritesCrLfAfterEveryLineAndAppends) {
    TempRoot root;
    {
        LineWriter writer(root.host(), kFile);
        ASSERT_TRUE(writer.isOpen());
        writer.WriteLine("C:\\");
        writer.WriteLine(std::string("\0\xe9", 2));
        writer.WriteRaw("raw");
        EXPECT_EQ(writer.Close(), 0);
    }
    EXPECT_EQ(root.Read(kFile), "C:\\\r\n\0\xe9\r\nraw"s);
    {
        LineWriter writer(root.host(), kFile, LineWriter::Mode::Append);
        writer.WriteLine("more");
    } // the destructor closes and flushes
    EXPECT_EQ(root.Read(kFile), "C:\\\r\n\0\xe9\r\nrawmore\r\n"s);
    {
        LineWriter writer(root.host(), kFile); // truncates
        writer.WriteLine("");
        EXPECT_EQ(writer.Close(), 0);
    }
    EXPECT_EQ(root.Read(kFile), "\r\n");
}

TEST(LineWriter, ManyLinesPassThroughTheBuffer) {
    TempRoot root;
    LineWriter writer(root.host(), kFile);
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        std::string line = "C:\\DIR\\FILE" + std::to_string(i) + ".TMP";
        writer.WriteLine(line);
        expected += line + "\r\n";
    }
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(root.Read(kFile), expected);
    EXPECT_EQ(CountLines(root.host(), kFile), 100000);
}

TEST(LineWriter, ReportsTheErrorOfAFileThatCannotBeMade) {
    TempRoot root;
    LineWriter missingDirectory(root.host(), "C:\\NOWHERE\\FILE.XLT");
    EXPECT_FALSE(missingDirectory.isOpen());
    missingDirectory.WriteLine("lost");
    EXPECT_EQ(missingDirectory.Close(), ENOENT);

    LineWriter notADrivePath(root.host(), "relative.txt");
    EXPECT_EQ(notADrivePath.Close(), EINVAL);
}

TEST(LineWriter, ReportsAFullDevice) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    TempRoot root;
    fs::create_symlink("/dev/full", root.HostPath("C:\\KELVANOR\\FULL"));
    LineWriter writer(root.host(), "C:\\KELVANOR\\FULL");
    ASSERT_TRUE(writer.isOpen());
    writer.WriteLine("does not fit");
    EXPECT_EQ(writer.Close(), ENOSPC);
}

TEST(WholeFiles, WriteFileBytesMakesTheFileAnewWithoutWritingThroughALink) {
    TempRoot root;
    root.Drive('D').File("TARGET.TXT", "keep me");
    std::string link = root.HostPath("C:\\KELVANOR\\LINK.XLT");
    fs::create_symlink(root.HostPath("D:\\TARGET.TXT"), link);

    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT", "new\r\n"), 0);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(root.Read("C:\\KELVANOR\\LINK.XLT"), "new\r\n");
    EXPECT_EQ(root.Read("D:\\TARGET.TXT"), "keep me");

    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT", ""), 0);
    EXPECT_EQ(ReadFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT"), std::string());
    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\NOWHERE\\A", "x"), ENOENT);
}

TEST(WholeFiles, ReplaceFileAtomicallyKeepsModeAndLeavesNoTemporary) {
    TempRoot root;
    const char* ini = "C:\\KELVANOR\\KELVANOR.INI";
    root.Write(ini, "old");
    fs::permissions(root.HostPath(ini), fs::perms(0640), fs::perm_options::replace);
    std::string big(1 << 20, 'b');
    ASSERT_EQ(ReplaceFileAtomically(root.host(), ini, big), 0);
    EXPECT_EQ(root.Read(ini), big);
    EXPECT_EQ(fs::status(root.HostPath(ini)).permissions(), fs::perms(0640));

    ASSERT_EQ(ReplaceFileAtomically(root.host(), "C:\\KELVANOR\\NEW.INI", "fresh"), 0);
    EXPECT_EQ(root.Read("C:\\KELVANOR\\NEW.INI"), "fresh");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.HostPath("C:\\KELVANOR"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KELVANOR.INI", "NEW.INI"}));

    EXPECT_EQ(ReplaceFileAtomically(root.host(), "C:\\NOWHERE\\A.INI", "x"), ENOENT);
    EXPECT_NE(ReplaceFileAtomically(root.host(), "C:\\", "x"), 0);
}

} // namespace
