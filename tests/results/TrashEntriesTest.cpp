// SPDX-License-Identifier: GPL-3.0-or-later
// A trash made by the desktop's own tool (`gio trash`) in a temporary home
// and, where the test may mount one, the top-level trash of a second file
// system; scanned with the initial filters and cleaned by each command. After
// every command the desktop lists exactly the entries left, each with the
// place it came from, and the trash's files and info folders agree.
#include "HeldFile.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"
#include "scan/ScanDriver.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A program run to its end: its exit status and what it wrote on its output.
struct Ran {
    int status = -1;
    std::string output;
};

// Runs `argv` (looked up in PATH) with exactly the environment `env`.
Ran Run(const Strings& argv, const Strings& env) {
    Ran ran;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return ran;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : env) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned == 0) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(out[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                ran.output.append(chunk, static_cast<std::size_t>(got));
            }
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    return ran;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The names in a host folder, sorted ("" names none).
Strings Names(const std::string& hostDirectory) {
    Strings names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(hostDirectory, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The four commands, each over the paths of a found list as the results
// window runs it: Delete selected file and Save then clean selected one entry
// after the other, an entry that went with another leaving the list with it.
struct Command {
    const char* name;
    bool saves;
    bool batch;
};
const Command kCommands[] = {
    {"Clean all", false, true},
    {"Save then clean all", true, true},
    {"Delete selected file", false, false},
    {"Save then clean selected", true, false},
};

// What a command did, as the window would show it.
struct Done {
    CleanCounts counts;
    std::size_t countedOut = 0;
    Strings left; // the entries still on the list, in order
};

Done RunCommand(const platform::Host& host, const Command& command, const Strings& paths,
                const ListedFiles& listed) {
    Done done;
    const CountOut countOut = [&done](long long) { ++done.countedOut; };
    if (command.batch) {
        done.counts = command.saves ? SaveThenCleanAll(host, paths, countOut, &listed)
                                    : CleanAll(host, paths, countOut, &listed);
        return done;
    }
    EnsureSafeArea(host);
    std::vector<std::string> list = paths;
    for (std::size_t row = 0; row < list.size();) {
        bool left = false;
        const FileResult result =
            command.saves ? SaveThenCleanFile(
                                host, list[row], [&](long long) { left = true; }, &listed)
                          : CleanFile(
                                host, list[row], [&](long long) { left = true; }, &listed);
        done.counts.saved += result.saved ? 1 : 0;
        done.counts.deleted += result.deleted ? 1 : 0;
        if (result.kept) {
            done.counts.kept.Add(*result.kept);
        }
        if (left) {
            ++done.countedOut;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(row));
        } else {
            ++row;
        }
        for (const GoneWith& gone : result.goneWith) {
            const auto at = std::find(list.begin(), list.end(), gone.path);
            EXPECT_NE(at, list.end()) << gone.path << " went with another, and was not listed";
            if (at != list.end()) {
                const auto index = static_cast<std::size_t>(at - list.begin());
                list.erase(at);
                ++done.countedOut;
                row -= index < row ? 1 : 0;
            }
        }
    }
    done.left = list;
    return done;
}

// A temporary system root whose drive D is a home with the desktop's trash
// in it, made by `gio trash` and listed by `gio trash --list`, neither of
// which ever sees the real home. `why` tells what is missing for it, empty
// when nothing is.
class GioHome {
public:
    GioHome() {
        home = root.Drive('D').HostPath();
        const std::string run = root.path() + "/run";
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        const char* path = std::getenv("PATH");
        env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_RUNTIME_DIR=" + run,
               "LANG=C.UTF-8", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
        platform::UserPlaces places;
        places.dataHome = home + "/.local/share";
        places.cacheHome = home + "/.cache";
        places.userId = static_cast<unsigned>(::getuid());
        root.SetUserPlaces(places);
        WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
        if (!OnPath("gio")) {
            why = "gio is not installed (package libglib2.0-bin)";
        } else if (!OnPath("dbus-run-session") ||
                   Run({"dbus-run-session", "--", "gio", "trash", "--list"}, env).status != 0) {
            // The listing goes through the desktop's virtual file system,
            // which runs on a session bus of its own.
            why = "gio trash --list does not answer: it needs dbus-run-session (package "
                  "dbus-daemon) and the trash backend of gvfs (packages gvfs, gvfs-daemons)";
        }
    }

    // Moves the file or folder at `hostPath` to its trash as the desktop does.
    void Trash(const std::string& hostPath) const {
        EXPECT_EQ(Run({"gio", "trash", hostPath}, env).status, 0) << hostPath;
        EXPECT_FALSE(fs::exists(fs::symlink_status(hostPath))) << hostPath;
    }

    // entry name -> the place it came from, as the desktop lists its trash in
    // the home, or with `topLevel` (a host path) that top-level trash. The
    // desktop lists the top-level trashes of every file system mounted, also
    // those other tests mount meanwhile: only the one asked is read.
    std::map<std::string, std::string> Listed(const std::string& topLevel = {}) const {
        const Ran ran = Run({"dbus-run-session", "--", "gio", "trash", "--list"}, env);
        EXPECT_EQ(ran.status, 0);
        std::map<std::string, std::string> entries;
        std::size_t start = 0;
        while (start < ran.output.size()) {
            std::size_t end = ran.output.find('\n', start);
            end = end == std::string::npos ? ran.output.size() : end;
            const std::string line = ran.output.substr(start, end - start);
            start = end + 1;
            constexpr std::string_view kScheme = "trash:///";
            const std::size_t tab = line.find('\t');
            if (!line.starts_with(kScheme) || tab == std::string::npos) {
                ADD_FAILURE() << "a line of another form: " << line;
                continue;
            }
            // An entry of a top-level trash is named by its whole path, with
            // backslashes for the slashes.
            const std::string name = Unescape(line.substr(kScheme.size(), tab - kScheme.size()));
            std::string folder = topLevel + "/files/";
            std::replace(folder.begin(), folder.end(), '/', '\\');
            if (topLevel.empty() ? name.find('\\') == std::string::npos
                                 : name.starts_with(folder)) {
                entries[name.substr(name.rfind('\\') + 1)] = line.substr(tab + 1);
            }
        }
        return entries;
    }

    // Scans drive `letter` with the initial filters and lists what it found
    // as the results window does.
    Strings Scan(char letter, ListedFiles& listed) const {
        scan::ScanRequest request;
        request.driveLetter = letter;
        request.match.windowsDir = "C:\\WINDOWS";
        scan::CountingProgress progress;
        const scan::ScanResult result =
            scan::RunScan(root.host(), request, progress, scan::SystemClock());
        EXPECT_TRUE(result.foundListExists);
        Strings paths;
        LoadFoundList(root.host(), layout::kFoundList, listed,
                      [&](std::string_view path, long long) { paths.emplace_back(path); });
        return paths;
    }

    // The places `trash-list` (trash-cli) lists in the home's trash, sorted;
    // nothing when it is not installed. It looks at the top-level trashes
    // of every file system mounted too: only the home's are kept.
    std::optional<Strings> TrashCliListed() const {
        if (!OnPath("trash-list")) {
            return std::nullopt;
        }
        const Ran ran = Run({"trash-list"}, env);
        EXPECT_EQ(ran.status, 0);
        Strings places;
        std::size_t start = 0;
        while (start < ran.output.size()) {
            std::size_t end = ran.output.find('\n', start);
            end = end == std::string::npos ? ran.output.size() : end;
            const std::string line = ran.output.substr(start, end - start);
            start = end + 1;
            // "2024-05-17 10:20:30 /home/ann/notes.tmp"
            const std::size_t place = line.find(' ', line.find(' ') + 1);
            if (place != std::string::npos && line.compare(place + 1, home.size(), home) == 0) {
                places.push_back(line.substr(place + 1));
            }
        }
        std::sort(places.begin(), places.end());
        return places;
    }

    test::TempRoot root;
    std::string home;
    Strings env;
    std::string why;

private:
    static std::string Unescape(const std::string& text) {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                plain += text[i];
            }
        }
        return plain;
    }
};

