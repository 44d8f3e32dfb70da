// SPDX-License-Identifier: GPL-3.0-or-later
// What version control owns: the files git, Mercurial and Subversion track
// (made with the real clients), every file of the working copies of the
// other systems, of a working copy whose state cannot be read, and of the
// repositories themselves.
#include "desktop/VersionControl.h"
#include "desktop/HgDirstate.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;
using desktop::Protection;
using Strings = std::vector<std::string>;

// Runs a program in a folder, quietly; false when it could not run or failed.
bool Command(const std::string& folder, const Strings& command) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("HOME", folder.c_str(), 1);
        setenv("HGUSER", "Ann <ann@example.org>", 1);
        setenv("HGRCPATH", "", 1);
        setenv("GIT_AUTHOR_NAME", "Ann", 1);
        setenv("GIT_AUTHOR_EMAIL", "ann@example.org", 1);
        setenv("GIT_COMMITTER_NAME", "Ann", 1);
        setenv("GIT_COMMITTER_EMAIL", "ann@example.org", 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool Installed(const std::string& program) {
    return Command("/", {"sh", "-c", "command -v " + program});
}

// A drive D with working copies in it, asked file by file.
class WorkingCopies : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = root_.path() + "/drive";
        fs::create_directories(drive_);
        root_.LinkDrive('D', drive_);
    }
    void File(const std::string& relative, std::string_view bytes = "x") const {
        const fs::path path = fs::path(drive_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string DrivePath(std::string relative) {
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return "D:\\" + relative;
    }
    struct Case {
        std::string path;
        Protection kept;
    };
    // Each case asked of a fresh reading, folders looked at as asked, and
    // again with the folders' marks as a listing records them (the states
    // read when asked, and read ahead).
    void Expect(const std::vector<Case>& cases, bool caseInsensitive = false) const {
        desktop::VersionControl probing(root_.host(), 'D', nullptr, caseInsensitive);
        for (const Case& c : cases) {
            EXPECT_EQ(probing.Keeps(DrivePath(c.path)), c.kept) << c.path << " (looked at)";
        }
        desktop::MarkedFolders marked;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(drive_)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                Record(marked, entry.path().string());
            }
        }
        Record(marked, drive_);
        desktop::VersionControl listed(root_.host(), 'D', &marked, caseInsensitive);
        for (const Case& c : cases) {
            EXPECT_EQ(listed.Keeps(DrivePath(c.path)), c.kept) << c.path << " (listed)";
        }
        // The same with the states read ahead by helpers, all at once.
        desktop::VersionControl ahead(root_.host(), 'D', &marked, caseInsensitive, 4);
        for (const Case& c : cases) {
            EXPECT_EQ(ahead.Keeps(DrivePath(c.path)), c.kept) << c.path << " (read ahead)";
        }
    }
    void Record(desktop::MarkedFolders& marked, const std::string& folder) const {
        Strings names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        const std::string relative = folder.substr(drive_.size());
        marked.Record(DrivePath(relative.empty() ? "" : relative.substr(1)),
                      desktop::MarksOfNames(names));
    }

    TempRoot root_;
    std::string drive_;
};

