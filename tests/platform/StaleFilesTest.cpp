// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StaleFiles.h"
#include "platform/FileSystem.h"
#include "platform/Posix.h"
#include "platform/TextFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kelvanor::platform;
using kelvanor::test::HostEntries;
using kelvanor::test::TempRoot;

namespace {

// « as a saved name holds it.
const std::string kG = "\xC2\xAB";

// The id of a process that cannot be running: above any pid_max the kernel
// allows (2^22), so no other process can have taken it over meanwhile, as a
// reaped child's id can be on a busy machine.
pid_t EndedProcessId() {
    return 99'999'999;
}

// A temporary named by the rewrite code itself, left by a process that ended
// before renaming it: the child creates it and exits without cleaning up.
std::string TemporaryOfEndedProcess(const std::string& hostDirectory, std::string_view beside) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const int dir = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY);
        std::string name;
        const int fd = detail::CreateTemporaryAt(dir, beside, 0600, name);
        if (fd >= 0) {
            (void)detail::WriteAll(fd, "half", 4);
            (void)detail::WriteAll(pipeFds[1], name.data(), name.size());
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string name;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        name.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's id may be taken by another process as soon as it is reaped
    // (tests run side by side); the temporary is handed on to an id that no
    // process can have, its name otherwise as the rewrite code made it.
    const std::string mark = ".kvtmp-" + std::to_string(child) + "-";
    const std::size_t at = name.rfind(mark);
    if (at == std::string::npos) {
        return name;
    }
    std::string renamed = name;
    renamed.replace(at, mark.size(), ".kvtmp-" + std::to_string(EndedProcessId()) + "-");
    if (::rename((hostDirectory + "/" + name).c_str(), (hostDirectory + "/" + renamed).c_str()) !=
        0) {
        return {};
    }
    return renamed;
}

} // namespace

TEST(TemporaryOwner, ReadsThePidOfExactlyTheTemporaryForm) {
    struct Case {
        std::string name;
        long pid;
    };
    const Case cases[] = {
        {".KELVANOR.INI.kvtmp-4242-a0z9bc", 4242},
        {".D;" + kG + "DOCS" + kG + "A.TMP.kvtmp-7-000000", 7},
        {".A.kvtmp-1.kvtmp-99-abcdef", 99}, // a name that holds the mark itself
        {".A.kvtmp-abc123", 0},             // no process id
        {"A.kvtmp-123-abcdef", 0},          // not hidden
        {".kvtmp-123-abcdef", 0},           // no name before the mark
        {".A.kvtmp-123-abcdeF", 0},         // upper case in the random part
        {".A.kvtmp-123-abcde", 0},          // random part too short
        {".A.kvtmp-123-abcdefg", 0},        // random part too long
        {".A.kvtmp-0123-abcdef", 0},        // leading zero
        {".A.kvtmp-1234567890-abcdef", 0},  // more digits than a process id has
        {".A.kvtmp--abcdef", 0},
        {".A.kvtmp-12x-abcdef", 0},
        {"KELVANOR.INI", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::TemporaryOwner(c.name), c.pid) << c.name;
    }
}