// Every entry of files/ has its .trashinfo and every .trashinfo its entry.
void ExpectFilesAndInfoAgree(const std::string& trash) {
    Strings infos;
    for (const std::string& name : Names(trash + "/info")) {
        EXPECT_TRUE(name.ends_with(".trashinfo")) << name;
        infos.push_back(name.substr(0, name.size() - std::string(".trashinfo").size()));
    }
    EXPECT_EQ(Names(trash + "/files"), infos) << trash;
}

Strings Sorted(Strings strings) {
    std::sort(strings.begin(), strings.end());
    return strings;
}

TEST(GioTrash, EveryCommandKeepsEachEntryWholeInTheHomeTrash) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        const GioHome gio;
        if (!gio.why.empty()) {
            GTEST_SKIP() << gio.why;
        }
        const std::string trash = gio.home + "/.local/share/Trash";
        // A folder entry with folders in it (one empty), a file entry, a name
        // that needs escaping, a folder one of whose files a running program
        // holds open (with empty folders of its own), a file entry held open;
        // and a file beside them that no filter selects.
        auto home = gio.root.Drive('D');
        home.Dir("old project/sub/empty");
        home.Dir("old project").File("a.txt", "a");
        home.Dir("old project/sub").File("b.txt", "bb");
        home.File("notes.tmp", "notes").File("we%rd name", "odd");
        home.Dir("half").File("open.log", "held").File("gone.txt", "gone");
        home.Dir("half/empty");
        home.Dir("half/sub/empty too");
        home.File("busy.log", "busy").File("keep.txt", "kept");
        for (const char* name : {"old project", "notes.tmp", "we%rd name", "half", "busy.log"}) {
            gio.Trash(gio.home + "/" + name);
        }
        // The size cache another desktop keeps beside the entries.
        std::ofstream(trash + "/directorysizes")
            << "4096 1700000000 old%20project\n8192 1700000001 half\n";
        ASSERT_EQ(gio.Listed().size(), 5u);
        const test::HeldFile openLog(trash + "/files/half/open.log", test::Hold::Open);
        const test::HeldFile busyLog(trash + "/files/busy.log", test::Hold::Open);
        ASSERT_TRUE(openLog.held() && busyLog.held());

        ListedFiles listed('D');
        const Strings paths = gio.Scan('D', listed);
        // The filters select the trash's files and info alike.
        const std::string t = "D:\\.local\\share\\Trash\\";
        ASSERT_EQ(
            Sorted(paths),
            Sorted({t + "files\\old project\\a.txt", t + "files\\old project\\sub\\b.txt",
                    t + "files\\notes.tmp", t + "files\\we%rd name", t + "files\\half\\open.log",
                    t + "files\\half\\gone.txt", t + "files\\busy.log",
                    t + "info\\old project.trashinfo", t + "info\\notes.tmp.trashinfo",
                    t + "info\\we%rd name.trashinfo", t + "info\\half.trashinfo",
                    t + "info\\busy.log.trashinfo", t + "directorysizes"}));

        const Done done = RunCommand(gio.root.host(), command, paths, listed);

        // Left: the two entries a running program holds a file of, each with
        // its .trashinfo and the place it came from; the others went whole,
        // and the size cache lost the line of the folder that went.
        EXPECT_EQ(gio.Listed(),
                  (std::map<std::string, std::string>{{"busy.log", gio.home + "/busy.log"},
                                                      {"half", gio.home + "/half"}}));
        ExpectFilesAndInfoAgree(trash);
        // The entry that stays keeps its folders, the empty ones too.
        EXPECT_EQ(Names(trash + "/files/half"), (Strings{"empty", "open.log", "sub"}));
        EXPECT_EQ(Names(trash + "/files/half/sub"), Strings{"empty too"});
        EXPECT_EQ(test::ReadHostFile(trash + "/directorysizes"), "8192 1700000001 half\n");
        EXPECT_EQ(test::ReadHostFile(gio.home + "/keep.txt"), "kept");
        // Deleted: five files and three .trashinfo, each leaving the list;
        // kept: the two files held. The others kept stay on the list: the
        // .trashinfo of the two entries left and the size cache that still
        // lists one of them.
        EXPECT_EQ(done.countedOut, 8u);
        EXPECT_EQ(done.counts.kept.of(Kept::InUse), 2);
        if (command.batch) {
            EXPECT_EQ(done.counts.deleted, 8);
            EXPECT_EQ(done.counts.kept.of(Kept::WithTrashEntry), 3);
            EXPECT_EQ(done.counts.kept.total(), 5);
            EXPECT_EQ(done.counts.saved, command.saves ? 9 : 0);
        } else {
            // One entry at a time: a .trashinfo goes with the last file of
            // its entry, whichever row comes first.
            EXPECT_EQ(
                Sorted(done.left),
                Sorted({t + "directorysizes", t + "files\\busy.log", t + "files\\half\\open.log",
                        t + "info\\busy.log.trashinfo", t + "info\\half.trashinfo"}));
        }
        if (command.saves) {
            // Everything that went has its saved copy, the .trashinfo too,
            // and so has the size cache as it was; nothing held was copied.
            EXPECT_EQ(ListSafeArea(gio.root.host()).size(), 9u);
            const std::string notes = EncodeSavedName(t + "info\\notes.tmp.trashinfo");
            EXPECT_NE(gio.root.Read(SavedCopyPath(notes)).find("Path=" + gio.home + "/notes.tmp"),
                      std::string::npos);
            EXPECT_FALSE(gio.root.Exists(SavedCopyPath(EncodeSavedName(t + "files\\busy.log"))));
        }
    }
}

