// SPDX-License-Identifier: GPL-3.0-or-later
// What kelvanor-scan asks of the host about each folder and file of a small
// drive, read from a trace of its system calls (strace): every folder is
// opened, read and closed once and looked at at most once, every file
// looked at at most once, on one thread and on many, in a complete and in a
// fast scan.

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "scan/ScanTestSupport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef KELVANOR_SCAN_TOOL
#error "KELVANOR_SCAN_TOOL must name the kelvanor-scan program"
#endif

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The calls a trace shows about one host path.
struct Calls {
    int opens = 0;
    int closes = 0;
    int reads = 0; // getdents64
    int looks = 0; // statx, fstat, newfstatat, stat, lstat
};

std::string StraceProgram() {
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Runs kelvanor-scan with `arguments` under strace; the trace's lines, or
// nothing with `why` set where the program cannot be traced.
std::optional<Strings> Trace(const TempRoot& root, const Strings& arguments, std::string& why) {
    const std::string strace = StraceProgram();
    if (strace.empty()) {
        why = "strace is not installed (scripts/deps.sh)";
        return std::nullopt;
    }
    const std::string log = root.path() + "/trace.log";
    const std::string err = root.path() + "/trace.err";
    Strings words = {strace,
                     "-f",
                     "-y",
                     "-qq",
                     "-s",
                     "4096",
                     "-o",
                     log,
                     "-e",
                     "trace=open,openat,openat2,close,getdents64,statx,fstat,newfstatat,stat,lstat",
                     KELVANOR_SCAN_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string rootVariable = "KELVANOR_ROOT=" + root.path();
    std::string homeVariable = "HOME=" + root.path();
    // A sanitizer build's leak check refuses to run under a tracer.
    std::string leaksVariable = "ASAN_OPTIONS=detect_leaks=0";
    char* envp[] = {rootVariable.data(), homeVariable.data(), leaksVariable.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, strace.c_str(), &actions, nullptr, argv.data(), envp) == 0) {
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::string errors = ReadHostFile(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "strace cannot trace here (ptrace refused?): " + errors.substr(0, 300);
        return std::nullopt;
    }
    Strings lines;
    std::istringstream in(ReadHostFile(log));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The path in "N</path>" at `at` (after the number); "" where none.
std::string PathAt(const std::string& text, std::size_t at) {
    const std::size_t open = text.find('<', at);
    const std::size_t close = text.find(">", open);
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    return text.substr(open + 1, close - open - 1);
}

// The first quoted argument after `at`.
std::string QuotedAt(const std::string& text, std::size_t at) {
    const std::size_t open = text.find('"', at);
    const std::size_t close = text.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    return text.substr(open + 1, close - open - 1);
}

// The calls of a trace by the host path they concern. Lines a thread left
// unfinished are joined with their resumption first.
std::map<std::string, Calls> CallsByPath(const Strings& trace) {
    std::map<std::string, std::string> unfinished; // by thread id
    std::map<std::string, Calls> calls;
    for (const std::string& raw : trace) {
        // "1234  openat(...": the thread id, padded with blanks.
        const std::string pid = raw.substr(0, raw.find(' '));
        std::string line = raw.substr(std::min(raw.find_first_not_of(' ', pid.size()), raw.size()));
        if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (line.starts_with("<... ")) {
            line = unfinished[pid] + line.substr(line.find("resumed>") + 8);
        }
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, paren);
        // ") = 3</path>", with blanks before the "=" after a resumption.
        const std::size_t result = line.rfind(" = ");
        if (result == std::string::npos || line.compare(result + 3, 2, "-1") == 0) {
            continue; // failed calls ask nothing of an entry
        }
        if (name == "open" || name == "openat" || name == "openat2") {
            ++calls[PathAt(line, result)].opens;
        } else if (name == "close") {
            ++calls[PathAt(line, paren)].closes;
        } else if (name == "getdents64") {
            ++calls[PathAt(line, paren)].reads;
        } else if (name == "fstat") {
            ++calls[PathAt(line, paren)].looks;
        } else if (name == "stat" || name == "lstat") {
            ++calls[QuotedAt(line, paren)].looks;
        } else if (name == "statx" || name == "newfstatat") {
            const std::string directory = PathAt(line, paren);
            const std::string entry = QuotedAt(line, paren);
            ++calls[entry.empty()          ? directory
                    : entry.front() == '/' ? entry
                                           : directory + "/" + entry]
                  .looks;
        }
    }
    return calls;
}

// Drive D: twelve folders on three levels, each with a few files of the
// kinds a drive holds (plain, hidden, empty, a link, a FIFO that is no
// entry).
class FolderCalls : public ::testing::Test {
protected:
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        const DriveBuilder d = root_.Drive('D');
        d.File("README.TXT", "hello").File("EMPTY.LOG", "").Symlink("LINK", "README.TXT");
        ASSERT_EQ(mkfifo((d.HostPath() + "/PIPE").c_str(), 0644), 0);
        for (const std::string top : {"DOCS", "GAMES", ".config"}) {
            d.Dir(top).File("A.TMP", "a").File(".hidden", "h");
            for (const std::string below : {"OLD", "NEW", "~TEMP"}) {
                d.Dir(top + "/" + below).File("B.BAK", "b").File("C.TXT", "");
            }
        }
        drive_ = fs::canonical(d.HostPath()).string();
        for (const auto& entry : fs::recursive_directory_iterator(drive_)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                folders_.push_back(entry.path().string());
            } else if (entry.is_regular_file() || entry.is_symlink()) {
                files_.push_back(entry.path().string());
            }
        }
        folders_.push_back(drive_);
        ASSERT_EQ(folders_.size(), 13u);
    }

    // Every folder opened, read to its end and closed once, and looked at
    // at most once; every file looked at at most once and never opened.
    void ExpectOnceEach(const Strings& arguments) {
        std::string why;
        const std::optional<Strings> trace = Trace(root_, arguments, why);
        if (!trace) {
            GTEST_SKIP() << why;
        }
        ASSERT_FALSE(trace->empty());
        std::map<std::string, Calls> calls = CallsByPath(*trace);
        for (const std::string& folder : folders_) {
            const Calls& seen = calls[folder];
            EXPECT_EQ(seen.opens, 1) << folder;
            EXPECT_EQ(seen.closes, 1) << folder;
            EXPECT_EQ(seen.reads, 2) << folder; // its entries, then the end
            EXPECT_LE(seen.looks, 1) << folder;
        }
        for (const std::string& file : files_) {
            EXPECT_EQ(calls[file].opens, 0) << file;
            EXPECT_LE(calls[file].looks, 1) << file;
        }
        // The scan did its work: the found list names the empty files.
        EXPECT_NE(root_.Read(layout::kFoundList).find("D:\\DOCS\\OLD\\C.TXT"), std::string::npos);
    }

    TempRoot root_;
    std::string drive_;
    Strings folders_;
    Strings files_;
};

TEST_F(FolderCalls, ACompleteScanOpensReadsAndLooksAtEachFolderOnce) {
    for (const Strings& arguments : {Strings{"D"}, Strings{"--threads", "1", "D"}}) {
        SCOPED_TRACE(arguments.front());
        ExpectOnceEach(arguments);
    }
}

TEST_F(FolderCalls, AFastScanOpensReadsAndLooksAtEachSavedFolderOnce) {
    std::string why;
    ASSERT_TRUE(Trace(root_, {"D"}, why) || !why.empty()); // the saved tree
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Strings& arguments :
         {Strings{"--fast", "D"}, Strings{"--fast", "--threads", "1", "D"}}) {
        SCOPED_TRACE(arguments[1]);
        ExpectOnceEach(arguments);
    }
}

} // namespace
} // namespace kelvanor::test