// Mercurial: the files the dirstate lists, in both of its formats; the
// untracked and ignored ones stay open; a dirstate that cannot be read keeps
// every file.
TEST_F(WorkingCopies, MercurialKeepsWhatItsDirstateTracks) {
    if (!Installed("hg")) {
        GTEST_SKIP() << "Mercurial (hg) is not installed (scripts/deps.sh)";
    }
    for (const bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "dirstate-v2" : "dirstate");
        const std::string wc = drive_ + (v2 ? "/hg2" : "/hg");
        const std::string name = v2 ? "hg2" : "hg";
        fs::create_directories(wc);
        // Debian's Mercurial has no fast dirstate-v2 code: it is allowed the
        // slow one.
        auto hg = [&](Strings arguments) {
            arguments.insert(arguments.begin(),
                             {"hg", "--config", "storage.dirstate-v2.slow-path=allow"});
            return Command(wc, arguments);
        };
        ASSERT_TRUE(
            hg({"--config", std::string("format.use-dirstate-v2=") + (v2 ? "yes" : "no"), "init"}));
        File(name + "/old.tmp", "tracked");
        File(name + "/empty.conf", "");
        File(name + "/docs/notes~", "tracked backup");
        File(name + "/.hgignore", "syntax: glob\nbuild/**\n");
        ASSERT_TRUE(hg({"add", "-q"}));
        ASSERT_TRUE(hg({"commit", "-q", "-m", "first"}));
        File(name + "/new.tmp", "untracked");
        File(name + "/build/out.tmp", "ignored");
        File(name + "/added.tmp", "added, not committed");
        ASSERT_TRUE(hg({"add", "-q", "added.tmp"}));
        if (v2) {
            std::ifstream requirements(wc + "/.hg/requires");
            const std::string text((std::istreambuf_iterator<char>(requirements)), {});
            ASSERT_TRUE(desktop::RequiresDirstateV2(text)) << text;
        }
        Expect({{name + "/old.tmp", Protection::TrackedByMercurial},
                {name + "/empty.conf", Protection::TrackedByMercurial},
                {name + "/docs/notes~", Protection::TrackedByMercurial},
                {name + "/added.tmp", Protection::TrackedByMercurial},
                {name + "/new.tmp", Protection::None},
                {name + "/build/out.tmp", Protection::None}});
        std::ofstream(wc + "/.hg/dirstate", std::ios::trunc | std::ios::binary) << "garbage";
        Expect({{name + "/new.tmp", Protection::UnreadMercurialWorkingCopy}});
    }
}

// Subversion: the files its wc.db names (read without a lock or a journal
// written); the unversioned and ignored ones stay open; the repository's
// own files (hook templates, empty lock files) are kept whole.
TEST_F(WorkingCopies, SubversionKeepsWhatItsWorkingCopyVersionsAndItsRepository) {
    if (!Installed("svn") || !Installed("svnadmin")) {
        GTEST_SKIP() << "Subversion (svn, svnadmin) is not installed (scripts/deps.sh)";
    }
    ASSERT_TRUE(Command(drive_, {"svnadmin", "create", "repo"}));
    ASSERT_TRUE(Command(drive_, {"svn", "checkout", "-q", "file://" + drive_ + "/repo", "wc"}));
    File("wc/old.tmp", "tracked");
    File("wc/empty.bib", "");
    File("wc/sub/deep.tmp", "tracked below");
    ASSERT_TRUE(Command(drive_ + "/wc", {"svn", "add", "-q", "old.tmp", "empty.bib", "sub"}));
    ASSERT_TRUE(Command(drive_ + "/wc", {"svn", "commit", "-q", "-m", "first"}));
    ASSERT_TRUE(Command(drive_ + "/wc", {"svn", "propset", "-q", "svn:ignore", "*.log", "."}));
    File("wc/new.tmp", "unversioned");
    File("wc/run.log", "ignored");
    File("wc/added.tmp", "added");
    ASSERT_TRUE(Command(drive_ + "/wc", {"svn", "add", "-q", "added.tmp"}));
    const fs::file_time_type before = fs::last_write_time(drive_ + "/wc/.svn/wc.db");
    const auto entriesBefore = std::distance(fs::directory_iterator(drive_ + "/wc/.svn"), {});
    ASSERT_TRUE(fs::exists(drive_ + "/repo/hooks/post-commit.tmpl"));
    Expect({{"wc/old.tmp", Protection::TrackedBySubversion},
            {"wc/empty.bib", Protection::TrackedBySubversion},
            {"wc/sub/deep.tmp", Protection::TrackedBySubversion},
            {"wc/added.tmp", Protection::TrackedBySubversion},
            {"wc/new.tmp", Protection::None},
            {"wc/run.log", Protection::None},
            {"repo/hooks/post-commit.tmpl", Protection::SubversionRepository},
            {"repo/db/write-lock", Protection::SubversionRepository},
            {"repo/format", Protection::SubversionRepository}});
    EXPECT_EQ(fs::last_write_time(drive_ + "/wc/.svn/wc.db"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(drive_ + "/wc/.svn"), {}), entriesBefore)
        << "nothing was written beside wc.db";
    // A wc.db that is no database, or none at all (the older formats), keeps
    // every file of the working copy.
    fs::rename(drive_ + "/wc/.svn/wc.db", drive_ + "/wc.db.saved");
    Expect({{"wc/new.tmp", Protection::UnreadSubversionWorkingCopy}});
    std::ofstream(drive_ + "/wc/.svn/wc.db") << "not a database";
    Expect({{"wc/new.tmp", Protection::UnreadSubversionWorkingCopy}});
    fs::remove(drive_ + "/wc/.svn/wc.db");
    ASSERT_EQ(mkfifo((drive_ + "/wc/.svn/wc.db").c_str(), 0600), 0);
    Expect({{"wc/new.tmp", Protection::UnreadSubversionWorkingCopy}});
}

