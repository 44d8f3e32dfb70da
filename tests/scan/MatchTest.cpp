// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InstallLayout.h"
#include "scan/Matcher.h"
#include "scan/ScanTestSupport.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

using scan::CountingProgress;
using scan::MatchFiles;
using scan::MatchSettings;
using Strings = std::vector<std::string>;

MatchSettings Settings() {
    MatchSettings settings;
    settings.windowsDir = "C:\\WINDOWS";
    settings.fileCount = 100;
    return settings;
}

// Runs the matcher over a file list of these lines; returns the found list's
// lines and checks that the count agrees with them.
Strings Match(const TempRoot& root, const Strings& fileList,
              const MatchSettings& settings = Settings(),
              const scan::Clock& clock = FixedClock(1998, 3, 5)) {
    root.Write(layout::kFileList, JoinLines(fileList));
    CountingProgress progress;
    const int count = MatchFiles(root.host(), layout::kFileList, settings, progress, clock);
    Strings found = WorkLines(root, layout::kFoundList);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    return found;
}

bool Selects(const TempRoot& root, const std::string& value, const std::string& path) {
    WriteConfig(root, {"FILTER00=A," + value});
    const Strings found = Match(root, {path});
    return found == Strings{path};
}

struct TextCase {
    const char* value;
    std::string path;
    bool selected;
};

