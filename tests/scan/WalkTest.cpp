// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Walk.h"
#include "core/InstallLayout.h"
#include "platform/ScratchMount.h"
#include "platform/TextFile.h"
#include "scan/ScanTestSupport.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

using scan::CountingProgress;
using scan::ListDirectoryFiles;
using scan::WalkDrive;
using Strings = std::vector<std::string>;

// Builds small directory trees under a temporary root, runs the breadth-first drive walk or the
// single-directory listing over them, and compares the files they leave with expected lines. A
// test fills a drive through DriveBuilder, runs the scan, and then reads the two work files back
// with the two helpers below. The host decides in which order directory entries come, so expected
// paths are put in that order by PathsInOrder, or built by ExpectedWalk for the large trees. Runs
// over the same root write the same work files, so the lists have to be checked before the next
// run starts.
Strings DirList(const TempRoot& root) {
    return WorkLines(root, layout::kDirList);
}
Strings FileList(const TempRoot& root) {
    return WorkLines(root, layout::kFileList);
}

// Each name of `names` (in the host order of `builder`'s directory) behind
// the drive path of that directory.
Strings PathsInOrder(const DriveBuilder& builder, Strings names) {
    // A drive path that already ends in a backslash is used as it stands, while one below the root
    // gets a separator first. So "D:\" with A gives D:\A, and D:\A with A1.TXT gives D:\A\A1.TXT.
    std::string prefix = builder.DrivePath();
    if (prefix.back() != '\\') {
        prefix += '\\';
    }
    Strings paths;
    // The names are put in enumeration order before they are joined. A fixed order here would make
    // the tests depend on the host's file system.
    for (const std::string& name : InHostOrder(builder.HostPath(), std::move(names))) {
        paths.push_back(prefix + name);
    }
    return paths;
}

// Joins the parts in the order given. This lets an expected list mix fixed lines with runs of
// lines whose order comes from the host.
Strings Concat(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Lists the directories with ListDirectoryFiles into a fresh file list, as
// the fast drive scan does.
Strings ListFast(const TempRoot& root, std::initializer_list<std::string_view> directories,
                 int* count = nullptr) {
    {
        // The inner block ends the writer's life before FileList reads the file back. One writer
        // serves the whole loop, so the lines of later directories follow those of earlier ones.
        platform::LineWriter fileList(root.host(), layout::kFileList);
        scan::ScanProgress progress;
        int total = 0;
        for (std::string_view directory : directories) {
            total += ListDirectoryFiles(root.host(), directory, fileList, progress);
        }
        // The total is handed out only to callers that ask for it; a null pointer means the lines
        // alone matter.
        if (count != nullptr) {
            *count = total;
        }
    }
    return FileList(root);
}

TEST(WalkDrive, RootWithOnlyFilesGivesTheRootLineAndSingleBackslashPaths) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    d.File("AUTOEXEC.BAT", "@echo off").File("CONFIG.SYS", "");
    CountingProgress progress;

    // The result counts directories with the root included, so a drive holding nothing but files
    // gives 1.
    EXPECT_EQ(WalkDrive(root.host(), 'D', progress), 1);

    // Read compares raw bytes where DirList would compare lines, so this also pins the carriage
    // return and line feed after the last line.
    EXPECT_EQ(root.Read(layout::kDirList), "D:\\\r\n");
    EXPECT_EQ(FileList(root), PathsInOrder(d, {"AUTOEXEC.BAT", "CONFIG.SYS"}));
    // The root path ends in a backslash of its own. This check does not go through PathsInOrder,
    // so a doubled separator would show even if that helper produced one too.
    EXPECT_EQ(FileList(root)[0].find("\\\\"), std::string::npos);
}

TEST(WalkDrive, DirectoriesBelowTheRootCarryNoTrailingBackslash) {
    TempRoot root;
    root.Drive('D').Dir("WINDOWS").File("WIN.INI", "[windows]");
    CountingProgress progress;

    EXPECT_EQ(WalkDrive(root.host(), 'D', progress), 2);

    EXPECT_EQ(DirList(root), (Strings{"D:\\", "D:\\WINDOWS"}));
    EXPECT_EQ(FileList(root), Strings{"D:\\WINDOWS\\WIN.INI"});
}