// The other systems keep every file of their working copies; the
// repositories of git and Mercurial keep every file of theirs.
TEST_F(WorkingCopies, TheOtherSystemsAndTheRepositoriesKeepEveryFile) {
    struct Marker {
        std::string marker;
        bool folder;
        Protection kept;
    };
    for (const Marker& m : std::vector<Marker>{
             {".bzr", true, Protection::BazaarWorkingCopy},
             {".fslckout", false, Protection::FossilCheckout},
             {"_FOSSIL_", false, Protection::FossilCheckout},
             {"_darcs", true, Protection::DarcsRepository},
             {".pijul", true, Protection::PijulRepository},
             {".jj", true, Protection::JujutsuWorkingCopy},
         }) {
        const std::string name = "wc" + m.marker;
        if (m.folder) {
            fs::create_directories(drive_ + "/" + name + "/" + m.marker);
        } else {
            File(name + "/" + m.marker, "");
        }
        File(name + "/src/old.tmp");
        File(name + "/notes~");
        Expect({{name + "/src/old.tmp", m.kept}, {name + "/notes~", m.kept}});
    }
    // A bare git repository and a Mercurial store, wherever they lie; a
    // folder that only holds some of the names is none.
    for (const char* folder : {"backup.git/objects/pack", "backup.git/refs/heads",
                               "hgrepo/store/data", "half/objects", "half/refs"}) {
        fs::create_directories(drive_ + "/" + folder);
    }
    File("backup.git/HEAD", "ref: refs/heads/main\n");
    File("backup.git/hooks/pre-commit.sample");
    File("backup.git/objects/pack/pack-1.tmp");
    File("hgrepo/requires", "store\n");
    File("hgrepo/store/data/a.i");
    File("half/x.tmp");
    Expect({{"backup.git/hooks/pre-commit.sample", Protection::GitRepository},
            {"backup.git/objects/pack/pack-1.tmp", Protection::GitRepository},
            {"hgrepo/store/data/a.i", Protection::MercurialRepository},
            {"half/x.tmp", Protection::None}});
}