// Save then clean of a trash's entries, then a restore of one half of each
// entry: the file of a trashed file, the .trashinfo of a trashed folder.
// Either brings its whole entry back, listed by the desktop and by trash-cli
// with the place it came from.
TEST(GioTrash, RestoringEitherHalfOfAnEntryListsItAgain) {
    for (const Command& command : kCommands) {
        if (!command.saves) {
            continue;
        }
        SCOPED_TRACE(command.name);
        const GioHome gio;
        if (!gio.why.empty()) {
            GTEST_SKIP() << gio.why;
        }
        const std::string trash = gio.home + "/.local/share/Trash";
        auto home = gio.root.Drive('D');
        home.File("notes.tmp", "notes");
        home.Dir("old project/sub").File("b.txt", "bb");
        home.Dir("old project").File("a.txt", "a");
        for (const char* name : {"notes.tmp", "old project"}) {
            gio.Trash(gio.home + "/" + name);
        }
        ListedFiles listed('D');
        const Strings paths = gio.Scan('D', listed);
        const Done done = RunCommand(gio.root.host(), command, paths, listed);
        ASSERT_TRUE(done.left.empty());
        ASSERT_TRUE(gio.Listed().empty());
        ASSERT_EQ(ListSafeArea(gio.root.host()).size(), 5u);

        const std::string t = "D:\\.local\\share\\Trash\\";
        const RestoreResult file =
            RestoreFromSafeArea(gio.root.host(), EncodeSavedName(t + "files\\notes.tmp"));
        EXPECT_EQ(file.restored, Restored::Yes);
        EXPECT_EQ(gio.Listed(),
                  (std::map<std::string, std::string>{{"notes.tmp", gio.home + "/notes.tmp"}}));
        const RestoreResult info = RestoreFromSafeArea(
            gio.root.host(), EncodeSavedName(t + "info\\old project.trashinfo"));
        EXPECT_EQ(info.restored, Restored::Yes);
        EXPECT_EQ(info.with.size(), 2u);

        EXPECT_EQ(gio.Listed(),
                  (std::map<std::string, std::string>{{"notes.tmp", gio.home + "/notes.tmp"},
                                                      {"old project", gio.home + "/old project"}}));
        if (const auto places = gio.TrashCliListed()) {
            EXPECT_EQ(*places, (Strings{gio.home + "/notes.tmp", gio.home + "/old project"}));
        } else {
            ADD_FAILURE() << "trash-list is not installed (package trash-cli)";
        }
        ExpectFilesAndInfoAgree(trash);
        EXPECT_EQ(test::ReadHostFile(trash + "/files/old project/sub/b.txt"), "bb");
        EXPECT_TRUE(ListSafeArea(gio.root.host()).empty());
    }
}

