// SPDX-License-Identifier: GPL-3.0-or-later
// Kills the crash driver with SIGKILL at seeded random points while it
// rewrites the configuration file, saves found files into the Safe Area and
// restores them (over nothing, and over newer files of the same names, which
// a restore swaps with the saved copies), and checks after every kill: the
// configuration is one of the states the rewrites go through, byte for byte;
// every file is in place with its contents or has a complete saved copy
// (bytes, permissions, time), and a restore over a newer file keeps both
// versions whole; no file is ever left partial; and every temporary a kill
// left is of the program's own form, so that the next start removes it.
//
// KELVANOR_CRASH_SEED chooses another seed; the figures of each loop are
// printed at its end.
#include "CrashSteps.h"
#include "core/InstallLayout.h"
#include "platform/StaleFiles.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kelvanor {
namespace {

using test::HostEntries;
using test::TempRoot;
using Clock = std::chrono::steady_clock;

std::uint32_t Seed() {
    const char* seed = std::getenv("KELVANOR_CRASH_SEED");
    return seed != nullptr ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10))
                           : 20240517U;
}

// One run of the driver: started, and told apart from a kill that came
// after it had ended of itself. A paced driver stops at each point of its
// work until the test lets it past, so a kill can be aimed after a given
// number of points, whatever the machine's speed.
class Driver {
public:
    explicit Driver(std::vector<std::string> args, bool paced = false) {
        int progress[2];
        int go[2];
        if (::pipe2(progress, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(go, O_CLOEXEC) != 0) {
            ::close(progress[0]);
            ::close(progress[1]);
            return;
        }
        std::vector<char*> argv;
        args.insert(args.begin(), KELVANOR_CRASH_DRIVER);
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, progress[1], 3);
        posix_spawn_file_actions_adddup2(&actions, go[0], 4);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(progress[1]);
        ::close(go[0]);
        progress_ = progress[0];
        go_ = go[1];
        if (!paced) {
            // At the end of its pacing pipe the driver runs freely.
            ::close(go_);
            go_ = -1;
        }
    }
    ~Driver() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
        for (const int fd : {progress_, go_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Waits until the driver has begun its work.
    bool WaitUntilStarted() { return pid_ > 0 && ReadByte() == 'R'; }

    // Waits until the paced driver has reached `points` more points of its
    // work, and lets it past each. False when it ended before.
    bool AllowPast(int points) {
        for (int point = 0; point < points; ++point) {
            const char go = 'G';
            if (ReadByte() != 'P' || ::write(go_, &go, 1) != 1) {
                return false;
            }
        }
        return true;
    }

    // Kills the driver after `delay` (from now). True when the kill ended it,
    // false when it had ended of itself before.
    bool KillAfter(std::chrono::microseconds delay) {
        std::this_thread::sleep_for(delay);
        ::kill(pid_, SIGKILL);
        const int status = Reap();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Lets the driver end of itself; its exit status.
    int Finish() { return Reap(); }

private:
    // The next byte the driver wrote, or 0 when it wrote none in 30 s.
    char ReadByte() {
        pollfd wait{progress_, POLLIN, 0};
        char byte = 0;
        return ::poll(&wait, 1, 30000) == 1 && ::read(progress_, &byte, 1) == 1 ? byte : 0;
    }

    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

    pid_t pid_ = -1;
    int progress_ = -1;
    int go_ = -1;
};

bool IsTemporaryName(std::string_view name) {
    return name.starts_with('.') && name.find(".kvtmp-") != std::string_view::npos;
}

int CountTemporaries(const std::string& hostDirectory) {
    const auto names = HostEntries(hostDirectory);
    return static_cast<int>(std::count_if(names.begin(), names.end(), IsTemporaryName));
}

// One found file of the tree: where it lies and what it held.
struct Source {
    std::string path; // drive path
    std::string directory;
    std::string bytes;
    unsigned mode = 0644;
    std::string savedName;
};

// What stands at a drive path: its bytes, permission bits and modification time.
struct Found {
    bool there = false;
    std::string bytes;
    unsigned mode = 0;
    std::int64_t mtimeNs = 0;
};

Found Look(const TempRoot& root, const std::string& drivePath) {
    Found found;
    const std::string host = root.HostPath(drivePath);
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        return found;
    }
    found.there = true;
    found.bytes = test::ReadHostFile(host);
    found.mode = st.st_mode & 07777;
    found.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return found;
}

// Files of varied sizes, up to a few MB, in a few folders of drive D; one is
// read-only. Every file is dated 1 March 2001 so a copy's time can be checked.
std::vector<Source> TreeFiles(std::mt19937& rng) {
    const std::size_t sizes[] = {0, 1, 100, 4096, 65537, 300000, 1 << 20, 3 << 20, 777, 12345};
    const char* directories[] = {"D:\\DOCS", "D:\\DOCS\\SUB", "D:\\TEMP"};
    std::vector<Source> sources;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        Source s;
        s.directory = directories[i % std::size(directories)];
        s.path = s.directory + "\\FILE" + std::to_string(i) + (i % 2 == 0 ? ".TMP" : ".DOC");
        s.bytes.resize(sizes[i]);
        for (char& c : s.bytes) {
            c = static_cast<char>(rng() & 0xFF);
        }
        s.mode = i == 3 ? 0444 : 0644;
        s.savedName = EncodeSavedName(s.path);
        sources.push_back(std::move(s));
    }
    return sources;
}

constexpr std::int64_t kTreeTimeNs = 983448000LL * 1000000000; // 2001-03-01 12:00 UTC

void BuildTree(const TempRoot& root, const std::vector<Source>& sources) {
    std::string foundList;
    for (const Source& s : sources) {
        const std::string host = root.HostPath(s.path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        root.Write(s.path, s.bytes);
        ::chmod(host.c_str(), s.mode);
        const timespec times[2] = {{kTreeTimeNs / 1000000000, 0}, {kTreeTimeNs / 1000000000, 0}};
        ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
        foundList += s.path + "\r\n";
    }
    root.Write(layout::kFoundList, foundList);
}

bool Complete(const Found& found, const Source& s) {
    return found.there && found.bytes == s.bytes && found.mode == s.mode &&
           found.mtimeNs == kTreeTimeNs;
}

// The figures of one loop.
struct Figures {
    int runs = 0;
    int killed = 0;             // the kill ended the driver
    int temporariesLeft = 0;    // temporaries found after a kill
    int temporariesRemoved = 0; // removed by the start-up clean-up
    int filesLost = 0;          // neither in place nor saved complete
    std::map<int, int> points;  // kill point (files done / state) -> kills
    Clock::duration elapsed{};

    void Print(const char* what, const char* pointName) const {
        std::printf("[crash] %s: %d runs, %d killed while working, %d temporaries left and %d "
                    "removed, files lost %d, %.1f s\n",
                    what, runs, killed, temporariesLeft, temporariesRemoved, filesLost,
                    std::chrono::duration<double>(elapsed).count());
        std::printf("[crash] %s: kill points by %s:", what, pointName);
        for (const auto& [point, count] : points) {
            std::printf(" %d:%d", point, count);
        }
        std::printf("\n");
    }
};

// The clean-up of the main window's start-up, and what it leaves.
void CleanUpAsAtStart(const TempRoot& root, Figures& figures) {
    const int removed =
        platform::RemoveStaleTemporaries(root.host(), {layout::kInstallDir, layout::kSafeArea});
    figures.temporariesRemoved += removed;
    EXPECT_EQ(CountTemporaries(root.HostPath(layout::kInstallDir)), 0);
    EXPECT_EQ(CountTemporaries(root.HostPath(layout::kSafeArea)), 0);
}

// How long an uninterrupted run of the driver takes from its start: the
// shortest of three, so that most kills land inside the work even when the
// machine was busy during one of them.
template <typename Prepare> Clock::duration TimeUninterrupted(Prepare prepare, const char* mode) {
    Clock::duration shortest = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        TempRoot root;
        prepare(root);
        Driver driver({mode, root.path()});
        EXPECT_TRUE(driver.WaitUntilStarted());
        const auto start = Clock::now();
        EXPECT_EQ(driver.Finish(), 0);
        shortest = std::min(shortest, Clock::now() - start);
    }
    return std::max<Clock::duration>(shortest, std::chrono::milliseconds(5));
}

std::chrono::microseconds RandomDelay(std::mt19937& rng, Clock::duration upTo) {
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(upTo).count();
    return std::chrono::microseconds(std::uniform_int_distribution<long long>(0, limit)(rng));
}

// How long the work of a paced driver takes from one point to the next: the
// shortest of three runs let past `points` points.
template <typename Prepare>
Clock::duration TimeOfAPoint(Prepare prepare, const std::vector<std::string>& args, int points) {
    Clock::duration shortest = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        TempRoot root;
        prepare(root);
        std::vector<std::string> withRoot = args;
        withRoot.insert(withRoot.begin() + 1, root.path());
        Driver driver(withRoot, true);
        EXPECT_TRUE(driver.WaitUntilStarted());
        const auto start = Clock::now();
        EXPECT_TRUE(driver.AllowPast(points));
        shortest = std::min(shortest, (Clock::now() - start) / points);
    }
    return std::max<Clock::duration>(shortest, std::chrono::microseconds(200));
}

