// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include "ScratchMount.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::TempRoot;
using namespace std::string_literals;

namespace {

// Most tests here share this path; each makes its own TempRoot, so they do not see one another's
// file.
constexpr const char* kFile = "C:\\KELVANOR\\TEXT.XLT";

std::vector<std::string> ReadLines(const TempRoot& root, std::string_view path = kFile) {
    LineReader reader(root.host(), path);
    std::vector<std::string> lines;
    std::string_view line;
    // Next also gives false on a read error, so a list that ends early looks the same here as a
    // complete one.
    while (reader.Next(line)) {
        // The line is copied into a string, so the list stays valid after the reader is gone.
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
    // A CR directly before an LF forms one end with it; any other CR or LF ends a line by itself.
    // In a CR CR LF b the first CR ends "a", the CR LF ends an empty line, and "b" is the rest. An
    // end at the very end of the file adds no further line. The case with a NUL byte gives its
    // length, as a plain literal would stop at the NUL.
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
        // The count must agree with the reader on every case, including a last line without an
        // end.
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
        // The length places the CR on the last byte of the block. In the first round the line has
        // 65535 bytes, so the CR is at offset 65535 and the LF at 65536. By then 65544 bytes are
        // written, so the next line gets 65527 and its CR falls on offset 131071.
        std::string line(boundary - 1 - bytes.size(), 'x');
        // The last byte depends on the number of lines so far, so the long lines differ in content
        // as well as in length.
        line.back() = static_cast<char>('0' + expected.size());
        bytes += line + "\r\n";
        expected.push_back(line);
        // A short line right after the split pair shows an LF wrongly taken as a line end of its
        // own, since an empty line would come before it.
        bytes += "short\r\n";
        expected.emplace_back("short");
    }
    // This line has to be gathered over many reads, and it ends in a lone CR, so the reader must
    // look at the byte after it before it can tell the end.
    std::string longLine(3 * 1024 * 1024 + 17, 'L'); // longer than any reasonable buffer
    bytes += longLine + "\rend";
    expected.push_back(longLine);
    expected.emplace_back("end");

    TempRoot root;
    root.Write(kFile, bytes);
    Lines lines = ReadLines(root);
    // A wrong number of lines stops the test here, which keeps the index below within both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A plain comparison is used so that a failure prints the sizes and not megabytes of text.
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
    // Asking a reader that did not open for a line is allowed and gives none.
    EXPECT_FALSE(reader.Next(line));
    // A missing file counts as zero lines, just as an empty one does; ReadFileBytes tells the two
    // apart through its optional.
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
        // Next gives false at the end and on an error alike, so failed() has to be asked after the
        // loop.
        while (whole.Next(line)) {
        }
        EXPECT_FALSE(whole.failed());
    }
    // A regular file that opens but cannot be read: the reader's own memory
    // read from address 0.
    fs::create_symlink("/proc/self/mem", root.HostPath("C:\\KELVANOR\\MEM.XLT"));
    // The link leads to an entry that the system reports as a regular file, so the open succeeds.
    // Address 0 is not mapped, and so the first read fails.
    LineReader unreadable(root.host(), "C:\\KELVANOR\\MEM.XLT");
    std::string_view line;
    ASSERT_TRUE(unreadable.isOpen());
    EXPECT_FALSE(unreadable.Next(line));
    EXPECT_TRUE(unreadable.failed());
}