// Rules that look at the path only (the files need not exist).
TEST(MatchFiles, SelectsByTheTextRulesOfEachValue) {
    const TextCase cases[] = {
        // "*.*": every file (rule 1)
        {"*.*", "D:\\ANY\\FILE.TXT", true},
        // a plain fragment anywhere in the path, unless the name holds a keyword (rule 2)
        {"MSCREATE.DIR", "C:\\PROGRAM FILES\\APP\\MSCREATE.DIR", true},
        {"program files\\app", "C:\\PROGRAM FILES\\APP\\README.TXT", true},
        {"\\OLD\\", "C:\\OLD\\A.TXT", true},
        {"\\OLD\\", "C:\\OLD\\EMPTYSET.TXT", false},
        {"\\OLD\\", "C:\\OLD\\MYCACHE.TXT", false},
        {"C:\\A\\LONG.TXT", "C:\\A", false},
        // a directory and "\*.*": everything below it (rule 3)
        {"C:\\WINDOWS\\TEMP\\*.*", "C:\\WINDOWS\\TEMP\\A.TXT", true},
        {"C:\\WINDOWS\\TEMP\\*.*", "c:\\windows\\temp\\SUB\\B.DOC", true},
        {"C:\\WINDOWS\\TEMP\\*.*", "C:\\WINDOWS\\TEMPORARY\\B.DOC", false},
        {"C:\\WINDOWS\\TEMP\\*.*", "C:\\WINDOWS\\A.TXT", false},
        // a directory pattern names a folder: the files below it whose whole
        // name matches (rule 4), not those of a folder named like it
        {"C:\\TEMP\\*.tmp", "C:\\TEMP\\A.TMP", true},
        {"C:\\TEMP\\*.tmp", "C:\\TEMP\\SUB\\B.TMP", true},
        {"C:\\TEMP\\*.tmp", "C:\\TEMPDATA\\B.TMP", false},
        {"C:\\TEMP\\*.tmp", "C:\\TEMP\\A.TXT", false},
        {"C:\\TEMP\\*.tmp", "C:\\TEMP\\A.TMPL", false},
        {"C:\\TEMP\\*.tmp", "C:\\OTHER\\A.TMP", false},
        {"C:\\TEMP\\A*.TXT", "C:\\TEMP\\ALPHA.TXT", true}, // any pattern after the folder
        {"C:\\TEMP\\A*.TXT", "C:\\TEMP\\BETA.TXT", false},
        {"C:\\TEMP*\\", "C:\\TEMP\\A.TXT", false}, // a folder pattern that names no file
        // "@*.*": a name that begins with "@" (rule 5)
        {"@*.*", "C:\\MAIL\\@INBOX.TXT", true},
        {"@*.*", "D:\\Photos\\@eaDir", true},
        {"@*.*", "C:\\MAIL@HOME\\INBOX.TXT", false},
        {"@*.*", "D:\\Photos\\icon@2x.png", false},
        {"@*.*", "D:\\Photos\\IMG.JPG@SynoEAStream", false},
        // "cache" (rule 8): the browser cache, every file but desktop.ini,
        // names holding "cache" too; a name elsewhere is only a name
        {"cache", "C:\\WINDOWS\\Temporary Internet Files\\Cache1\\PAGE.HTM", true},
        {"cache", "c:\\windows\\TEMPORARY INTERNET FILES\\PAGE.HTM", true},
        {"cache", "C:\\WINDOWS\\Temporary Internet Files\\index.cache", true},
        {"cache", "C:\\WINDOWS\\Temporary Internet Files\\cache-desktop.ini", true},
        {"cache", "D:\\OLD\\WEBCACHE.DAT", false},
        {"cache", "C:\\WINDOWS\\Temporary Internet Files\\desktop.ini", false},
        {"cache", "C:\\WINDOWS\\TTFCACHE", false},
        {"cache", "C:\\WINDOWS\\ShellIconCache", false},
        {"cache", "D:\\Temporary Internet Files\\PAGE.HTM", false},
        // "cache": the cache folder's whole name, not a folder named like it
        {"cache", "C:\\WINDOWS\\Temporary Internet Files Archive\\PAGE.HTM", false},
        // "recycled" (rule 9): X:\RECYCLED is a bin only on a FAT volume
        {"recycled", "D:\\RECYCLED\\DC1.TXT", false},
        {"recycled", "D:\\OLD\\RECYCLED.LST", false},
        // "~*.*": what "~" marks, an editor's backup, an office program's
        // owner or temporary file (rule 11); a "~" anywhere else is part of
        // a name
        {"~*.*", "C:\\WORD\\~WRL0001.TMP", true},
        {"~*.*", "D:\\Documents\\draft.org~", true},
        {"~*.*", "D:\\Documents\\letter.txt~", true},
        {"~*.*", "D:\\Documents\\~$CV 2019.docx", true},
        {"~*.*", "D:\\Documents\\~budget.ods", false},
        {"~*.*", "D:\\Documents\\Notes ~ March.odt", false},
        {"~*.*", "D:\\Documents\\Chapter1~2.md", false},
        {"~*.*", "D:\\Documents\\.~lock.report.odt#", false},
        {"~*.*", "C:\\FILE~1.TXT", false},
        {"~*.*", "C:\\DIR~1\\PLAIN.TXT", false},
        // "*.~*": an extension that begins with "~" (rule 12)
        {"*.~*", "C:\\SETUP.~MP", true},
        {"*.~*", "C:\\NOTES.~\xC3\xA9t\xC3\xA9", true},
        {"*.~*", "C:\\WEB\\INDEX.HTML", false},
        {"*.~*", "D:\\Pictures\\photo.jpeg", false},
        {"*.~*", "D:\\backup.tar.gz", false},
        {"*.~*", "C:\\A.B.C", false},
        // a directory and an extension of three characters, one of them é (rule 4)
        {"C:\\TEMP\\*.TX\xC3\xA9", "C:\\TEMP\\A.TX\xC3\x89", true},
        // a wildcard pattern matches the whole name part (rule 13)
        {"*.tmp", "C:\\WINDOWS\\TEMP\\A.TMP", true},
        {"*.tmp", "C:\\WORD\\~WRL0001.tmp", true},
        {"*.tmp", "C:\\DOCS\\X.TMPL", false},
        {"*.tmp", "D:\\projects\\site\\templates\\index.tmpl", false},
        {"*.tmp", "C:\\DOCS\\A.TMP.TXT", false},
        {"*.tmp", "C:\\TMP\\README", false},
        {"*.tmp", "C:\\A.TMP\\README", false},
        {"*.doc", "D:\\Documents\\letter.doc", true},
        {"*.doc", "D:\\Documents\\letter.docx", false},
        {"FILE?.TXT", "D:\\FILE1.TXT", true},
        {"FILE?.TXT", "D:\\FILE12.TXT", false},
        // a plain value is a text the name holds (rule 13)
        {"thumbs.db", "D:\\Pictures\\Thumbs.db", true},
        {"thumbs.db", "D:\\Pictures\\old-thumbs.db.bak", true},
        {"EMPTY", "C:\\X\\MY_EMPTY.TXT", true}, // a plain value, not the keyword
        {"EMPTY", "C:\\EMPTY\\A.TXT", false},
        {"*.cache", "D:\\PROJ\\ld.so.cache", true},
        // the skip list and the install directory of drive C
        {"*.*", "C:\\KELVANOR\\SELFIL.XLT", false},
        {"*.*", "c:\\kelvanor\\SaveArea\\X", false},
        {"*.*", "D:\\KELVANOR\\X.TXT", true},
        {"*.*", "C:\\WINDOWS\\SYSTEM\\CACHEVU.DLL", false},
        {"*.*", "C:\\WINDOWS\\frmcache.dat", false},
        {"*.*", "C:\\WINDOWS\\TTFCACHE", false},
        {"*.*", "C:\\WINDOWS\\SHELLICONCACHE", false},
        // the desktop's generated databases
        {"*.*", "D:\\.local\\share\\mime\\mime.cache", false},
        {"*.*", "D:\\.local\\share\\mime\\packages\\kelvanor.xml", false},
        {"cache", "D:\\.local\\share\\applications\\mimeinfo.cache", false},
        {"cache", "D:\\.local\\share\\icons\\hicolor\\icon-theme.cache", false},
        {"*.cache", "D:\\.local\\share\\mimetypes\\old.cache", true},
        // a line that ends in "\" is never a file
        {"*.*", "C:\\DIR\\", false},
    };
    TempRoot root;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.path);
        EXPECT_EQ(Selects(root, c.value, c.path), c.selected);
    }
}