// Each run's kill is aimed after a number of points of the work that the
// runs take in turn (0, 1, ... `points`), and lands at a random moment before
// the next point: wherever the machine's load puts the work, the kills spread
// over all of it.
int AimedPoints(int run, int points) {
    return run % (points + 1);
}

TEST(CrashSafety, AKilledRewriteLeavesTheOldConfigurationOrTheNew) {
    constexpr int kRuns = 120;
    std::mt19937 rng(Seed());
    const auto start = Clock::now();
    TempRoot root;
    const std::vector<std::string> states = crash::ConfigStates(root.host());
    ASSERT_EQ(states.size(), static_cast<std::size_t>(crash::kConfigSteps));
    for (const std::string& state : states) {
        ASSERT_FALSE(state.empty());
    }
    const std::string iniLeaf = ".KELVANOR.INI.kvtmp-";

    const auto step =
        TimeOfAPoint([&](const TempRoot& other) { other.Write(crash::kConfig, states.back()); },
                     {"config", "0"}, 2 * crash::kConfigSteps);

    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        // The step the driver starts with follows the state on the disk.
        const int first = static_cast<int>(rng() % crash::kConfigSteps);
        root.Write(crash::kConfig, states[(first + crash::kConfigSteps - 1) % crash::kConfigSteps]);
        Driver driver({"config", root.path(), std::to_string(first)}, true);
        ASSERT_TRUE(driver.WaitUntilStarted());
        ASSERT_TRUE(driver.AllowPast(AimedPoints(run, crash::kConfigSteps)));
        figures.killed += driver.KillAfter(RandomDelay(rng, step));
        ++figures.runs;

        const std::string bytes = root.Read(crash::kConfig);
        const auto state = std::find(states.begin(), states.end(), bytes);
        EXPECT_NE(state, states.end()) << "run " << run << ": the file is no state:\n" << bytes;
        figures.points[static_cast<int>(state - states.begin())]++;
        const int temporaries = CountTemporaries(root.HostPath(layout::kInstallDir));
        figures.temporariesLeft += temporaries;
        figures.points[100] += temporaries > 0 ? 1 : 0; // killed inside a rewrite
        CleanUpAsAtStart(root, figures);
        EXPECT_EQ(root.Read(crash::kConfig), bytes) << "the clean-up leaves the file";
    }
    figures.elapsed = Clock::now() - start;
    figures.Print("configuration rewrite", "state 0-6 found after the kill, 100 = temporary left");
    EXPECT_EQ(figures.temporariesRemoved, figures.temporariesLeft);
    EXPECT_GT(figures.points[100], 0) << "no kill came inside a rewrite";
    EXPECT_GE(figures.points.size(), 5U) << "the kills did not spread over the cycle";
}