TEST(LineWriter, WritesCrLfAfterEveryLineAndAppends) {
    TempRoot root;
    {
        LineWriter writer(root.host(), kFile);
        ASSERT_TRUE(writer.isOpen());
        writer.WriteLine("C:\\");
        // The explicit length keeps the NUL, which would otherwise end the string at once. The
        // writer passes both bytes through unchanged.
        writer.WriteLine(std::string("\0\xe9", 2));
        // Raw text gets no line end, so the line appended later continues it and the file then
        // holds "rawmore".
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
        // Without a mode the writer starts an empty file, and the text of the two earlier writers
        // is gone.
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
    // The lines come to 2188890 bytes with their ends, so the text cannot all wait in a small
    // buffer and has to reach the file in pieces and in order.
    for (int i = 0; i < 100000; ++i) {
        std::string line = "C:\\DIR\\FILE" + std::to_string(i) + ".TMP";
        writer.WriteLine(line);
        expected += line + "\r\n";
    }
    // Close comes before the file is read back, as the last lines may still be in the buffer until
    // then.
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(root.Read(kFile), expected);
    EXPECT_EQ(CountLines(root.host(), kFile), 100000);
}

TEST(LineWriter, ReportsTheErrorOfAFileThatCannotBeMade) {
    TempRoot root;
    LineWriter missingDirectory(root.host(), "C:\\NOWHERE\\FILE.XLT");
    EXPECT_FALSE(missingDirectory.isOpen());
    // Writing to a writer that did not open is harmless: the line is dropped, and Close still
    // tells why the open failed.
    missingDirectory.WriteLine("lost");
    EXPECT_EQ(missingDirectory.Close(), ENOENT);

    LineWriter notADrivePath(root.host(), "relative.txt");
    EXPECT_EQ(notADrivePath.Close(), EINVAL);
}

TEST(LineWriter, ReportsAFullDisk) {
    TempRoot root;
    const std::string directory = root.Drive('C').Dir("SMALL").HostPath();
    // The mount is declared after the root and before the writer. Destructors run in reverse, so
    // the file is closed first, then the mount goes, then the directory below it.
    const kelvanor::test::ScratchMount small(directory, "size=64k");
    if (!small.mounted()) {
        GTEST_SKIP() << small.why();
    }
    LineWriter writer(root.host(), "C:\\SMALL\\FULL.XLT");
    ASSERT_TRUE(writer.isOpen());
    // Each line takes 33 bytes with its end, 330000 in all, against the 65536 that fit. WriteLine
    // itself reports nothing here; the error is kept for Close.
    for (int i = 0; i < 10000; ++i) {
        writer.WriteLine("does not fit on a disk of 64 KB");
    }
    EXPECT_EQ(writer.Close(), ENOSPC);
    // A file made afresh that could not be written whole is not left behind.
    EXPECT_FALSE(fs::exists(directory + "/FULL.XLT"));
}

TEST(WholeFiles, WriteFileBytesMakesTheFileAnewWithoutWritingThroughALink) {
    TempRoot root;
    root.Drive('D').File("TARGET.TXT", "keep me");
    std::string link = root.HostPath("C:\\KELVANOR\\LINK.XLT");
    fs::create_symlink(root.HostPath("D:\\TARGET.TXT"), link);

    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT", "new\r\n"), 0);
    // The link itself was replaced by a regular file, which is why the target on drive D keeps its
    // text.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(root.Read("C:\\KELVANOR\\LINK.XLT"), "new\r\n");
    EXPECT_EQ(root.Read("D:\\TARGET.TXT"), "keep me");

    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT", ""), 0);
    // An empty file gives an empty string, not the missing value that stands for a file that could
    // not be read.
    EXPECT_EQ(ReadFileBytes(root.host(), "C:\\KELVANOR\\LINK.XLT"), std::string());
    EXPECT_EQ(WriteFileBytes(root.host(), "C:\\NOWHERE\\A", "x"), ENOENT);
}

TEST(WholeFiles, ReplaceFileAtomicallyKeepsModeAndLeavesNoTemporary) {
    TempRoot root;
    const char* ini = "C:\\KELVANOR\\KELVANOR.INI";
    root.Write(ini, "old");
    // The replacement is a new file, so the mode has to be carried over from the old one on
    // purpose.
    fs::permissions(root.HostPath(ini), fs::perms(0640), fs::perm_options::replace);
    std::string big(1 << 20, 'b');
    ASSERT_EQ(ReplaceFileAtomically(root.host(), ini, big), 0);
    EXPECT_EQ(root.Read(ini), big);
    EXPECT_EQ(fs::status(root.HostPath(ini)).permissions(), fs::perms(0640));

    // The file need not exist before; there is then no old mode to keep.
    ASSERT_EQ(ReplaceFileAtomically(root.host(), "C:\\KELVANOR\\NEW.INI", "fresh"), 0);
    EXPECT_EQ(root.Read("C:\\KELVANOR\\NEW.INI"), "fresh");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.HostPath("C:\\KELVANOR"))) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before the comparison. A
    // leftover temporary would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KELVANOR.INI", "NEW.INI"}));

    EXPECT_EQ(ReplaceFileAtomically(root.host(), "C:\\NOWHERE\\A.INI", "x"), ENOENT);
    EXPECT_NE(ReplaceFileAtomically(root.host(), "C:\\", "x"), 0);
}