// The trees that version control and package managers own are on the skip
// list: no value selects a file below one, and a file merely named like one
// stays selectable.
TEST(MatchFiles, NeverSelectsFilesInTheTreesOfVersionControlAndPackageManagers) {
    const char* const trees[] = {".git",         ".hg",           ".svn",
                                 "node_modules", "site-packages", "dist-packages"};
    // Each value selects its file in a directory named like the tree but beside it.
    struct Selection {
        const char* value;
        const char* name;
    };
    const Selection selections[] = {
        {"*.*", "README"},    {"empty", "ZERO.JS"}, // no such file: its length counts as 0
        {"~*.*", "lock.py~"}, {"*.tmp", "A.TMP"},   {"PROJ\\", "index.js"}, // a plain fragment
    };
    TempRoot root;
    for (const char* tree : trees) {
        for (const Selection& c : selections) {
            const std::string below = std::string("D:\\PROJ\\") + tree + "\\LIB\\" + c.name;
            const std::string beside = std::string("D:\\PROJ\\") + tree + "_old\\LIB\\" + c.name;
            SCOPED_TRACE(std::string(c.value) + " | " + below);
            EXPECT_FALSE(Selects(root, c.value, below));
            EXPECT_TRUE(Selects(root, c.value, beside));
        }
    }

    const TextCase cases[] = {
        // in any letter case, at any depth, and right below a drive root
        {"*.*", "D:\\.git\\config", false},
        {"*.*", "D:\\PROJ\\.GIT\\HEAD", false},
        {"*.*", "D:\\PROJ\\.Hg\\store\\A.TMP", false},
        {"*.*", "D:\\Node_Modules\\lodash\\isEmpty.js", false},
        {"*.*", "D:\\a\\b\\c\\d\\e\\.svn\\x", false},
        {"empty", "D:\\VENV\\LIB\\SITE-PACKAGES\\pip\\_internal\\emptydir.py", false},
        {"cache", "D:\\VENV\\site-packages\\pip\\_internal\\cache.py", false},
        {"cache", "D:\\usr\\lib\\python3\\dist-packages\\x\\_mapCacheDelete.js", false},
        {"node_modules", "D:\\WEB\\node_modules\\A.JS", false},
        // beside such a tree, or only named like one
        {"*.*", "D:\\PROJ\\node_modules_old\\a.tmp", true},
        {"*.*", "D:\\PROJ\\my.git\\A.TXT", true},
        {"*.*", "D:\\PROJ\\.github\\CI.YML", true},
        {"*.*", "D:\\PROJ\\.gitkeep", true},
        {"*.*", "D:\\PROJ\\.git", true}, // the file of a linked work tree
        {"*.*", "D:\\PROJ\\.svnignore", true},
        {"*.tmp", "D:\\PROJ\\site-packages.tmp", true},
        {"*.*", "D:\\PROJ\\old-site-packages\\A.TXT", true},
        {"*.py", "D:\\PROJ\\src\\cache.py", true},
        {"empty", "D:\\PROJ\\src\\isEmpty.js", true},
        {"node_modules", "D:\\WEB\\node_modules.txt", true},
        // the program's own temporary copy, left beside a file by a crash
        {"*.tmp", "D:\\DOCS\\.FILE0.TMP.kvtmp-4242-aBc123", false},
        {"*.*", "D:\\DOCS\\.NOTES.TXT.KVTMP-1-xyzxyz", false},
        {"*.*", "D:\\DOCS\\kvtmp-notes.txt", true},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.path);
        EXPECT_EQ(Selects(root, c.value, c.path), c.selected);
    }
}