TEST(CrashSafety, AKilledSaveThenCleanLosesNoFile) {
    constexpr int kRuns = 50;
    std::mt19937 rng(Seed() + 1);
    const auto start = Clock::now();
    const std::vector<Source> sources = TreeFiles(rng);
    const auto duration =
        TimeUninterrupted([&](const TempRoot& root) { BuildTree(root, sources); }, "save");

    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        TempRoot root;
        BuildTree(root, sources);
        Driver driver({"save", root.path()}, true);
        ASSERT_TRUE(driver.WaitUntilStarted());
        const int files = static_cast<int>(sources.size());
        ASSERT_TRUE(driver.AllowPast(AimedPoints(run, files)));
        figures.killed += driver.KillAfter(RandomDelay(rng, 2 * duration / files));
        ++figures.runs;

        int moved = 0;
        for (const Source& s : sources) {
            SCOPED_TRACE("run " + std::to_string(run) + ": " + s.path);
            const Found source = Look(root, s.path);
            const Found saved = Look(root, SavedCopyPath(s.savedName));
            // A source is deleted only after its copy is complete; a copy is
            // never seen under its own name before it is complete.
            EXPECT_TRUE(!source.there || source.bytes == s.bytes);
            EXPECT_TRUE(!saved.there || Complete(saved, s));
            const bool lost = !(source.there && source.bytes == s.bytes) && !Complete(saved, s);
            figures.filesLost += lost ? 1 : 0;
            moved += source.there ? 0 : 1;
        }
        for (const std::string& name : ListSafeArea(root.host())) {
            EXPECT_TRUE(std::any_of(sources.begin(), sources.end(),
                                    [&](const Source& s) { return s.savedName == name; }))
                << "the Safe Area lists " << name;
        }
        const int temporaries = CountTemporaries(root.HostPath(layout::kSafeArea));
        figures.temporariesLeft += temporaries;
        figures.points[moved * 10 + (temporaries > 0 ? 1 : 0)]++;
        CleanUpAsAtStart(root, figures);
    }
    figures.elapsed = Clock::now() - start;
    figures.Print("save then clean all", "files moved * 10 + 1 when a copy was under way");
    EXPECT_EQ(figures.filesLost, 0);
    EXPECT_EQ(figures.temporariesRemoved, figures.temporariesLeft);
    EXPECT_GE(figures.points.size(), 4U) << "the kills did not spread over the save";
}