TEST(WalkDrive, VisitsBreadthFirstInTheOrderDirectoriesWereFound) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    const DriveBuilder a = d.Dir("A");
    const DriveBuilder x = d.Dir("A/X");
    const DriveBuilder b = d.Dir("B");
    d.File("ROOT.TXT", "r");
    a.File("A1.TXT", "a").File("A2.TXT", "a");
    x.File("X1.TXT", "x");
    b.File("B1.TXT", "b").File("B2.TXT", "b");
    CountingProgress progress;

    // The four are the root, A, B and A\X.
    EXPECT_EQ(WalkDrive(root.host(), 'D', progress), 4);

    // The root's subdirectories in the order the enumeration returned them,
    // then the subdirectory of A: so files of B come before those of A\X.
    const Strings firstLevel = PathsInOrder(d, {"A", "B"});
    EXPECT_EQ(DirList(root), Concat({{"D:\\"}, firstLevel, {"D:\\A\\X"}}));
    const Strings aFiles = PathsInOrder(a, {"A1.TXT", "A2.TXT"});
    const Strings bFiles = PathsInOrder(b, {"B1.TXT", "B2.TXT"});
    // The host may return B before A. The files then have to swap as well, because directories are
    // visited in the order they were found. X comes last either way: it is found only while A is
    // being read, when A and B have both been listed already.
    const bool aFirst = firstLevel[0] == "D:\\A";
    EXPECT_EQ(FileList(root), Concat({{"D:\\ROOT.TXT"},
                                      aFirst ? aFiles : bFiles,
                                      aFirst ? bFiles : aFiles,
                                      {"D:\\A\\X\\X1.TXT"}}));
}

TEST(WalkDrive, EntersHiddenDirectoriesAndListsHiddenFilesWhichTheFastListingPassesOver) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    d.File(".hidden.sys", "h").File("VISIBLE.TXT", "v");
    d.Dir(".cache").File("INSIDE.TMP", "i");
    CountingProgress progress;

    WalkDrive(root.host(), 'D', progress);

    EXPECT_EQ(DirList(root), (Strings{"D:\\", "D:\\.cache"}));
    EXPECT_EQ(FileList(root), Concat({PathsInOrder(d, {".hidden.sys", "VISIBLE.TXT"}),
                                      {"D:\\.cache\\INSIDE.TMP"}}));

    // ListFast writes the same file list as the walk, so the walk's lines had to be compared
    // before this point. The fast listing drops .hidden.sys by its name, yet it lists INSIDE.TMP,
    // because a directory that is passed in is read even if its own name is hidden.
    int count = 0;
    EXPECT_EQ(ListFast(root, {"D:\\", "D:\\.cache"}, &count),
              (Strings{"D:\\VISIBLE.TXT", "D:\\.cache\\INSIDE.TMP"}));
    EXPECT_EQ(count, 2);
}

TEST(ListDirectoryFiles, WritesRootAndSubdirectoryPathsWithOneBackslash) {
    TempRoot root;
    root.Drive('C').File("AUTOEXEC.BAT", "rem");
    // A second Drive('C') adds to the same drive. SYSTEM is there to show that a subdirectory is
    // neither listed as a file nor entered.
    root.Drive('C').Dir("WINDOWS").File("WIN.INI", "[windows]").Dir("SYSTEM");

    // C:\GONE is never created. It has to add nothing to the lines or to the total, which leaves
    // one file from each of the other two directories.
    int count = 0;
    EXPECT_EQ(ListFast(root, {"C:\\", "C:\\WINDOWS", "C:\\GONE"}, &count),
              (Strings{"C:\\AUTOEXEC.BAT", "C:\\WINDOWS\\WIN.INI"}));
    EXPECT_EQ(count, 2);
}