// Runs each case through the matcher with one value and the settings of the
// scanned drive.
void ExpectSelections(const TempRoot& root, const MatchSettings& settings,
                      std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.path);
        WriteConfig(root, {std::string("FILTER00=A,") + c.value});
        EXPECT_EQ(Match(root, {c.path}, settings) == Strings{c.path}, c.selected);
    }
}

// "cache" and "recycled" name the user's cache folder and the trashes where
// the scanned drive holds them, and nothing that is merely named like them.
TEST(MatchFiles, CacheAndRecycledNameTheUsersCacheAndTrashOnTheScannedDrive) {
    TempRoot root;
    const std::string home = root.path() + "/home/user";
    std::filesystem::create_directories(home);
    root.LinkDrive('D', home);
    platform::UserPlaces places;
    places.hostRoot = root.path() + "/no-host";
    places.cacheHome = home + "/.cache";
    places.dataHome = home + "/.local/share";
    // The drive's own trashes of the user running the scan, as the
    // freedesktop.org rules make them: .Trash-<uid> the user's own, .Trash
    // a sticky folder.
    places.userId = static_cast<unsigned>(getuid());
    const std::string uid = std::to_string(places.userId);
    const std::string other = std::to_string(places.userId + 1);
    std::filesystem::create_directories(home + "/.Trash-" + uid);
    std::filesystem::create_directories(home + "/.Trash/" + uid);
    std::filesystem::create_directories(home + "/.Trash-" + other);
    std::filesystem::create_directories(home + "/.Trash/" + other);
    chmod((home + "/.Trash").c_str(), 01777);
    root.SetUserPlaces(places);
    MatchSettings settings = Settings();
    settings.driveLetter = 'D';
    ExpectSelections(
        root, settings,
        {
            {"cache", "D:\\.cache\\mozilla\\firefox\\p.default\\cache2\\entries\\0A1B", true},
            {"cache", "D:\\.cache\\thumbnails\\normal\\3f2a.png", true},
            {"cache", "D:\\.cache\\desktop.ini", false},
            {"cache", "D:\\proj\\.cache\\x.bin", false}, // a folder named so elsewhere
            {"cache", "D:\\.CACHE\\x.bin", false},       // another folder on this host
            {"cache", "D:\\.cachedir\\x.bin", false},
            {"cache", "E:\\.cache\\x.bin", false}, // not the scanned drive
            {"*.tmp", "D:\\.cache\\x.bin", false}, // the folder is the keyword's
            {"recycled", "D:\\.local\\share\\Trash\\files\\report.odt", true},
            {"recycled", "D:\\.local\\share\\Trash\\files\\old\\sub\\a.txt", true},
            {"recycled", "D:\\.local\\share\\Trash\\info\\report.odt.trashinfo", true},
            {"recycled", "D:\\.Trash-" + uid + "\\files\\a.txt", true},
            {"recycled", "D:\\.Trash\\" + uid + "\\info\\a.txt.trashinfo", true},
            {"recycled", "D:\\.Trash-0" + uid + "\\files\\a.txt", false}, // another user's
            {"recycled", "D:\\.Trash-" + other + "\\files\\a.txt", false},
            {"recycled", "D:\\.Trash\\" + other + "\\files\\a.txt", false},
            {"recycled", "D:\\proj\\.Trash-" + uid + "\\files\\a.txt", false}, // not at the root
            {"recycled", "D:\\.local\\share\\TrashOld\\a.txt", false},
            {"recycled", "D:\\Recycled Materials Project\\thesis.odt", false},
        });

    // $XDG_CACHE_HOME elsewhere on the drive is the cache, ~/.cache no more;
    // one the drive does not hold names nothing on it.
    places.cacheHome = home + "/var/cache-of-user";
    root.SetUserPlaces(places);
    ExpectSelections(root, settings,
                     {
                         {"cache", "D:\\var\\cache-of-user\\pip\\wheel.bin", true},
                         {"cache", "D:\\.cache\\pip\\wheel.bin", false},
                     });
    places.cacheHome = root.path() + "/elsewhere/.cache";
    root.SetUserPlaces(places);
    ExpectSelections(root, settings, {{"cache", "D:\\.cache\\pip\\wheel.bin", false}});
}