TEST(CrashSafety, AKilledRestoreKeepsTheSavedCopyOrTheRestoredFile) {
    constexpr int kRuns = 50;
    std::mt19937 rng(Seed() + 2);
    const auto start = Clock::now();
    const std::vector<Source> sources = TreeFiles(rng);
    std::vector<std::string> paths;
    for (const Source& s : sources) {
        paths.push_back(s.path);
    }
    // Every file saved and cleaned, as a save that ran to its end leaves them.
    auto saveAll = [&](const TempRoot& root) {
        BuildTree(root, sources);
        const CleanCounts counts = SaveThenCleanAll(root.host(), paths, {});
        ASSERT_EQ(counts.saved, static_cast<int>(sources.size()));
        ASSERT_EQ(counts.deleted, static_cast<int>(sources.size()));
    };
    const auto duration = TimeUninterrupted(saveAll, "restore");

    Figures figures;
    int besideTargets = 0;
    for (int run = 0; run < kRuns; ++run) {
        TempRoot root;
        saveAll(root);
        Driver driver({"restore", root.path()}, true);
        ASSERT_TRUE(driver.WaitUntilStarted());
        const int files = static_cast<int>(sources.size());
        ASSERT_TRUE(driver.AllowPast(AimedPoints(run, files)));
        figures.killed += driver.KillAfter(RandomDelay(rng, 2 * duration / files));
        ++figures.runs;

        int restored = 0;
        for (const Source& s : sources) {
            SCOPED_TRACE("run " + std::to_string(run) + ": " + s.path);
            const Found target = Look(root, s.path);
            const Found saved = Look(root, SavedCopyPath(s.savedName));
            EXPECT_TRUE(!target.there || Complete(target, s));
            EXPECT_TRUE(!saved.there || Complete(saved, s));
            figures.filesLost += !Complete(target, s) && !Complete(saved, s) ? 1 : 0;
            restored += target.there ? 1 : 0;
        }
        // A restore writes its temporary beside the target: hidden, of the
        // program's form, and removed by the same clean-up.
        int temporaries = 0;
        for (const char* directory : {"D:\\DOCS", "D:\\DOCS\\SUB", "D:\\TEMP"}) {
            const int here = CountTemporaries(root.HostPath(directory));
            temporaries += here;
            EXPECT_EQ(platform::RemoveStaleTemporaries(root.host(), directory), here);
        }
        besideTargets += temporaries;
        figures.temporariesLeft += temporaries;
        figures.temporariesRemoved += temporaries;
        figures.points[restored * 10 + (temporaries > 0 ? 1 : 0)]++;
        CleanUpAsAtStart(root, figures);
    }
    figures.elapsed = Clock::now() - start;
    figures.Print("restore", "files restored * 10 + 1 when a copy was under way");
    std::printf("[crash] restore: %d temporaries beside the targets\n", besideTargets);
    EXPECT_EQ(figures.filesLost, 0);
    EXPECT_GE(figures.points.size(), 4U) << "the kills did not spread over the restore";
}