TEST(ListDirectoryFiles, StepsTheBarToHundredThenBackToZeroWithoutRepaint) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    for (int i = 0; i < 103; ++i) {
        d.File("F" + std::to_string(i), "x");
    }
    platform::LineWriter fileList(root.host(), layout::kFileList);
    CountingProgress progress;

    // The result is the number of files listed, and the bar moves one step for each of them.
    EXPECT_EQ(ListDirectoryFiles(root.host(), "D:\\", fileList, progress), 103);
    // 100 steps up, the 101st back to 0, then 1 and 2.
    EXPECT_EQ(progress.Value(), 2);
    EXPECT_EQ(progress.highestValue, 100);
    // This is where the listing differs from the walk, which repaints when its bar goes back to 0.
    EXPECT_EQ(progress.repaints, 0);
}

// One row of the progress test: how many directories lie below the root, and the repaints and bar
// position expected once the walk is over.
struct ProgressCase {
    int directories;
    int repaints;
    long long finalValue;
};

// Take 205 directories: steps 1 to 100 fill the bar, the 101st repaints and sets it to 0, the
// 201st brings it to 100 again, the 202nd repaints and sets it to 0, and the last three leave it
// at 3.
TEST(WalkDrive, ClimbsOncePerDirectoryAndRepaintsAtEveryHundredAndFirst) {
    const ProgressCase cases[] = {
        {100, 0, 100}, // the bar stands at 100
        {101, 1, 0},   // the 101st repaints both windows and puts the bar back to 0
        {205, 2, 3},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.directories);
        // A fresh root for each case keeps the directories of the case before it out of the count.
        TempRoot root;
        const DriveBuilder d = root.Drive('D');
        for (int i = 0; i < c.directories; ++i) {
            d.Dir("D" + std::to_string(i));
        }
        CountingProgress progress;

        // The root counts in the result but does not move the bar. With 100 directories the walk
        // returns 101 while the bar stops at 100 without having wrapped.
        EXPECT_EQ(WalkDrive(root.host(), 'D', progress), c.directories + 1);

        EXPECT_EQ(progress.repaints, c.repaints);
        EXPECT_EQ(progress.Value(), c.finalValue);
        // A repaint has to happen while the bar is still full, before it is put back to 0. With no
        // repaints the loop has nothing to check.
        for (long long value : progress.valuesAtRepaint) {
            EXPECT_EQ(value, 100);
        }
    }
}