// With the host's own root on the scanned drive, or the drive inside one of
// the system's trees, nothing below those trees is selected; the rest of the
// root stays open, and so do folders named like the trees elsewhere.
TEST(MatchFiles, NeverSelectsBelowTheSystemsTreesOfTheScannedDrive) {
    TempRoot root;
    const std::string hostRoot = root.path() + "/host";
    for (const char* folder : {"usr/bin", "usr/share/doc", "etc", "tmp", "projects/usr", "var/lib",
                               "var/tmp", "var/log", "lib64", "home/user"}) {
        std::filesystem::create_directories(hostRoot + "/" + folder);
    }
    std::filesystem::create_directory_symlink("usr/bin", hostRoot + "/bin");
    root.LinkDrive('G', hostRoot);
    root.LinkDrive('H', hostRoot + "/usr/share");
    platform::UserPlaces places;
    places.hostRoot = hostRoot;
    root.SetUserPlaces(places);
    MatchSettings settings = Settings();
    settings.driveLetter = 'G';
    ExpectSelections(root, settings,
                     {
                         {"*.*", "G:\\usr\\bin\\x.tmp", false},
                         {"*.*", "G:\\USR\\lib\\x", false},
                         {"*.tmp", "G:\\etc\\passwd.tmp", false},
                         {"*.*", "G:\\lib64\\ld-linux.so.2", false},
                         {"*.*", "G:\\bin", false}, // the link itself
                         {"*.*", "G:\\bin\\ls", false},
                         {"*.*", "G:\\var\\lib\\dpkg\\status", false},
                         {"*.*", "G:\\var\\cache\\apt\\pkgcache.bin", false},
                         {"*.*", "G:\\boot\\vmlinuz", false},
                         {"*.*", "G:\\opt\\app\\x", false},
                         {"*.*", "G:\\snap\\core\\x", false},
                         {"*.*", "G:\\sbin\\init", false},
                         {"*.*", "G:\\tmp\\x.tmp", true},
                         {"*.*", "G:\\var\\tmp\\x.tmp", true},
                         {"*.*", "G:\\var\\log\\syslog.1", true},
                         {"*.*", "G:\\home\\user\\a.tmp", true},
                         {"*.*", "G:\\projects\\usr\\x.tmp", true},
                         {"*.*", "G:\\usrdata\\x.tmp", true},
                         {"*.*", "G:\\etcetera", true},
                     });
    settings.driveLetter = 'H';
    ExpectSelections(root, settings,
                     {
                         {"*.*", "H:\\doc\\readme.tmp", false},
                         {"*.*", "H:\\a.tmp", false},
                     });
}