TEST(RemoveStaleTemporaries, RemovesOnlyTheTemporariesOfEndedProcesses) {
    TempRoot root;
    const auto kelvanor = root.Drive('C').Dir("KELVANOR");
    const auto area = kelvanor.Dir("SaveArea");
    const std::string ended = std::to_string(EndedProcessId());
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());

    const std::string leftByRewrite = TemporaryOfEndedProcess(kelvanor.HostPath(), "KELVANOR.INI");
    ASSERT_GT(detail::TemporaryOwner(leftByRewrite), 0) << leftByRewrite;
    const std::string leftByCopy = TemporaryOfEndedProcess(area.HostPath(), "D;" + kG + "A.TMP");
    ASSERT_GT(detail::TemporaryOwner(leftByCopy), 0) << leftByCopy;

    kelvanor.File("KELVANOR.INI", "[KelvanorEnh]\r\n")
        .File(".KELVANOR.INI.kvtmp-" + ended + "-abcdef", "partial")
        .File(".KELVANOR.INI.kvtmp-" + self + "-abcdef", "being written by this process")
        .File(".KELVANOR.INI.kvtmp-" + parent + "-abcdef", "being written by a running one")
        .File(".KELVANOR.INI.kvtmp-abc123", "another form")
        .File("KELVANOR.INI.kvtmp-" + ended + "-abcdef", "not hidden")
        .File("SELFIL.XLT", "C:\\A\r\n");
    area.File("D;" + kG + "A.TMP", "saved")
        .File(".D;" + kG + "B.TMP.kvtmp-" + ended + "-zzzzzz", "half a copy");
    // A link of the form is what the copy of a link leaves: it goes as a
    // link, its target stays. A directory of the form is no temporary of ours.
    kelvanor.Dir("target").File("KEEP", "kept");
    kelvanor.Symlink(".LINK.kvtmp-" + ended + "-abcdef", kelvanor.HostPath() + "/target/KEEP");
    area.Symlink(".D;" + kG + "C.LNK.kvtmp-" + ended + "-yyyyyy", kelvanor.HostPath() + "/target");
    kelvanor.Dir(".DIR.kvtmp-" + ended + "-abcdef");

    EXPECT_EQ(RemoveStaleTemporaries(root.host(), {"C:\\KELVANOR", "C:\\KELVANOR\\SaveArea"}), 6);

    // Listed in name order; which of the two running ids comes first
    // depends on the ids.
    std::vector<std::string> kept{
        ".DIR.kvtmp-" + ended + "-abcdef",
        ".KELVANOR.INI.kvtmp-" + parent + "-abcdef",
        ".KELVANOR.INI.kvtmp-" + self + "-abcdef",
        ".KELVANOR.INI.kvtmp-abc123",
        "KELVANOR.INI",
        "KELVANOR.INI.kvtmp-" + ended + "-abcdef",
        "SELFIL.XLT",
        "SaveArea",
        "target",
    };
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(HostEntries(kelvanor.HostPath()), kept);
    EXPECT_EQ(HostEntries(area.HostPath()), (std::vector<std::string>{"D;" + kG + "A.TMP"}));
    EXPECT_EQ(root.Read("C:\\KELVANOR\\target\\KEEP"), "kept");
    EXPECT_EQ(root.Read("C:\\KELVANOR\\KELVANOR.INI"), "[KelvanorEnh]\r\n");
}

TEST(RemoveStaleTemporaries, NeverFollowsALinkToTheDirectory) {
    TempRoot root;
    const std::string ended = std::to_string(EndedProcessId());
    const auto elsewhere = root.Drive('D').Dir("ELSEWHERE");
    elsewhere.File(".A.kvtmp-" + ended + "-abcdef", "not ours to remove");
    root.Drive('C').Dir("KELVANOR").Symlink("SaveArea", elsewhere.HostPath());

    EXPECT_EQ(RemoveStaleTemporaries(root.host(), "C:\\KELVANOR\\SaveArea"), 0);
    EXPECT_EQ(root.Read("D:\\ELSEWHERE\\.A.kvtmp-" + ended + "-abcdef"), "not ours to remove");
    // A missing directory or a path of no drive is no failure.
    EXPECT_EQ(RemoveStaleTemporaries(root.host(), "C:\\MISSING"), 0);
    EXPECT_EQ(RemoveStaleTemporaries(root.host(), "no drive path"), 0);
}

TEST(RemoveStaleTemporaries, ATemporaryOfACompletedRewriteNeverRemains) {
    // The real rewrite and copy leave nothing of the form behind when they
    // complete or fail.
    TempRoot root;
    const auto kelvanor = root.Drive('C').Dir("KELVANOR");
    kelvanor.File("A", "old");
    EXPECT_EQ(ReplaceFileAtomically(root.host(), "C:\\KELVANOR\\A", "new"), 0);
    EXPECT_EQ(CopyFile(root.host(), "C:\\KELVANOR\\A", "C:\\KELVANOR\\B"), 0);
    EXPECT_NE(CopyFile(root.host(), "C:\\KELVANOR\\MISSING", "C:\\KELVANOR\\C"), 0);
    EXPECT_EQ(HostEntries(kelvanor.HostPath()), (std::vector<std::string>{"A", "B"}));
}