// A temporary host folder, in memory where the host has /dev/shm.
class ScratchFolder {
public:
    ScratchFolder() {
        const bool inMemory = std::filesystem::is_directory("/dev/shm");
        std::string pattern = inMemory ? "/dev/shm/kelvanor-XXXXXX" : "/tmp/kelvanor-XXXXXX";
        // mkdtemp replaces the X characters inside the buffer it is given, so `pattern` holds the
        // real name only after the call. If the call fails, the path stays empty.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would both remove the same folder, the first while the other might still be in
    // use.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// With a capacity, the walk lists that many directories, the root included,
// and stops at the entry that took the last place: the files the host
// returned before it are listed, those after it are not, and no directory is
// visited once the table is full.
TEST(WalkDrive, WithACapacityListsThatManyDirectoriesAndStopsAtTheEntryThatTookTheLastPlace) {
    TempRoot root;
    const DriveBuilder e = root.Drive('E');
    const std::string hostRoot = e.HostPath();
    constexpr int kDirectories = 205;
    for (int i = 0; i < kDirectories; ++i) {
        // The result is checked because one directory too few would shift the capacities below,
        // which are chosen around 205 directories plus the root.
        ASSERT_EQ(mkdir((hostRoot + "/D" + std::to_string(i)).c_str(), 0755), 0);
    }
    for (int i = 0; i < 40; ++i) {
        e.File("F" + std::to_string(i) + ".TXT", "1");
    }
    // This file can be listed only if D0 is visited, so it tells a walk that stopped in the root
    // from one that went on.
    e.Dir("D0").File("NEVER.TXT", "never visited");

    // A capacity of 1 is filled by the root itself, and 2 by the first directory found. 206 is
    // filled by the last of the 205 directories, so still no folder is visited. 207 leaves one
    // place free, and the walk goes on into the folders.
    for (const long long capacity : {1LL, 2LL, 100LL, 206LL, 207LL}) {
        SCOPED_TRACE(capacity);
        CountingProgress progress;
        scan::WalkOptions options;
        options.maxDirectories = capacity;
        EXPECT_EQ(WalkDrive(root.host(), 'E', progress, options),
                  std::min<long long>(capacity, kDirectories + 1));

        Strings expectedDirs = {"E:\\"};
        Strings expectedFiles;
        for (const std::string& name : HostOrder(hostRoot)) {
            // The test for a full table comes before the name is taken. Files ahead of the
            // directory that fills it are therefore expected and whatever follows is not. With
            // capacity 1 the loop ends at once and no file is expected. The first letter is enough
            // to tell the two kinds apart here, since the directories start with D and the files
            // with F.
            if (static_cast<long long>(expectedDirs.size()) == capacity) {
                break;
            }
            (name[0] == 'D' ? expectedDirs : expectedFiles).push_back("E:\\" + name);
        }
        if (capacity > kDirectories + 1) {
            expectedFiles.push_back("E:\\D0\\NEVER.TXT"); // room left: every folder visited
        }
        EXPECT_EQ(DirList(root), expectedDirs);
        EXPECT_EQ(FileList(root), expectedFiles);
    }
}

// The drive's tree as a walk lists it: breadth-first, each directory's
// entries in the host's order, found directories visited in the order found.
void ExpectedWalk(const std::string& hostRoot, char letter, Strings& dirs, Strings& files) {
    // A directory still to be read, under both its names: the host path to enumerate it and the
    // drive path to build the expected lines.
    struct Pending {
        std::string host;
        std::string drive;
    };
    std::deque<Pending> queue = {{hostRoot, std::string(1, letter) + ":\\"}};
    // The root gets its line before anything is read. Other directories get theirs when they are
    // found, not when they are visited, which is the order the directory list is compared in.
    dirs = {queue.front().drive};
    files.clear();
    while (!queue.empty()) {
        // This has to be a copy, because pop_front destroys the element that front refers to.
        const Pending next = queue.front();
        queue.pop_front();
        const std::string prefix = next.drive.back() == '\\' ? next.drive : next.drive + "\\";
        for (const std::string& name : HostOrder(next.host)) {
            const std::string host = next.host + "/" + name;
            struct stat st {};
            // lstat looks at the entry itself, so a symbolic link to a directory counts as a file,
            // as it does for the walk. A failed ASSERT_EQ returns from this function alone and
            // leaves the lists short, so the caller checks their size.
            ASSERT_EQ(lstat(host.c_str(), &st), 0) << host;
            if (S_ISDIR(st.st_mode)) {
                dirs.push_back(prefix + name);
                queue.push_back({host, prefix + name});
            } else {
                files.push_back(prefix + name);
            }
        }
    }
}

// Without a capacity the walk lists every directory of a drive of many more
// folders than the original table held, in breadth-first order, whether the
// directories still to visit fit in memory or wait in the directory list,
// on one thread or several.
TEST(WalkDrive, WithoutACapacityListsEveryDirectoryInBreadthFirstOrder) {
    struct Shape {
        // Directories made directly in the root of the drive.
        int top;
        int below; // directories in each top directory
        int deep;  // a chain of this many below every hundredth of them
    };
    // In the first shape 10 of the 1000 directories in each top one carry a chain, which gives 1 +
    // 31 + 31000 + 31 * 10 * 3 = 31962 directories and 31 + 310 = 341 files. The second gives
    // 102101 directories and 1100 files.
    for (const Shape shape : {Shape{31, 1000, 3}, Shape{100, 1000, 2}}) {
        SCOPED_TRACE(shape.top * shape.below);
        TempRoot root;
        // The tree is built in this folder and reached as drive E through a link. The folder lives
        // for one pass of the loop, so the first tree is gone before the second is made.
        const ScratchFolder scratch;
        root.LinkDrive('E', scratch.path());
        const std::string hostRoot = root.Drive('E').HostPath();
        for (int top = 0; top < shape.top; ++top) {
            const std::string topPath = hostRoot + "/T" + std::to_string(top);
            ASSERT_EQ(mkdir(topPath.c_str(), 0755), 0);
            std::ofstream(topPath + "/top.txt") << "t";
            for (int below = 0; below < shape.below; ++below) {
                std::string path = topPath + "/B" + std::to_string(below);
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
                // Nine hundred and ninety of the thousand directories stay empty; the others go on
                // to get a chain and a file.
                if (below % 100 != 0) {
                    continue;
                }
                // The path grows with each level, so the chain below B0 ends at B0/L0/L1/L2 in the
                // first shape, and deep.tmp goes into the last folder.
                for (int level = 0; level < shape.deep; ++level) {
                    path += "/L" + std::to_string(level);
                    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
                }
                std::ofstream(path + "/deep.tmp") << "d";
            }
        }
        Strings expectedDirs;
        Strings expectedFiles;
        ExpectedWalk(hostRoot, 'E', expectedDirs, expectedFiles);
        // Stops the test if the expected list came out short, for instance because an assertion
        // inside ExpectedWalk ended it early.
        ASSERT_GT(expectedDirs.size(), static_cast<std::size_t>(shape.top * shape.below));

        std::string firstDirList;
        std::string firstFileList;
        struct Run {
            std::size_t queueBytes;
            int threads;
        };
        // The first run keeps the waiting directories in memory. The other two allow 4096 bytes,
        // far less than the paths of a thousand directories need, so the waiting ones have to be
        // read back from the directory list, once with one thread and once with four.
        for (const Run run : {Run{0, 4}, Run{4096, 1}, Run{4096, 4}}) {
            SCOPED_TRACE("queue " + std::to_string(run.queueBytes) + ", threads " +
                         std::to_string(run.threads));
            CountingProgress progress;
            scan::WalkOptions options;
            options.threads = run.threads;
            options.queueBytes = run.queueBytes;
            // Starts at a value no walk can report, so a count that was never filled in would fail
            // the comparison.
            long long fileLines = -1;
            EXPECT_EQ(WalkDrive(root.host(), 'E', progress, options, &fileLines),
                      static_cast<long long>(expectedDirs.size()));
            EXPECT_EQ(fileLines, static_cast<long long>(expectedFiles.size()));
            // Going from 100 back to 0 is a change like any other step, so there is one for each
            // directory except the root.
            EXPECT_EQ(progress.valueChanges, static_cast<long long>(expectedDirs.size()) - 1);
            // The first run is compared with the expected lines. Later runs are compared byte for
            // byte with the first, which shows that neither the thread count nor the queue size
            // affects the output.
            if (firstDirList.empty()) {
                EXPECT_EQ(DirList(root), expectedDirs);
                EXPECT_EQ(FileList(root), expectedFiles);
                firstDirList = root.Read(layout::kDirList);
                firstFileList = root.Read(layout::kFileList);
            } else {
                EXPECT_EQ(root.Read(layout::kDirList), firstDirList);
                EXPECT_EQ(root.Read(layout::kFileList), firstFileList);
            }
        }
    }
}

// The directories that wait in the directory list are read back from it: a
// walk whose directory list cannot be written lists no file list that would
// miss their files, while one whose queue fits in memory needs no read-back.
TEST(WalkDrive, WhenTheDirectoriesWaitingCannotBeReadBackTheFileListIsGone) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    for (int i = 0; i < 50; ++i) {
        d.Dir("FOLDER" + std::to_string(i)).File("A.TXT", "a");
    }
    // A folder where the directory list would be: it cannot be written.
    std::filesystem::create_directory(root.HostPath(layout::kDirList));
    // Fifty paths such as D:\FOLDER0 take more than 500 characters, so they cannot wait in 64
    // bytes, while the pass with 0 manages without reading the list back.
    for (const std::size_t queueBytes : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE(queueBytes);
        CountingProgress progress;
        scan::WalkOptions options;
        options.queueBytes = queueBytes;
        long long fileLines = -1;
        const long long directories = WalkDrive(root.host(), 'D', progress, options, &fileLines);
        if (queueBytes == 0) {
            // The 50 folders and the root are counted although no directory list could be written,
            // and each folder adds one file.
            EXPECT_EQ(directories, 51);
            EXPECT_EQ(fileLines, 50);
            EXPECT_EQ(FileList(root).size(), 50u);
        } else {
            // The pass before this one left a complete file list in the same root. It has to be
            // gone now, since its lines would otherwise pass for the result of this walk.
            EXPECT_EQ(fileLines, 0);
            EXPECT_FALSE(root.Exists(layout::kFileList));
        }
    }
}

// Runs the walk of a drive as the unprivileged user 65534 in a child process
// (as root, permissions would not apply), or in this process for another
// user, who owns the tree: a directory that must not open is closed to its
// owner too (mode 0). Returns the walk's result.
int WalkAsUnprivilegedUser(const TempRoot& root, char letter) {
    // Permissions already apply to an ordinary user, so no second process is needed.
    if (!RunningAsRoot()) {
        CountingProgress progress;
        return WalkDrive(root.host(), letter, progress);
    }
    // The change of user cannot be undone by the process that makes it, so it happens in a child
    // and the test process stays root.
    const pid_t child = fork();
    if (child == 0) {
        // The group has to go first: once the user is no longer root, the process may not change
        // its group. 255 stands for a failed change.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            _exit(255);
        }
        CountingProgress progress;
        // _exit leaves without running the destructors and exit handlers the child inherited from
        // the test. An exit status keeps only the low 8 bits, so this way of returning the count
        // suits small trees only.
        _exit(WalkDrive(root.host(), letter, progress));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, and -1 cannot be mistaken for a count of
    // directories.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets the unprivileged user reach the system root and write the work files.
void OpenRootToEveryone(const TempRoot& root) {
    namespace fs = std::filesystem;
    fs::permissions(root.path(), fs::perms(0755));
    // The walk creates its lists in this folder, so the other user needs write access to it.
    fs::permissions(root.HostPath("C:\\KELVANOR"), fs::perms(0777));
}

TEST(WalkDrive, PassesOverADirectoryThatCannotBeOpenedAndGoesOn) {
    TempRoot root;
    OpenRootToEveryone(root);
    const DriveBuilder d = root.Drive('D');
    d.Dir("LOCKED/SUB").File("DEEP.TXT", "d");
    d.Dir("LOCKED").File("SECRET.TXT", "s");
    d.Dir("OPEN/INNER").File("IN.TXT", "i");
    d.Dir("OPEN").File("O.TXT", "o");
    d.Chmod("LOCKED", 0); // closed to its owner too, where the tests are no root

    EXPECT_EQ(WalkAsUnprivilegedUser(root, 'D'), 4);

    EXPECT_EQ(DirList(root),
              Concat({{"D:\\"}, PathsInOrder(d, {"LOCKED", "OPEN"}), {"D:\\OPEN\\INNER"}}));
    EXPECT_EQ(FileList(root), (Strings{"D:\\OPEN\\O.TXT", "D:\\OPEN\\INNER\\IN.TXT"}));
}

TEST(WalkDrive, ARootThatCannotBeOpenedGivesTheRootLineAndAnEmptyFileList) {
    TempRoot root;
    OpenRootToEveryone(root);
    root.Drive('F').File("HIDDEN.TXT", "h");
    std::filesystem::permissions(root.Drive('F').HostPath(), std::filesystem::perms::none);
    root.Write(layout::kFileList, "OLD\r\n");

    EXPECT_EQ(WalkAsUnprivilegedUser(root, 'F'), 1);

    EXPECT_EQ(root.Read(layout::kDirList), "F:\\\r\n");
    EXPECT_EQ(root.Read(layout::kFileList), "");
}

TEST(WalkDrive, ListsSymbolicLinksAsFilesAndNeverFollowsThem) {
    TempRoot root;
    const DriveBuilder target = root.Drive('T');
    // This file would turn up below D:\DIRLINK if the walk followed the link.
    target.Dir("INSIDE").File("T.TXT", "t");
    const DriveBuilder d = root.Drive('D');
    d.File("REAL.TXT", "r");
    d.Symlink("DIRLINK", target.HostPath());
    d.Symlink("FILELINK", d.HostPath() + "/REAL.TXT");
    // A link without a target has to be listed as well, so the kind of an entry cannot depend on
    // what the link points to.
    d.Symlink("DANGLING", "/nonexistent/kelvanor");
    CountingProgress progress;

    EXPECT_EQ(WalkDrive(root.host(), 'D', progress), 1);

    EXPECT_EQ(DirList(root), Strings{"D:\\"});
    const Strings entries = PathsInOrder(d, {"REAL.TXT", "DIRLINK", "FILELINK", "DANGLING"});
    EXPECT_EQ(FileList(root), entries);
    EXPECT_EQ(ListFast(root, {"D:\\"}), entries);
}

TEST(WalkDrive, PassesOverFifosAndNamesThatCannotStandInAPath) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    // The host allows these names, but a backslash would read as a separator in a drive path, and
    // a carriage return or line feed would break the line of the list.
    d.File("GOOD.TXT", "g").File("BACK\\SLASH.TXT", "b").File("CARRIAGE\rRETURN", "c");
    d.File("LINE\nFEED", "l");
    d.Dir("ODD\\DIR").File("X.TXT", "x");
    ASSERT_EQ(mkfifo((d.HostPath() + "/PIPE").c_str(), 0644), 0);
    CountingProgress progress;

    // The result stays 1 because ODD\DIR is not counted as a directory either, and its X.TXT is
    // missing from the list with it.
    EXPECT_EQ(WalkDrive(root.host(), 'D', progress), 1);

    EXPECT_EQ(FileList(root), Strings{"D:\\GOOD.TXT"});
    EXPECT_EQ(ListFast(root, {"D:\\"}), Strings{"D:\\GOOD.TXT"});
}

// A system root that lies inside the folder a drive is linked to.
class NestedSystemRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp fills in the name in place.
        char pattern[] = "/tmp/kelvanor-outer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        outer_ = pattern;
        namespace fs = std::filesystem;
        fs::create_directories(outer_ + "/system/drives/C/KELVANOR");
        fs::create_directories(outer_ + "/DATA");
        std::ofstream(outer_ + "/DATA/USER.TXT") << "u";
        // Drive G leads back to the outer folder, which holds the system root and this very link.
        // A walk that entered the system folder would meet its own work files and the link again.
        fs::create_directory_symlink(outer_, outer_ + "/system/drives/G");
    }
    void TearDown() override { std::filesystem::remove_all(outer_); }
    std::string outer_;
};