// The skip list holds whatever the date criterion and the exclusions say.
TEST(MatchFiles, KeepsTheToolTreesOutWithTheDateCriterionOn) {
    TempRoot root;
    const DriveBuilder proj = root.Drive('D').Dir("PROJ");
    proj.File("NOTES.TMP", "");
    proj.Dir(".git").File("index.lock", "");
    kelvanor::test::SetLocalDate(proj.HostPath() + "/NOTES.TMP", 1998, 3, 1);
    kelvanor::test::SetLocalDate(proj.HostPath() + "/.git/index.lock", 1998, 3, 1);
    WriteConfig(root, {"FILTER00=A,*.*", "FILTER01=A,empty"});
    MatchSettings settings = Settings();
    settings.dateCriterion = {true, DateKind::Modified, Comparison::Less,
                              30};   // modified less than 30 days ago
    settings.excludeFlags[1] = true; // .exe only

    EXPECT_EQ(Match(root, {"D:\\PROJ\\.git\\index.lock", "D:\\PROJ\\NOTES.TMP"}, settings),
              Strings{"D:\\PROJ\\NOTES.TMP"});
}

struct FileCase {
    const char* value;
    const char* name;
    bool selected;
};

// Rules that read the file itself: attributes (6), length (7), creation (10).
TEST(MatchFiles, SelectsByTheFileRulesOfTheKeywords) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    d.File("READONLY.TXT", "r").Chmod("READONLY.TXT", 0444); // 33
    d.File(".hidden", "h");                                  // 34
    d.File("PLAIN.TXT", "p");                                // 32
    d.File("ZERO.DAT", "");
    d.Dir("SUB");
    const FileCase cases[] = {
        {"shr", "READONLY.TXT", true},
        {"shr", ".hidden", true},
        {"shr", "PLAIN.TXT", false},
        {"empty", "ZERO.DAT", true},
        {"empty", "PLAIN.TXT", false},
        {"empty", "VANISHED.TXT", true}, // a length that cannot be read counts as 0
        {"shr", "VANISHED.TXT", false},
        {"EMPTY", "ZERO.DAT", false}, // not the keyword
        {"Shr", ".hidden", false},
        {"today", "PLAIN.TXT", false}, // the fixed clock says 1998
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.name);
        EXPECT_EQ(Selects(root, c.value, std::string("D:\\") + c.name), c.selected);
    }
}

TEST(MatchFiles, TodaySelectsAFileCreatedOnTheClocksDay) {
    TempRoot root;
    root.Drive('D').File("NEW.DOC", "n");
    struct statx birth {};
    const std::string host = root.HostPath("D:\\NEW.DOC");
    if (statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth) != 0 ||
        (birth.stx_mask & STATX_BTIME) == 0) {
        GTEST_SKIP() << "this file system keeps no birth time";
    }
    const std::time_t seconds = static_cast<std::time_t>(birth.stx_btime.tv_sec);
    std::tm local{};
    localtime_r(&seconds, &local);
    WriteConfig(root, {"FILTER00=A,today"});

    EXPECT_EQ(Match(root, {"D:\\NEW.DOC"}, Settings(),
                    FixedClock(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)),
              Strings{"D:\\NEW.DOC"});
    EXPECT_EQ(Match(root, {"D:\\NEW.DOC"}, Settings(), FixedClock(1998, 3, 5)), Strings{});
}