// A small ext2 file system in an image file, mounted through a loop device on
// a directory for the length of a test: a second file system, with a trash
// of its own at its root. Mounting needs root's privileges; `why` tells what
// kept it from being mounted.
class LoopMount {
public:
    LoopMount(const std::string& image, const std::string& directory) : directory_(directory) {
        const Strings env = {"PATH=/usr/sbin:/sbin:/usr/bin:/bin"};
        if (::geteuid() != 0) {
            why = "mounting a file system needs root";
            return;
        }
        std::ofstream(image).close();
        fs::resize_file(image, 4 << 20);
        if (Run({"mke2fs", "-q", "-F", "-t", "ext2", image}, env).status != 0) {
            why = "mke2fs could not make a file system (package e2fsprogs)";
            return;
        }
        if (Run({"mount", "-o", "loop", "-t", "ext2", image, directory}, env).status != 0) {
            why = "cannot mount a loop device here";
            return;
        }
        mounted_ = true;
        fs::remove_all(directory + "/lost+found");
    }
    ~LoopMount() {
        if (mounted_) {
            Run({"umount", "-d", directory_}, {"PATH=/usr/sbin:/sbin:/usr/bin:/bin"});
        }
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    std::string why;

private:
    std::string directory_;
    bool mounted_ = false;
};

TEST(GioTrash, ATopLevelTrashOnASecondFileSystemStaysWholeToo) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        const GioHome gio;
        if (!gio.why.empty()) {
            GTEST_SKIP() << gio.why;
        }
        // Drive E is a file system of its own: the desktop trashes its files
        // into E:\.Trash-<uid>.
        const std::string drive = gio.root.Drive('E').HostPath();
        const LoopMount mount(gio.root.path() + "/e.img", drive);
        if (!mount.why.empty()) {
            GTEST_SKIP() << mount.why;
        }
        auto e = gio.root.Drive('E');
        e.Dir("old").File("x.txt", "x");
        e.File("y.tmp", "y").File("z.log", "held").File("keep.txt", "kept");
        for (const char* name : {"old", "y.tmp", "z.log"}) {
            gio.Trash(drive + "/" + name);
        }
        const std::string uid = std::to_string(::getuid());
        const std::string trash = drive + "/.Trash-" + uid;
        ASSERT_EQ(Names(trash + "/files"), (Strings{"old", "y.tmp", "z.log"}));
        ASSERT_EQ(gio.Listed(trash).size(), 3u);
        const test::HeldFile held(trash + "/files/z.log", test::Hold::Open);
        ASSERT_TRUE(held.held());
        ListedFiles listed('E');
        const Strings paths = gio.Scan('E', listed);
        const std::string t = "E:\\.Trash-" + uid + "\\";
        ASSERT_EQ(Sorted(paths),
                  Sorted({t + "files\\old\\x.txt", t + "files\\y.tmp", t + "files\\z.log",
                          t + "info\\old.trashinfo", t + "info\\y.tmp.trashinfo",
                          t + "info\\z.log.trashinfo"}));

        const Done done = RunCommand(gio.root.host(), command, paths, listed);

        EXPECT_EQ(gio.Listed(trash),
                  (std::map<std::string, std::string>{{"z.log", drive + "/z.log"}}));
        EXPECT_TRUE(gio.Listed().empty());
        ExpectFilesAndInfoAgree(trash);
        EXPECT_EQ(done.countedOut, 4u);
        EXPECT_EQ(done.counts.kept.of(Kept::InUse), 1);
        EXPECT_EQ(test::ReadHostFile(drive + "/keep.txt"), "kept");
        if (command.saves) {
            EXPECT_EQ(ListSafeArea(gio.root.host()).size(), 4u);
        }
    }
}

} // namespace
} // namespace kelvanor