TEST_F(NestedSystemRoot, AWalkNeverEntersTheProgramsOwnSystemRoot) {
    // The host is built by hand here because its system root has to lie inside the folder that is
    // walked.
    const platform::Host host(outer_ + "/system", outer_ + "/system/autostart");
    CountingProgress progress;

    // Only the root and DATA count; the system folder gets no line in the directory list at all.
    EXPECT_EQ(WalkDrive(host, 'G', progress), 2);

    const auto dirList = platform::ReadFileBytes(host, layout::kDirList);
    const auto fileList = platform::ReadFileBytes(host, layout::kFileList);
    // Both reads have to have succeeded before their contents are dereferenced below.
    ASSERT_TRUE(dirList && fileList);
    EXPECT_EQ(*dirList, "G:\\\r\nG:\\DATA\r\n");
    EXPECT_EQ(*fileList, "G:\\DATA\\USER.TXT\r\n");
}

TEST_F(NestedSystemRoot, AWalkNeverEntersTheSystemRootSeenThroughABindMount) {
    // Drive H shows the outer folder once more, through a bind mount: the
    // system root's path does not lie below the drive's, its inode does.
    char pattern[] = "/tmp/kelvanor-view-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string view = pattern;
    {
        const ScratchMount mount(view, ScratchMount::Bind{outer_});
        if (!mount.mounted()) {
            std::filesystem::remove(view);
            GTEST_SKIP() << mount.why();
        }
        std::filesystem::create_directory_symlink(view, outer_ + "/system/drives/H");
        const platform::Host host(outer_ + "/system", outer_ + "/system/autostart");
        for (const int threads : {1, 4}) {
            CountingProgress progress;
            EXPECT_EQ(WalkDrive(host, 'H', progress, scan::WalkOptions{threads}), 2) << threads;
            const auto dirList = platform::ReadFileBytes(host, layout::kDirList);
            ASSERT_TRUE(dirList);
            EXPECT_EQ(*dirList, "H:\\\r\nH:\\DATA\r\n") << threads;
        }
    }
    std::filesystem::remove(view);
}

} // namespace
} // namespace kelvanor::test