TEST(MatchFiles, KeepsFileListOrderAndTriesEveryActivatedValue) {
    TempRoot root;
    WriteConfig(root,
                {"FILTER00=D,*.txt", "FILTER01=A,*.tmp", "FILTER02=A,~*.*", "FILTER03=A,@*.*"});

    EXPECT_EQ(Match(root, {"C:\\B.TMP", "C:\\A.TXT", "C:\\A.TXT~", "C:\\@Z", "C:\\A.TMP"}),
              (Strings{"C:\\B.TMP", "C:\\A.TXT~", "C:\\@Z", "C:\\A.TMP"}));
}

TEST(MatchFiles, LoadsOnlyValuesOfTwoCharactersOrMore) {
    TempRoot root;
    WriteConfig(root, {"FILTER00=A,x"});
    EXPECT_EQ(Match(root, {"C:\\X.X"}), Strings{});
    EXPECT_EQ(root.Read(layout::kFoundList), "");

    WriteConfig(root, {"FILTER00=A,ab"});
    EXPECT_EQ(Match(root, {"C:\\X.X", "C:\\CAB.TXT"}), Strings{"C:\\CAB.TXT"});
}

TEST(MatchFiles, UsesNoMoreThanAHundredValues) {
    TempRoot root;
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        lines.push_back("FILTER" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                        "=A,NOMATCH" + std::to_string(i));
    }
    lines.push_back("FILTER99=A,*.*"); // a hand-edited 101st activated line
    WriteConfig(root, lines);

    EXPECT_EQ(Match(root, {"C:\\A.TXT", "C:\\NOMATCH7.TXT"}), Strings{"C:\\NOMATCH7.TXT"});
}

TEST(MatchFiles, WithoutActivatedFilterWritesAnEmptyFoundList) {
    TempRoot root;
    WriteConfig(root, {"FILTER00=D,*.*", "FILTER01=D,*.tmp"});
    root.Write(layout::kFileList, Lines({"C:\\KELVANOR\\X.TMP", "C:\\A.TMP", "C:\\B.TMP"}));
    CountingProgress progress;

    EXPECT_EQ(
        MatchFiles(root.host(), layout::kFileList, Settings(), progress, FixedClock(1998, 3, 5)),
        0);

    EXPECT_TRUE(root.Exists(layout::kFoundList));
    EXPECT_EQ(root.Read(layout::kFoundList), "");
    // The matching ends at the first line that the skip list lets through.
    EXPECT_EQ(progress.Value(), 2);
}

TEST(MatchFiles, WritesAnEmptyFoundListWhenNothingMatches) {
    TempRoot root;
    WriteConfig(root, {"FILTER00=A,*.tmp"});
    EXPECT_EQ(Match(root, {"C:\\A.TXT", "C:\\B.DOC"}), Strings{});
    EXPECT_TRUE(root.Exists(layout::kFoundList));
}

TEST(MatchFiles, WithoutConfigurationFileWritesNoFoundList) {
    TempRoot root;
    root.Write(layout::kFileList, Lines({"C:\\A.TMP"}));
    CountingProgress progress;

    EXPECT_EQ(
        MatchFiles(root.host(), layout::kFileList, Settings(), progress, FixedClock(1998, 3, 5)),
        0);
    EXPECT_FALSE(root.Exists(layout::kFoundList));
}

TEST(MatchFiles, StepsTheBarOncePerLineUpToTheFileCount) {
    TempRoot root;
    WriteConfig(root, {"FILTER00=A,*.tmp"});
    root.Write(layout::kFileList, Lines({"C:\\1", "C:\\2", "C:\\3", "C:\\4", "C:\\5"}));
    MatchSettings settings = Settings();
    settings.fileCount = 3;
    CountingProgress progress;

    MatchFiles(root.host(), layout::kFileList, settings, progress, FixedClock(1998, 3, 5));

    // 1, 2, 3, back to 0, 1.
    EXPECT_EQ(progress.highestValue, 3);
    EXPECT_EQ(progress.Value(), 1);
    EXPECT_EQ(progress.valueChanges, 5);
}