TEST(CrashSafety, AKilledRestoreOverNewerFilesKeepsBothVersions) {
    constexpr int kRuns = 50;
    std::mt19937 rng(Seed() + 3);
    const auto start = Clock::now();
    const std::vector<Source> sources = TreeFiles(rng);
    std::vector<std::string> paths;
    for (const Source& s : sources) {
        paths.push_back(s.path);
    }
    // The newer file written at each place after the save: other bytes,
    // another length, permissions and time.
    constexpr std::int64_t kNewerTimeNs = 1016971200LL * 1000000000; // 2002-03-24 12:00 UTC
    auto newer = [](const Source& s) { return "newer " + std::to_string(s.bytes.size()) + s.path; };
    auto saveAndWriteNewer = [&](const TempRoot& root) {
        BuildTree(root, sources);
        const CleanCounts counts = SaveThenCleanAll(root.host(), paths, {});
        ASSERT_EQ(counts.saved, static_cast<int>(sources.size()));
        for (const Source& s : sources) {
            const std::string host = root.HostPath(s.path);
            root.Write(s.path, newer(s));
            ::chmod(host.c_str(), 0640);
            const timespec times[2] = {{kNewerTimeNs / 1000000000, 0},
                                       {kNewerTimeNs / 1000000000, 0}};
            ::utimensat(AT_FDCWD, host.c_str(), times, 0);
        }
    };
    auto isNewer = [&](const Found& found, const Source& s) {
        return found.there && found.bytes == newer(s) && found.mode == 0640 &&
               found.mtimeNs == kNewerTimeNs;
    };
    const auto duration = TimeUninterrupted(saveAndWriteNewer, "restore");

    Figures figures;
    int asidesLeft = 0;
    for (int run = 0; run < kRuns; ++run) {
        TempRoot root;
        saveAndWriteNewer(root);
        Driver driver({"restore", root.path()}, true);
        ASSERT_TRUE(driver.WaitUntilStarted());
        const int files = static_cast<int>(sources.size());
        ASSERT_TRUE(driver.AllowPast(AimedPoints(run, files)));
        figures.killed += driver.KillAfter(RandomDelay(rng, 2 * duration / files));
        ++figures.runs;

        // Whatever the kill left, every version is whole somewhere: at its
        // place, as its saved copy, or set aside in the Safe Area.
        const auto names = HostEntries(root.HostPath(layout::kSafeArea));
        const int asides = static_cast<int>(std::count_if(names.begin(), names.end(), [](auto& n) {
            return n.starts_with('.') && n.ends_with(".kvswap");
        }));
        asidesLeft += asides;
        for (const Source& s : sources) {
            SCOPED_TRACE("run " + std::to_string(run) + ": " + s.path);
            const Found target = Look(root, s.path);
            const Found saved = Look(root, SavedCopyPath(s.savedName));
            const Found aside =
                Look(root, std::string(layout::kSafeArea) + "\\." + s.savedName + ".kvswap");
            EXPECT_TRUE(Complete(target, s) || Complete(saved, s));
            EXPECT_TRUE(isNewer(target, s) || isNewer(saved, s) || isNewer(aside, s));
        }
        // The next opening of the Safe Area window completes a swap a kill
        // broke off, and the start-up removes the temporaries: both versions
        // are then at the two places, in either order, and nothing else.
        FinishInterruptedRestores(root.host());
        figures.temporariesLeft += CountTemporaries(root.HostPath(layout::kSafeArea));
        int temporaries = 0;
        for (const char* directory : {"D:\\DOCS", "D:\\DOCS\\SUB", "D:\\TEMP"}) {
            temporaries += platform::RemoveStaleTemporaries(root.host(), directory);
        }
        figures.temporariesLeft += temporaries;
        figures.temporariesRemoved += temporaries;
        CleanUpAsAtStart(root, figures);
        int swapped = 0;
        for (const Source& s : sources) {
            SCOPED_TRACE("run " + std::to_string(run) + ": " + s.path);
            const Found target = Look(root, s.path);
            const Found saved = Look(root, SavedCopyPath(s.savedName));
            const bool before = isNewer(target, s) && Complete(saved, s);
            const bool after = Complete(target, s) && isNewer(saved, s);
            EXPECT_TRUE(before || after);
            figures.filesLost += before || after ? 0 : 1;
            swapped += after ? 1 : 0;
        }
        EXPECT_EQ(HostEntries(root.HostPath(layout::kSafeArea)).size(), sources.size());
        figures.points[swapped * 10 + (asides > 0 ? 1 : 0)]++;
    }
    figures.elapsed = Clock::now() - start;
    figures.Print("restore over newer files", "files swapped * 10 + 1 when one was set aside");
    std::printf("[crash] restore over newer files: %d set aside by a kill\n", asidesLeft);
    EXPECT_EQ(figures.filesLost, 0);
    EXPECT_EQ(figures.temporariesRemoved, figures.temporariesLeft);
    EXPECT_GT(asidesLeft, 0) << "no kill came inside a swap";
    EXPECT_GE(figures.points.size(), 4U) << "the kills did not spread over the restore";
}

} // namespace
} // namespace kelvanor