// --- Entries that are no regular file in a file's place ----------------------

// Runs `step` in a child process and gives its exit status; nothing when it has
// not ended within `limit` (it is then killed). A step that waits for ever on
// a FIFO fails the test instead of holding it.
std::optional<int> ExitStatusWithin(std::chrono::milliseconds limit,
                                    const std::function<bool()>& step) {
    // The child works on a copy of the parent's memory, so a failed check inside it would not
    // reach the test. The step therefore returns a bool, which becomes exit status 0 or 1.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(step() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG waitpid gives 0 as long as the child runs, so the loop can watch the time as
    // well.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The killed child has been waited for by now, so none is left behind for later tests.
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A death by signal is told the way a shell does it: signal 11 gives 139, which cannot be
    // confused with the 0 or 1 of a finished step.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What became of a step: ended with its check met, ended otherwise, or still
// waiting when its time was up.
std::string Outcome(const std::function<bool()>& check) {
    // Three seconds is far more than a refusal needs, so running out of time means that the step
    // is blocked.
    const std::optional<int> status = ExitStatusWithin(std::chrono::seconds(3), check);
    if (!status) {
        return "waits for ever";
    }
    return *status == 0 ? "as expected" : "otherwise (status " + std::to_string(*status) + ")";
}

// Puts an entry of one kind at the path of kFile; `held` keeps what must stay
// open while the steps run.
struct OddEntry {
    const char* kind;
    // The function checks its own set-up with ASSERT, which requires it to return void;
    // descriptors are handed back through the vector.
    std::function<void(const std::string& hostPath, std::vector<int>& held)> make;
    int writerError; // what a writer's Close tells
};

// An entry that is not a regular file is expected to give EPERM, also when reached through a link;
// a directory gives EISDIR.
const OddEntry kOddEntries[] = {
    {"a FIFO",
     [](const std::string& at, std::vector<int>&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
     EPERM},
    // Both ends held: neither an open nor a read would end by itself.
    {"a FIFO held open",
     [](const std::string& at, std::vector<int>& held) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
         // On Linux, opening a FIFO for reading and writing does not wait for a partner, and the
         // one descriptor then counts as both ends.
         held.push_back(::open(at.c_str(), O_RDWR | O_CLOEXEC));
         ASSERT_GE(held.back(), 0);
     },
     EPERM},
    {"a link to a FIFO",
     [](const std::string& at, std::vector<int>&) {
         ASSERT_EQ(::mkfifo((at + ".FIFO").c_str(), 0644), 0);
         fs::create_symlink(at + ".FIFO", at);
     },
     EPERM},
    {"a link to a device",
     [](const std::string& at, std::vector<int>&) { fs::create_symlink("/dev/null", at); }, EPERM},
    {"a socket",
     [](const std::string& at, std::vector<int>& held) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path must be shorter than the field, so that the zeroed structure still ends it
         // with a NUL after the copy.
         ASSERT_LT(at.size(), sizeof address.sun_path);
         at.copy(address.sun_path, at.size());
         held.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         ASSERT_EQ(::bind(held.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ASSERT_EQ(::listen(held.back(), 1), 0);
     },
     EPERM},
    {"a directory", [](const std::string& at, std::vector<int>&) { fs::create_directory(at); },
     EISDIR},
};

// Every reader and writer of work files takes only a regular file: anything
// else in its place is a file that cannot be opened, told at once, and a
// writer leaves it as it was.
TEST(OddEntries, AreRefusedAtOnceByEveryReaderAndWriter) {
    for (const OddEntry& entry : kOddEntries) {
        SCOPED_TRACE(entry.kind);
        TempRoot root;
        const std::string at = root.HostPath(kFile);
        std::vector<int> held;
        entry.make(at, held);
        // A failed ASSERT inside make only leaves that function, so the test has to stop itself
        // here.
        if (HasFatalFailure()) {
            return;
        }
        struct stat before {};
        // lstat looks at the entry itself, so for a link it is the link that is compared later and
        // not its target.
        ASSERT_EQ(::lstat(at.c_str(), &before), 0);
        const kelvanor::platform::Host& host = root.host();
        const std::pair<const char*, std::function<bool()>> steps[] = {
            {"LineReader",
             [&] {
                 // The reader must refuse at the open, and asking it for a line afterwards must
                 // not wait either.
                 LineReader reader(host, kFile);
                 std::string_view line;
                 return !reader.isOpen() && !reader.Next(line);
             }},
            {"LineReader from an offset",
             [&] {
                 LineReader reader(host, kFile, 2);
                 std::string_view line;
                 return !reader.isOpen() && !reader.Next(line);
             }},
            {"ReadFileBytes", [&] { return !ReadFileBytes(host, kFile).has_value(); }},
            {"CountLines", [&] { return CountLines(host, kFile) == 0; }},
            {"LineWriter",
             [&] {
                 LineWriter writer(host, kFile);
                 // The line is written although the open was refused, to show that this neither
                 // creates a file nor changes the error that Close gives.
                 writer.WriteLine("line");
                 return !writer.isOpen() && writer.Close() == entry.writerError;
             }},
            {"LineWriter appending",
             [&] {
                 LineWriter writer(host, kFile, LineWriter::Mode::Append);
                 writer.WriteLine("line");
                 return !writer.isOpen() && writer.Close() == entry.writerError;
             }},
        };
        for (const auto& [name, refused] : steps) {
            // Each step runs in its own child, so one that blocks is killed and the remaining
            // steps still run.
            EXPECT_EQ(Outcome(refused), "as expected") << name;
        }
        // The writers neither removed nor replaced it.
        struct stat after {};
        ASSERT_EQ(::lstat(at.c_str(), &after), 0);
        // The same inode and the same mode, which includes the kind of entry, mean that it is
        // still the entry made above.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        for (int fd : held) {
            ::close(fd);
        }
    }
}

// A whole file written anew takes the place of a FIFO: the old entry goes
// first, so nothing waits on it.
TEST(OddEntries, AFileWrittenAnewReplacesAFifo) {
    TempRoot root;
    const std::string at = root.HostPath(kFile);
    for (const auto& write :
         {std::function<int()>([&] { return WriteFileBytes(root.host(), kFile, "new\r\n"); }),
          std::function<int()>(
              [&] { return ReplaceFileAtomically(root.host(), kFile, "new\r\n"); })}) {
        // In the first round there is nothing to remove, which is no error; in the second this
        // clears the file that the first writer made.
        fs::remove(at);
        ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        // The write happens in a child, but its result is on disk, so the parent can check it
        // below.
        EXPECT_EQ(Outcome([&] { return write() == 0; }), "as expected");
        // The status is taken without following links, so a link to a regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_EQ(root.Read(kFile), "new\r\n");
    }
}

} // namespace