// git, each way a work tree was misjudged: a linked work tree whose main
// repository moved, a .git file naming nothing, an index with a wrong
// checksum, core.worktree set to another folder, a tracked name whose case
// the file system changed.
TEST_F(WorkingCopies, GitKeepsWhatItTracksOrEveryFileWhereItCannotTell) {
    if (!Installed("git")) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::string app = drive_ + "/app";
    fs::create_directories(app);
    ASSERT_TRUE(Command(app, {"git", "init", "-q"}));
    File("app/Report.tmp", "tracked");
    File("app/src/cache.py", "tracked");
    ASSERT_TRUE(Command(app, {"git", "add", "."}));
    ASSERT_TRUE(Command(app, {"git", "commit", "-qm", "first"}));
    File("app/build.tmp", "untracked");
    ASSERT_TRUE(Command(app, {"git", "worktree", "add", "-q", drive_ + "/app-wt"}));
    File("app-wt/scratch.tmp", "untracked");
    Expect({{"app/Report.tmp", Protection::TrackedByGit},
            {"app/build.tmp", Protection::None},
            {"app/report.tmp", Protection::None},
            {"app-wt/src/cache.py", Protection::TrackedByGit},
            {"app-wt/scratch.tmp", Protection::None}});
    // On a file system that ignores case the name is the tracked file's.
    Expect({{"app/report.tmp", Protection::TrackedByGit}}, true);
    ASSERT_TRUE(Command(app, {"git", "config", "core.ignorecase", "true"}));
    Expect({{"app/report.tmp", Protection::TrackedByGit}, {"app/build.tmp", Protection::None}});
    ASSERT_TRUE(Command(app, {"git", "config", "core.ignorecase", "false"}));

    // The main repository moved: the linked work tree's .git names nothing.
    fs::rename(app, drive_ + "/moved");
    Expect({{"app-wt/scratch.tmp", Protection::UnreadGitWorkTree}});
    fs::rename(drive_ + "/moved", app);
    File("stray/.git", "gitdir: /nowhere/at/all\n");
    File("stray/x.tmp");
    Expect({{"stray/x.tmp", Protection::UnreadGitWorkTree}});

    // An index whose checksum is wrong is not read.
    {
        std::fstream index(app + "/.git/index", std::ios::in | std::ios::out | std::ios::binary);
        index.seekp(-1, std::ios::end);
        index.put('\x5a');
    }
    Expect({{"app/build.tmp", Protection::UnreadGitWorkTree}});
    ASSERT_TRUE(Command(app, {"git", "read-tree", "HEAD"}));
    Expect({{"app/build.tmp", Protection::None}, {"app/Report.tmp", Protection::TrackedByGit}});

    // A repository whose work tree lies elsewhere tracks that folder's files.
    const std::string dotfiles = drive_ + "/dotfiles";
    fs::create_directories(drive_ + "/home/notes");
    File("home/notes/todo.tmp", "tracked from elsewhere");
    File("home/notes/new.tmp", "untracked");
    ASSERT_TRUE(Command(drive_, {"git", "init", "-q", "dotfiles"}));
    ASSERT_TRUE(Command(dotfiles, {"git", "config", "core.worktree", drive_ + "/home"}));
    ASSERT_TRUE(Command(dotfiles, {"git", "add", "notes/todo.tmp"}));
    desktop::MarkedFolders marked;
    Record(marked, dotfiles);
    Record(marked, drive_ + "/home");
    Record(marked, drive_ + "/home/notes");
    desktop::VersionControl listed(root_.host(), 'D', &marked, false);
    EXPECT_EQ(listed.Keeps("D:\\home\\notes\\todo.tmp"), Protection::TrackedByGit);
    EXPECT_EQ(listed.Keeps("D:\\home\\notes\\new.tmp"), Protection::None);
}

// The dirstate readers refuse what they do not understand whole.
TEST(HgDirstate, RefusesWhatItDoesNotUnderstandWhole) {
    std::string v1(40, '\0');
    v1 += std::string("n\0\0\x81\xa4\0\0\0\x01\0\0\0\0\0\0\0\x05hello", 22);
    const auto paths = desktop::ParseHgDirstate(v1);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, Strings{"hello"});
    EXPECT_FALSE(desktop::ParseHgDirstate(v1.substr(0, v1.size() - 1)));
    EXPECT_FALSE(desktop::ParseHgDirstate("dirstate-v2\n" + std::string(100, '\0')));
    EXPECT_FALSE(desktop::ParseHgDocket("dirstate-v2\n"));
}

} // namespace
} // namespace kelvanor::test