struct ExclusionCase {
    bool criterionOn;
    int excludedIndex; // 0: none
    const char* path;
    bool selected;
};

TEST(MatchFiles, ExcludesFileTypesOnlyWhileTheDateCriterionIsOn) {
    TempRoot root;
    const DriveBuilder temp = root.Drive('D').Dir("TEMP");
    temp.File("SETUP.EXE", "x").File("setup.exe", "x").File("README.TXT", "x");
    temp.File("OLD.ZIP", "x");
    for (const char* name : {"SETUP.EXE", "setup.exe", "README.TXT", "OLD.ZIP"}) {
        kelvanor::test::SetLocalDate(temp.HostPath() + "/" + name, 1998, 1,
                                     10); // 54 days before the clock
    }
    WriteConfig(root, {"FILTER00=A,*.*"});
    const ExclusionCase cases[] = {
        {true, 1, "D:\\TEMP\\SETUP.EXE", false}, {true, 1, "D:\\TEMP\\setup.exe", false},
        {false, 1, "D:\\TEMP\\SETUP.EXE", true}, {true, 1, "D:\\TEMP\\README.TXT", true},
        {true, 0, "D:\\TEMP\\SETUP.EXE", true},  {true, 34, "D:\\TEMP\\OLD.ZIP", false},
        {true, 34, "D:\\TEMP\\SETUP.EXE", true},
    };
    for (const ExclusionCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.criterionOn ? " on " : " off ") +
                     std::to_string(c.excludedIndex));
        MatchSettings settings = Settings();
        settings.dateCriterion = {c.criterionOn, DateKind::Modified, Comparison::Less,
                                  60}; // modified less than 60 days ago
        if (c.excludedIndex != 0) {
            settings.excludeFlags[static_cast<std::size_t>(c.excludedIndex)] = true;
        }
        EXPECT_EQ(Match(root, {c.path}, settings) == Strings{c.path}, c.selected);
    }
}

TEST(MatchFiles, AppliesTheDateCriterionToFilesSelectedByFilter) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    d.File("OLD.TMP", "o").File("NEW.TMP", "n").File("NEW.TXT", "n");
    kelvanor::test::SetLocalDate(d.HostPath() + "/OLD.TMP", 1997, 6, 1);
    kelvanor::test::SetLocalDate(d.HostPath() + "/NEW.TMP", 1998, 3, 1);
    kelvanor::test::SetLocalDate(d.HostPath() + "/NEW.TXT", 1998, 3, 1);
    WriteConfig(root, {"FILTER00=A,*.tmp"});
    MatchSettings settings = Settings();
    settings.dateCriterion = {true, DateKind::Modified, Comparison::More,
                              30}; // modified more than 30 days ago

    EXPECT_EQ(Match(root, {"D:\\OLD.TMP", "D:\\NEW.TMP", "D:\\NEW.TXT", "D:\\GONE.TMP"}, settings),
              Strings{"D:\\OLD.TMP"});
}

} // namespace
} // namespace kelvanor::test

namespace kelvanor::test {
namespace {

TEST(MatchFiles, ReadsTodayAfreshForEveryFile) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    d.File("A.TMP", "a").File("B.TMP", "b");
    kelvanor::test::SetLocalDate(d.HostPath() + "/A.TMP", 1998, 3, 5);
    kelvanor::test::SetLocalDate(d.HostPath() + "/B.TMP", 1998, 3, 5);
    WriteConfig(root, {"FILTER00=A,*.tmp"});
    MatchSettings settings = Settings();
    settings.dateCriterion = {true, DateKind::Modified, Comparison::Equal, 0}; // modified today
    int day = 5;
    const scan::Clock midnightPasses = [&day] { return platform::LocalDate{1998, 3, day++}; };

    EXPECT_EQ(Match(root, {"D:\\A.TMP", "D:\\B.TMP"}, settings, midnightPasses),
              Strings{"D:\\A.TMP"});
}

} // namespace
} // namespace kelvanor::test
