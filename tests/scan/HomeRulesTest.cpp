// SPDX-License-Identifier: GPL-3.0-or-later
// The filters on a Linux home: the keywords select by their meaning, the
// caches and trashes of this host, and the files the filters never select
// (programs' folders, placeholders, files git tracks, the system's trees).
#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "scan/Matcher.h"
#include "scan/ScanTestSupport.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;
using scan::CountingProgress;
using scan::MatchSettings;
using scan::Reason;
using Strings = std::vector<std::string>;

// The activated filters of the initial configuration.
const Strings kInitialFilters = {"FILTER01=A,*.tmp", "FILTER02=A,~*.*",  "FILTER04=A,empty",
                                 "FILTER05=A,@*.*",  "FILTER07=A,cache", "FILTER08=A,recycled"};

// The user running the tests, whose trashes at a drive's root are theirs.
std::string User() {
    return std::to_string(getuid());
}

// A user's home as drive D, with the places of that user.
class Home : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = root_.path() + "/home/ann";
        fs::create_directories(home_);
        fs::create_directories(root_.path() + "/host");
        root_.LinkDrive('D', home_);
        places_.hostRoot = root_.path() + "/host";
        places_.home = home_;
        places_.cacheHome = home_ + "/.cache";
        places_.dataHome = home_ + "/.local/share";
        places_.configHome = home_ + "/.config";
        places_.userId = static_cast<unsigned>(getuid());
        root_.SetUserPlaces(places_);
        settings_.windowsDir = "C:\\WINDOWS";
        settings_.driveLetter = 'D';
        settings_.fileCount = 100;
    }

    // A file below the home ("/"-separated), with these bytes.
    void File(const std::string& relative, std::string_view bytes = "x") const {
        const fs::path path = fs::path(home_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string DrivePath(std::string relative) {
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return "D:\\" + relative;
    }

    // The drive paths of `relative` that the filters select, in order, with
    // why each was selected.
    Strings Found(const Strings& filters, const Strings& relative,
                  scan::FoundReasons* reasons = nullptr) const {
        WriteConfig(root_, filters);
        Strings lines;
        for (const std::string& path : relative) {
            lines.push_back(DrivePath(path));
        }
        root_.Write(layout::kFileList, JoinLines(lines));
        CountingProgress progress;
        scan::MatchFiles(root_.host(), layout::kFileList, settings_, progress,
                         FixedClock(1998, 3, 5), nullptr, reasons);
        return WorkLines(root_, layout::kFoundList);
    }

    // Checks each path against what the filters should do with it.
    struct Case {
        std::string path;
        bool selected;
    };
    void ExpectSelections(const Strings& filters, const std::vector<Case>& cases) const {
        Strings paths;
        for (const Case& c : cases) {
            paths.push_back(c.path);
        }
        const Strings found = Found(filters, paths);
        const std::set<std::string> selected(found.begin(), found.end());
        for (const Case& c : cases) {
            EXPECT_EQ(selected.count(DrivePath(c.path)) == 1, c.selected) << c.path;
        }
    }

    TempRoot root_;
    std::string home_;
    platform::UserPlaces places_;
    MatchSettings settings_;
};

// A document named with a keyword is the user's, in the home and in
// Documents alike: the keywords select by their meaning. Patterns and plain
// values still look at the name.
TEST_F(Home, KeywordsSelectByMeaningNotByName) {
    const Strings documents = {
        "Cache Valley trip.odt",    "Documents/cache-plan.odt",
        "folderCache.json",         "Emptying the attic.odt",
        "Documents/todo-empty.txt", "recycled-paper-order.pdf",
        "Documents/recycled.pdf",   "today.txt",
        "Documents/today-list.txt", "shrimp-recipe.txt",
        "Documents/shr.txt",        "projects/app/CMakeCache.txt",
        "Recycled/old-letter.odt",  "projects/app/src/cache.py",
    };
    std::vector<Case> cases;
    for (const std::string& document : documents) {
        File(document, "the user's own words");
        cases.push_back({document, false});
    }
    for (const char* keyword : {"cache", "empty", "recycled", "today", "shr"}) {
        SCOPED_TRACE(keyword);
        ExpectSelections({std::string("FILTER00=A,") + keyword}, cases);
    }
    File("Documents/report.tmp");
    File("Documents/report.tmp.txt");
    File("Documents/MY_EMPTY.TXT");
    ExpectSelections({"FILTER00=A,*.tmp"},
                     {{"Documents/report.tmp", true}, {"Documents/report.tmp.txt", false}});
    ExpectSelections({"FILTER00=A,EMPTY"}, {{"Documents/MY_EMPTY.TXT", true}});
}

// X:\RECYCLED is the recycle bin at the root of a FAT volume only; on a
// Linux file system it is a folder of the user's.
TEST_F(Home, RecycledAtTheRootIsABinOnlyOnAFatVolume) {
    File("Recycled/DC1.TXT");
    File("OLD/RECYCLED/DC2.TXT");
    settings_.fatVolume = false;
    ExpectSelections({"FILTER00=A,recycled"}, {{"Recycled/DC1.TXT", false}});
    settings_.fatVolume = true;
    ExpectSelections({"FILTER00=A,recycled"},
                     {{"Recycled/DC1.TXT", true}, {"OLD/RECYCLED/DC2.TXT", false}});
    // Asked of the drive itself: this temporary folder is no FAT volume.
    settings_.fatVolume.reset();
    ExpectSelections({"FILTER00=A,recycled"}, {{"Recycled/DC1.TXT", false}});
}

// "empty" passes over placeholders (a name beginning with ".", a file in the
// user's directories) and lock files. It still finds an empty file elsewhere, and patterns
// still select in the user's directories.
TEST_F(Home, EmptySelectsNoPlaceholder) {
    const std::vector<Case> cases = {
        {"Documents/tax/2024/.keep", false},
        {"Documents/todo.txt", false},
        {"Pictures/broken-download.jpg", false},
        {"Desktop/new file", false},
        {".sudo_as_admin_successful", false},
        {"projects/app/build/.gitkeep", false},
        {"projects/out/run.log", true},
        {"projects/out/trace", true},
        // a lock is empty while it works: LevelDB's, Subversion's, gpg's
        {"projects/db/LOCK", false},
        {"projects/repo/db/write-lock", false},
        {"projects/s-abc.lock", false},
        {"projects/out/unlocked-notes", false},
    };
    for (const Case& c : cases) {
        File(c.path, "");
    }
    File("Documents/letter.txt~", "draft");
    ExpectSelections({"FILTER00=A,empty", "FILTER01=A,~*.*"}, {cases.begin(), cases.end()});
    ExpectSelections({"FILTER00=A,~*.*"}, {{"Documents/letter.txt~", true}});

    // The user's directories as user-dirs.dirs names them: Documents is no
    // longer one, Dokumente is. A directory set to the home itself, as
    // "$HOME" or "$HOME/", is none, and the lines after it are still read.
    File(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                   "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                                   "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
                                   "XDG_MUSIC_DIR=\"" +
                                       home_ + "/Audio\"\n");
    File("Dokumente/todo.txt", "");
    File("Audio/empty.flac", "");
    File("notes/empty.txt", "");
    ExpectSelections({"FILTER00=A,empty"}, {{"Dokumente/todo.txt", false},
                                            {"Audio/empty.flac", false},
                                            {"Documents/todo.txt", true},
                                            {"notes/empty.txt", true}});
}

// A folder whose name begins with "." directly in the home, and ~/snap, hold
// programs' settings, keys and profiles: only the caches and the trashes are
// open to the filters there.
TEST_F(Home, ProgramsOwnFoldersOfferOnlyTheirCachesAndTrashes) {
    const std::vector<Case> cases = {
        {".ssh/known_hosts", false},
        {".local/share/keyrings/user.keystore", false},
        {".mozilla/firefox/k3x9.default-release/.parentlock", false},
        {".mozilla/firefox/k3x9.default-release/lock", false},
        {".config/systemd/user/sync@.service", false},
        {".config/app/settings.json~", false},
        {".config/app/state.tmp", false},
        {"snap/firefox/common/x.tmp", false},
        {".cache/thumbnails/normal/3f2a.png", true},
        {".cache/fontconfig/0a1b-le64.cache-8", true},
        {".cache/CACHEDIR.TAG", true},
        {".local/share/Trash/files/report.odt", true},
        {".local/share/Trash/info/report.odt.trashinfo", true},
        {".viminfo.tmp", true}, // a file directly in the home is no program's folder
        {"projects/app/lock.tmp", true},
    };
    for (const Case& c : cases) {
        File(c.path, c.path.ends_with("known_hosts") || c.path.ends_with(".keystore") ||
                             c.path.ends_with("lock")
                         ? ""
                         : "data");
    }
    ExpectSelections(kInitialFilters, cases);
    ExpectSelections({"FILTER00=A,*.*"}, {{".ssh/known_hosts", false},
                                          {".config/app/state.tmp", false},
                                          {"projects/app/lock.tmp", true}});
}

// The caches kept outside ~/.cache: Flatpak's, snaps', and those of
// Chromium-based programs' profiles (beside their Preferences or Local
// State); not the sites' data of a profile.
TEST_F(Home, FindsTheCachesOfFlatpakSnapAndProfiles) {
    File(".config/chromium/Local State", "{}");
    File(".config/chromium/Default/Preferences", "{}");
    File(".config/Code/Preferences", "{}");
    const std::vector<Case> cases = {
        {".var/app/org.gimp.GIMP/cache/gegl-0.4/swap/1", true},
        {".var/app/org.gimp.GIMP/cache/tmp/x", true},
        {".var/app/org.gimp.GIMP/config/GIMP/gimprc", false},
        {".var/app/org.gimp.GIMP/data/cache.db", false},
        {".var/app/cache/x", false},
        {"snap/firefox/2354/.cache/mozilla/firefox/x", true},
        {"snap/firefox/common/.cache/x", true},
        {"snap/firefox/2354/.mozilla/firefox/profiles.ini", false},
        {"snap/firefox/.cache/x", false},
        {".config/chromium/Default/Cache/Cache_Data/f_000001", true},
        {".config/chromium/Default/Code Cache/js/index", true},
        {".config/chromium/Default/GPUCache/data_0", true},
        {".config/chromium/Default/DawnCache/data_1", true},
        {".config/chromium/ShaderCache/data_0", true},
        {".config/chromium/GrShaderCache/data_0", true},
        {".config/chromium/Default/Service Worker/CacheStorage/0a/index", false},
        {".config/chromium/Default/Service Worker/ScriptCache/1", false},
        {".config/chromium/Default/Local Storage/leveldb/000003.log", false},
        {".config/chromium/Default/IndexedDB/https_x.indexeddb.leveldb/LOG", false},
        {".config/Code/Cache/Cache_Data/index", true},
        {".config/Code/GPUCache/data_0", true},
        {".config/Code/User/settings.json", false},
        {".config/other/Cache/x", false}, // no profile beside it
        {"projects/app/GPUCache/x", false},
    };
    for (const Case& c : cases) {
        File(c.path);
    }
    ExpectSelections({"FILTER00=A,cache"}, cases);
}

// Why each file was selected: the first rule of the table's order and the
// first value that holds, with the place the scan found.
TEST_F(Home, TellsWhyEachFileWasSelected) {
    File(".config/chromium/Default/Preferences", "{}");
    struct Told {
        std::string path;
        std::string bytes;
        std::string value;
        std::string explained;
    };
    const std::vector<Told> told = {
        {".cache/pip/http/a1", "x", "cache",
         "Selected by \"cache\": the cache folder of your programs (~/.cache)"},
        {"work/report.tmp", "x", "*.tmp", "Selected by \"*.tmp\": the name matches \"*.tmp\""},
        {"work/out.log", "", "empty", "Selected by \"empty\": an empty file"},
        {"work/empty.tmp", "", "empty", "Selected by \"empty\": an empty file"}, // rule 7 first
        {"work/~$letter.odt", "x", "~*.*",
         "Selected by \"~*.*\": a backup (a name ending in \"~\") or an office program's "
         "temporary or owner file (a name beginning with \"~$\", or with \"~\" and ending in "
         "\".tmp\")"},
        {"work/@SynoResource", "x", "@*.*", "Selected by \"@*.*\": the name begins with \"@\""},
        {".local/share/Trash/files/old.odt", "x", "recycled",
         "Selected by \"recycled\": your Trash (~/.local/share/Trash)"},
        {".Trash-" + User() + "/files/a.txt", "x", "recycled",
         "Selected by \"recycled\": your Trash on this drive (D:\\.Trash-" + User() +
             " or D:\\.Trash\\" + User() + ")"},
        {".var/app/org.gimp.GIMP/cache/x", "x", "cache",
         "Selected by \"cache\": the cache folder of a Flatpak application "
         "(~/.var/app/\xE2\x80\xA6/cache)"},
        {".config/chromium/Default/GPUCache/data_0", "x", "cache",
         "Selected by \"cache\": a cache folder of a Chromium-based browser's or program's "
         "profile (in ~/.config)"},
    };
    Strings paths;
    for (const Told& t : told) {
        File(t.path, t.bytes);
        paths.push_back(t.path);
    }
    scan::FoundReasons reasons;
    const Strings found = Found(kInitialFilters, paths, &reasons);
    ASSERT_EQ(found.size(), told.size());
    ASSERT_EQ(reasons.lines.size(), told.size());
    for (std::size_t line = 0; line < told.size(); ++line) {
        SCOPED_TRACE(told[line].path);
        EXPECT_EQ(found[line], DrivePath(told[line].path));
        EXPECT_EQ(reasons.ValueOf(line), told[line].value);
        EXPECT_EQ(reasons.Explain(line), told[line].explained);
    }

    // The folder patterns name their folder and extension.
    File("TEMP/SUB/A.TXT");
    settings_.driveLetter = 0;
    const Strings below = Found({"FILTER00=A,D:\\TEMP\\*.*", "FILTER01=A,D:\\TEMP\\*.txt"},
                                {"TEMP/SUB/A.TXT"}, &reasons);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(reasons.Explain(0), "Selected by \"D:\\TEMP\\*.*\": it lies in D:\\TEMP\\");
    Found({"FILTER00=A,D:\\TEMP\\*.txt"}, {"TEMP/SUB/A.TXT"}, &reasons);
    EXPECT_EQ(reasons.Explain(0), "Selected by \"D:\\TEMP\\*.txt\": it lies in D:\\TEMP\\ and "
                                  "its name matches \"*.txt\"");
}

// A cache or a trash folder that is, holds or lies above the home, links
// resolved, names nothing: a stray setting or a planted link never makes
// the whole home the cache or the trash.
TEST_F(Home, ACacheOrTrashThatLeadsToTheHomeIsPassedOver) {
    File("Documents/thesis.odt", "three years of work");
    File(".cache/x.bin");
    const std::string scratch = root_.path() + "/scratch";
    fs::create_directories(scratch);
    fs::create_directory_symlink(home_, scratch + "/homelink");
    fs::create_directory_symlink(root_.path() + "/home", scratch + "/parentlink");
    for (const std::string& cache :
         {scratch + "/homelink", scratch + "/homelink/.", scratch + "/homelink/Documents/..",
          scratch + "/parentlink", std::string("/")}) {
        SCOPED_TRACE(cache);
        platform::UserPlaces places = places_;
        places.cacheHome = cache;
        root_.SetUserPlaces(places);
        ExpectSelections({"FILTER00=A,cache"}, {{"Documents/thesis.odt", false}});
    }
    // The trash of the data folder is a link to the home.
    fs::create_directories(home_ + "/.local/share");
    fs::create_directory_symlink(home_, home_ + "/.local/share/Trash");
    root_.SetUserPlaces(places_);
    ExpectSelections({"FILTER00=A,recycled"}, {{"Documents/thesis.odt", false}});
    ExpectSelections({"FILTER00=A,cache"}, {{".cache/x.bin", true}});
}

// Runs git with these arguments in a folder; false when it could not run or
// failed.
bool Git(const std::string& folder, const Strings& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv = {const_cast<char*>("git"), const_cast<char*>("-c"),
                                   const_cast<char*>("protocol.file.allow=always")};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("GIT_AUTHOR_NAME", "Ann", 1);
        setenv("GIT_AUTHOR_EMAIL", "ann@example.org", 1);
        setenv("GIT_COMMITTER_NAME", "Ann", 1);
        setenv("GIT_COMMITTER_EMAIL", "ann@example.org", 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        setenv("HOME", folder.c_str(), 1);
        execvp("git", argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The files git tracks are the user's work: never selected, whatever the
// filters say; untracked and ignored files stay open. Linked work trees,
// submodules, split and version 4 indexes alike.
TEST_F(Home, NeverSelectsFilesGitTracks) {
    const std::string app = home_ + "/projects/app";
    fs::create_directories(app);
    if (!Git(app, {"init", "-q"})) {
        GTEST_SKIP() << "git is not installed";
    }
    File("projects/app/src/utils/cache.py", "def cache(): pass\n");
    File("projects/app/src/__init__.py", "");
    File("projects/app/build/.gitkeep", "");
    File("projects/app/fixtures/sample.tmp", "fixture");
    File("projects/app/.gitignore", "dist/\n");
    ASSERT_TRUE(Git(app, {"add", "."}));
    ASSERT_TRUE(Git(app, {"commit", "-qm", "first"}));
    File("projects/app/build/out.tmp", "artefact");
    File("projects/app/dist/bundle.tmp", "ignored");
    File("projects/app/src/empty-module.py", "");

    // A submodule, and a linked work tree of the project.
    const std::string lib = home_ + "/projects/lib";
    fs::create_directories(lib);
    File("projects/lib/lib.tmp", "tracked in the library");
    ASSERT_TRUE(Git(lib, {"init", "-q"}));
    ASSERT_TRUE(Git(lib, {"add", "."}));
    ASSERT_TRUE(Git(lib, {"commit", "-qm", "lib"}));
    ASSERT_TRUE(Git(app, {"submodule", "add", "-q", lib, "vendor/lib"}));
    ASSERT_TRUE(Git(app, {"commit", "-qm", "with lib"}));
    File("projects/app/vendor/lib/new.tmp", "untracked in the library");
    ASSERT_TRUE(Git(app, {"worktree", "add", "-q", home_ + "/projects/app-wt"}));
    File("projects/app-wt/scratch.tmp", "untracked");

    const std::vector<Case> cases = {
        {"projects/app/src/utils/cache.py", false},
        {"projects/app/src/__init__.py", false},
        {"projects/app/build/.gitkeep", false},
        {"projects/app/fixtures/sample.tmp", false},
        {"projects/app/build/out.tmp", true},
        {"projects/app/dist/bundle.tmp", true},
        {"projects/app/src/empty-module.py", true},
        {"projects/app/vendor/lib/lib.tmp", false},
        {"projects/app/vendor/lib/new.tmp", true},
        {"projects/app-wt/fixtures/sample.tmp", false},
        {"projects/app-wt/src/__init__.py", false},
        {"projects/app-wt/scratch.tmp", true},
        {"projects/app-wt/.git", false}, // the linked work tree's own file
    };
    const Strings filters = {"FILTER00=A,*.tmp", "FILTER01=A,empty", "FILTER02=A,*.py",
                             "FILTER03=A,.git"};
    ExpectSelections(filters, cases);

    // The same index split, then written as version 4.
    ASSERT_TRUE(Git(app, {"update-index", "--split-index"}));
    File("projects/app/src/added.tmp", "added after the split");
    ASSERT_TRUE(Git(app, {"add", "src/added.tmp"}));
    ASSERT_TRUE(Git(app, {"rm", "-q", "--cached", "fixtures/sample.tmp"}));
    ASSERT_TRUE(fs::exists(app + "/.git/index"));
    ExpectSelections(filters, {{"projects/app/src/added.tmp", false},
                               {"projects/app/src/__init__.py", false},
                               {"projects/app/fixtures/sample.tmp", true},
                               {"projects/app/build/out.tmp", true}});
    ASSERT_TRUE(Git(app, {"update-index", "--no-split-index", "--index-version", "4"}));
    ExpectSelections(filters, {{"projects/app/src/added.tmp", false},
                               {"projects/app/src/utils/cache.py", false},
                               {"projects/app/fixtures/sample.tmp", true}});

    // An index this reader cannot understand keeps every file of its tree.
    std::ofstream(app + "/.git/index", std::ios::binary | std::ios::trunc) << "DIRC garbage";
    ExpectSelections(
        filters, {{"projects/app/build/out.tmp", false}, {"projects/app-wt/scratch.tmp", true}});
}

// The system's trees seen through a bind mount are the system's: /etc bound
// at a scratch folder and linked as a drive offers nothing. Runs in a
// private mount namespace of a child process, as root only.
TEST(SystemTreesThroughABindMount, OfferNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a bind mount in a private mount namespace needs root";
    }
    TempRoot root;
    const std::string scratch = root.path() + "/etc-bound";
    fs::create_directories(scratch);
    root.LinkDrive('G', scratch);
    WriteConfig(root, {"FILTER00=A,*.*"});
    root.Write(layout::kFileList, Lines({"G:\\passwd", "G:\\hostname"}));
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(2);
        }
        if (mount("/etc", scratch.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(3);
        }
        platform::UserPlaces places;
        places.hostRoot = "/";
        platform::Host host(root.path());
        host.SetUserPlaces(places);
        MatchSettings settings;
        settings.windowsDir = "C:\\WINDOWS";
        settings.driveLetter = 'G';
        CountingProgress progress;
        const int found =
            scan::MatchFiles(host, layout::kFileList, settings, progress, FixedClock(1998, 3, 5));
        _exit(found == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "cannot make a private bind mount here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "files of /etc were selected through the bind mount";
}

} // namespace
} // namespace kelvanor::test

#ifdef KELVANOR_HELP_FILE
namespace kelvanor::test {
namespace {

// The help tells every reason and every protection in the words of the
// table the matcher and the results window read.
TEST(HelpFile, TellsEachReasonAndProtectionOfTheTable) {
    const std::string help = ReadHostFile(KELVANOR_HELP_FILE);
    ASSERT_FALSE(help.empty()) << KELVANOR_HELP_FILE;
    auto html = [](std::string text) {
        std::string out;
        for (char c : text) {
            out += c == '&'   ? "&amp;"
                   : c == '<' ? "&lt;"
                   : c == '>' ? "&gt;"
                   : c == '"' ? "&quot;"
                              : std::string(1, c);
        }
        return out;
    };
    for (const scan::ReasonEntry& entry : scan::kReasons) {
        EXPECT_NE(help.find(html(scan::HelpSentence(entry))), std::string::npos)
            << scan::HelpSentence(entry);
    }
    for (const desktop::PlaceEntry& entry : desktop::kPlaces) {
        EXPECT_NE(help.find(html(scan::HelpSentence(entry))), std::string::npos)
            << scan::HelpSentence(entry);
    }
    for (const desktop::ProtectionEntry& entry : desktop::kProtections) {
        EXPECT_NE(help.find(html(std::string(entry.sentence))), std::string::npos)
            << entry.sentence;
    }
    EXPECT_EQ(help.find("<!-- kelvanor:"), std::string::npos);
}

} // namespace
} // namespace kelvanor::test
#endif
