// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Host.h"
#include "ScratchMount.h"
#include "platform/Clock.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using kelvanor::platform::Host;
using kelvanor::platform::LocalDate;
using kelvanor::test::TempRoot;

namespace {

struct MappingCase {
    const char* drivePath;
    std::optional<std::string> relative; // below the system root; nothing: does not map
};

TEST(HostPath, MapsDriveLetterPathsBelowTheDriveTable) {
    // The letter is raised to a capital and the rest keeps its case: "c:\windows" gives
    // /drives/C/windows. One separator at the end is dropped, except that a bare drive maps to its
    // folder with a slash. Empty, "." and ".." components, a slash or newline inside a name, and
    // anything not starting with one letter, a colon and then a backslash or the end give no path.
    // Refusing ".." keeps "C:\a\..\..\etc" from leaving the drive.
    const MappingCase cases[] = {
        {"C:\\KELVANOR\\KELVANOR.INI", "/drives/C/KELVANOR/KELVANOR.INI"},
        {"c:\\windows", "/drives/C/windows"},
        {"D:\\", "/drives/D/"},
        {"D:", "/drives/D/"},
        {"E:\\Temporary Internet Files\\a b.tmp", "/drives/E/Temporary Internet Files/a b.tmp"},
        {"C:\\KELVANOR\\", "/drives/C/KELVANOR"}, // one trailing separator is tolerated
        {"C:\\SaveArea\\D;\xC2\xABWINDOWS", "/drives/C/SaveArea/D;\xC2\xABWINDOWS"},
        {"C:\\a\\\\b", std::nullopt},
        {"C:\\a\\\\", std::nullopt},
        {"C:\\\\", std::nullopt},
        {"C:\\.\\a", std::nullopt},
        {"C:\\a\\..\\..\\etc", std::nullopt},
        {"C:\\..", std::nullopt},
        {"C:\\a/../b", std::nullopt},
        {"C:\\a\nb", std::nullopt},
        {"C:KELVANOR", std::nullopt},
        {"1:\\a", std::nullopt},
        {"CC:\\a", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
        {"C", std::nullopt},
    };
    // The mapping is checked as text; the test creates none of these folders.
    Host host("/sys-root");
    for (const MappingCase& c : cases) {
        auto mapped = host.HostPath(c.drivePath);
        if (c.relative) {
            ASSERT_TRUE(mapped.has_value()) << c.drivePath;
            EXPECT_EQ(*mapped, "/sys-root" + *c.relative) << c.drivePath;
        } else {
            EXPECT_FALSE(mapped.has_value()) << c.drivePath << " -> " << mapped.value_or("");
        }
    }
}

TEST(HostPath, SplitDrivePathGivesUpperLetterAndComponents) {
    char letter = 0;
    std::vector<std::string_view> components;
    ASSERT_TRUE(kelvanor::platform::SplitDrivePath("d:\\A\\b c\\", letter, components));
    EXPECT_EQ(letter, 'D');
    EXPECT_EQ(components, (std::vector<std::string_view>{"A", "b c"}));
    // The same vector is passed again while it still holds two components, so the call must clear
    // it and not append.
    ASSERT_TRUE(kelvanor::platform::SplitDrivePath("C:\\", letter, components));
    EXPECT_TRUE(components.empty());
}

TEST(Host, AutostartDefaultsBelowTheRoot) {
    // The slash at the end of the root is dropped, so joined paths have no double slash. An empty
    // second argument stands for the default autostart folder, while a given one is kept as it is.
    Host host("/r/", "");
    EXPECT_EQ(host.root(), "/r");
    EXPECT_EQ(host.autostartDirectory(), "/r/autostart");
    EXPECT_EQ(host.DrivesDirectory(), "/r/drives");
    EXPECT_EQ(Host("/r", "/x/autostart").autostartDirectory(), "/x/autostart");
}

// C comes with TempRoot and is not made here. E is made before D, yet the result is in
// alphabetical order. "AB" has too many letters, "f" is no capital, and G is a file; a missing
// drive table gives an empty list, not an error.
TEST(Host, DriveLettersAreTheSingleCapitalsOfTheDriveTable) {
    TempRoot root;
    root.Drive('E');
    root.LinkDrive('D', root.path() + "/nowhere"); // dangling: a drive that does not answer
    fs::create_directories(root.path() + "/drives/AB");
    fs::create_directories(root.path() + "/drives/f");
    std::ofstream(root.path() + "/drives/G") << "a file is no drive";
    EXPECT_EQ(root.host().DriveLetters(), (std::vector<char>{'C', 'D', 'E'}));
    EXPECT_TRUE(Host("/no/such/root").DriveLetters().empty());
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // because the pointer from getenv may not outlive setenv.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Undone in reverse, because a variable may be set more than once. If XDG_DATA_HOME goes
        // from its old value to "/data" and then to a relative path, the last step puts "/data"
        // back and the first puts back the old value. Going forward would end with "/data".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Host, FromEnvironmentPrefersKelvanorRoot) {
    ScopedEnvironment env;
    // With both variables set, the root comes from the first, while the autostart folder follows
    // XDG_CONFIG_HOME and not the root.
    env.Set("KELVANOR_ROOT", "/portable/root");
    env.Set("XDG_CONFIG_HOME", "/cfg");
    Host host = Host::FromEnvironment();
    EXPECT_EQ(host.root(), "/portable/root");
    EXPECT_EQ(host.autostartDirectory(), "/cfg/autostart");
}

TEST(Host, FromEnvironmentFallsBackToXdgDirectories) {
    ScopedEnvironment env;
    env.Set("KELVANOR_ROOT", nullptr);
    env.Set("HOME", "/home/tester");
    env.Set("XDG_DATA_HOME", "/data");
    // With the config variable unset, the autostart folder must come from HOME, while the data
    // folder still comes from its own variable.
    env.Set("XDG_CONFIG_HOME", nullptr);
    Host host = Host::FromEnvironment(); // the test binary does not lie in a system root
    EXPECT_EQ(host.root(), "/data/kelvanor");
    EXPECT_EQ(host.autostartDirectory(), "/home/tester/.config/autostart");

    // A relative value is treated like an unset one, so the root falls back to the default below
    // HOME.
    env.Set("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(Host::FromEnvironment().root(), "/home/tester/.local/share/kelvanor");
}

TEST(Clock, ConvertsSecondsToTheLocalDate) {
    ScopedEnvironment env;
    // The dates below hold for UTC. tzset makes the C library take up the changed variable before
    // the first conversion.
    env.Set("TZ", "UTC0");
    ::tzset();
    EXPECT_EQ(kelvanor::platform::ToLocalDate(0), (LocalDate{1970, 1, 1}));
    // This is 11,016 days of 86,400 seconds, exactly midnight at the start of the leap day. A zone
    // west of UTC would give the 28th.
    EXPECT_EQ(kelvanor::platform::ToLocalDate(951782400), (LocalDate{2000, 2, 29}));
    // The year of this time does not fit into the int of a struct tm, and year 0 is how the failed
    // conversion is told.
    EXPECT_EQ(kelvanor::platform::ToLocalDate(INT64_MAX).year, 0); // cannot be converted
    auto now = [] {
        return kelvanor::platform::ToLocalDate(
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // Midnight may pass between the calls, so the date is read before and after, and Today() may
    // match either.
    LocalDate before = now();
    LocalDate today = kelvanor::platform::Today();
    LocalDate after = now();
    EXPECT_TRUE(today == before || today == after);
}

TEST(Clock, SleepsAtLeastTheTimeAsked) {
    // The steady clock cannot be set back during the sleep. Only the lower bound is checked, since
    // a busy machine may wake the thread much later.
    auto start = std::chrono::steady_clock::now();
    kelvanor::platform::SleepMilliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

} // namespace

// The user's cache and data folders: the variables when they name a folder
// of their own, the defaults below the home when they are relative or would
// make the home, or a folder holding it, the user's cache or trash.
TEST(UserPlaces, TakeTheXdgFoldersUnlessTheyWouldSwallowTheHome) {
    struct Case {
        const char* value; // nullptr: unset
        const char* cacheHome;
        const char* dataHome;
    };
    // Values are tidied before they are judged: "/home/tester/x/.." becomes the home and is
    // refused, and "/home/tester//var/./cache" becomes /home/tester/var/cache and is taken.
    // "/home" is refused because it holds the home. "/home/testers-cache" merely begins with the
    // same letters, so the comparison must go by whole components and not by characters.
    const Case cases[] = {
        {nullptr, "/home/tester/.cache", "/home/tester/.local/share"},
        {"", "/home/tester/.cache", "/home/tester/.local/share"},
        {"relative/cache", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/home/tester", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/home/tester/", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/home/tester/x/..", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/home", "/home/tester/.cache", "/home/tester/.local/share"},
        {"/srv/cache/tester", "/srv/cache/tester", "/srv/cache/tester"},
        {"/home/tester/.cache/", "/home/tester/.cache", "/home/tester/.cache"},
        {"/home/tester//var/./cache", "/home/tester/var/cache", "/home/tester/var/cache"},
        {"/home/testers-cache", "/home/testers-cache", "/home/testers-cache"},
    };
    ScopedEnvironment env;
    env.Set("HOME", "/home/tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // One value goes to both variables, so each row tests the cache and the data folder with
        // the same input and their own defaults.
        env.Set("XDG_CACHE_HOME", c.value);
        env.Set("XDG_DATA_HOME", c.value);
        const kelvanor::platform::UserPlaces places =
            kelvanor::platform::UserPlaces::FromEnvironment();
        EXPECT_EQ(places.cacheHome, c.cacheHome);
        EXPECT_EQ(places.dataHome, c.dataHome);
        EXPECT_EQ(places.hostRoot, "/");
        EXPECT_EQ(places.userId, static_cast<unsigned>(::getuid()));
    }
}

// The folders decide, not their names: a variable that leads to the home, to
// a folder holding it or to "/" through a link, or whose trash does, is
// passed over for its default; one that leads elsewhere is taken.
TEST(UserPlaces, TakeTheXdgFoldersByTheirRealFolders) {
    TempRoot root;
    const std::string home = root.path() + "/home/tester";
    const std::string scratch = root.path() + "/scratch";
    fs::create_directories(home + "/Documents");
    fs::create_directories(scratch + "/data-with-home-trash");
    fs::create_directories(root.path() + "/elsewhere/cache");
    fs::create_directory_symlink(home, scratch + "/homelink");
    fs::create_directory_symlink(root.path() + "/home", scratch + "/parentlink");
    fs::create_directory_symlink("/", scratch + "/rootlink");
    fs::create_directory_symlink(root.path() + "/elsewhere/cache", scratch + "/cachelink");
    // The data folder itself lies well away from the home, but its Trash leads there. Judging the
    // folder alone would let it through.
    fs::create_directory_symlink(home, scratch + "/data-with-home-trash/Trash");
    struct Case {
        std::string value;
        bool taken;
    };
    // What decides is where a path really ends. "homelink/Documents" lies below the home and is
    // taken, while "homelink/Documents/.." is the home again. Folders that do not exist yet are
    // taken as well, judged by the part that exists.
    const Case cases[] = {
        {scratch + "/homelink", false},
        {scratch + "/homelink/.", false},
        {scratch + "/homelink/Documents/..", false},
        {scratch + "/parentlink", false},
        {scratch + "/rootlink", false},
        {scratch + "/homelink/Documents", true}, // a folder of the home, not the home
        {scratch + "/cachelink", true},
        {scratch + "/not-there-yet/cache", true},
        {scratch + "/homelink/not-there-yet", true},
    };
    ScopedEnvironment env;
    env.Set("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        env.Set("XDG_CACHE_HOME", c.value.c_str());
        env.Set("XDG_CONFIG_HOME", c.value.c_str());
        const kelvanor::platform::UserPlaces places =
            kelvanor::platform::UserPlaces::FromEnvironment();
        // A value that is taken keeps its own spelling, merely tidied: cachelink stays cachelink
        // and is not replaced by the folder it leads to.
        EXPECT_EQ(places.cacheHome,
                  c.taken ? fs::path(c.value).lexically_normal().string() : home + "/.cache");
        EXPECT_EQ(places.configHome,
                  c.taken ? fs::path(c.value).lexically_normal().string() : home + "/.config");
        EXPECT_EQ(places.home, home);
    }
    env.Set("XDG_DATA_HOME", (scratch + "/data-with-home-trash").c_str());
    EXPECT_EQ(kelvanor::platform::UserPlaces::FromEnvironment().dataHome, home + "/.local/share");
    // This folder has no Trash inside and lies outside the home, so it is taken. It shows that the
    // refusal above was due to the Trash link.
    env.Set("XDG_DATA_HOME", (root.path() + "/elsewhere").c_str());
    EXPECT_EQ(kelvanor::platform::UserPlaces::FromEnvironment().dataHome,
              root.path() + "/elsewhere");
}

// The file system of a drive's root, from the mount table.
TEST(DriveFileSystemType, NamesTheFileSystemOfTheDrivesRoot) {
    TempRoot root;
    root.Drive('D');
    // The type depends on where the temporary folder lies on the machine, so the test asks only
    // that there is one. A drive that does not exist gives an empty string.
    EXPECT_FALSE(kelvanor::platform::DriveFileSystemType(root.host(), 'D').empty());
    EXPECT_EQ(kelvanor::platform::DriveFileSystemType(root.host(), 'Q'), "");
    const std::string mountPoint = root.path() + "/ram";
    fs::create_directories(mountPoint);
    // Declared after `root`, so it is destroyed first, while the folder under the mount point
    // still exists.
    kelvanor::test::ScratchMount ram(mountPoint, "size=1m");
    if (!ram.mounted()) {
        GTEST_SKIP() << ram.why();
    }
    // The drive is a link to the mount point, so the answer must come from where the link leads
    // and not from the file system that holds the link.
    root.LinkDrive('R', mountPoint);
    EXPECT_EQ(kelvanor::platform::DriveFileSystemType(root.host(), 'R'), "tmpfs");
}

// Where a drive holds a host folder: below its root, as the whole drive when
// the drive lies inside it, through links on either side, and nowhere when
// it lies elsewhere or the drive does not answer.
TEST(DrivePlacesOf, GivesTheDrivePathsUnderWhichADriveHoldsAFolder) {
    TempRoot root;
    const std::string home = root.path() + "/home/user";
    fs::create_directories(home + "/.cache/thumbnails");
    fs::create_directories(home + "/data/real-cache");
    fs::create_directories(root.path() + "/outside/cache");
    // A relative link whose target lies inside the home, unlike the next one, whose target lies
    // outside. The table expects two places for the first and one for the second.
    fs::create_directory_symlink("data/real-cache", home + "/cache-link");
    fs::create_directory_symlink(root.path() + "/outside/cache", home + "/cache-out");
    fs::create_directory_symlink("user", root.path() + "/home/user-link");
    root.LinkDrive('D', home);
    root.LinkDrive('E', root.path() + "/home/user-link"); // the same home through a link
    root.LinkDrive('K', home + "/.cache/thumbnails");
    root.LinkDrive('N', root.path() + "/nowhere");
    root.Drive('C');
    struct Case {
        char letter;
        std::string folder;
        std::vector<std::string> places;
    };
    using Places = std::vector<std::string>;
    // On D the folder cache-link is reached by its own name and by data\real-cache, so both are
    // listed, the link first. The target of cache-out lies outside the drive, which leaves the
    // link's path alone. K lies inside .cache, so all of K belongs to that folder and the place is
    // "K:\". Letters are raised to capitals, places end in a separator, folders need not exist,
    // and a relative folder gives no place.
    const Case cases[] = {
        {'D', home + "/.cache", Places{"D:\\.cache\\"}},
        {'D', home + "/.cache/", Places{"D:\\.cache\\"}},
        {'D', home + "/.local/share/Trash", Places{"D:\\.local\\share\\Trash\\"}}, // not there yet
        {'d', home + "/.cache", Places{"D:\\.cache\\"}},
        {'E', root.path() + "/home/user-link/.cache", Places{"E:\\.cache\\"}},
        {'E', home + "/.cache", Places{"E:\\.cache\\"}},
        {'D', home + "/cache-link", Places{"D:\\cache-link\\", "D:\\data\\real-cache\\"}},
        {'D', home + "/cache-out", Places{"D:\\cache-out\\"}},
        {'K', home + "/.cache", Places{"K:\\"}},
        {'K', home + "/.cache/thumbnails", Places{"K:\\"}},
        {'D', home, Places{"D:\\"}},
        {'D', root.path() + "/outside/cache", Places{}},
        {'C', home + "/.cache", Places{}},
        {'N', home + "/.cache", Places{}},
        {'D', "relative/.cache", Places{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.folder);
        EXPECT_EQ(kelvanor::platform::DrivePlacesOf(root.host(), c.letter, c.folder), c.places);
    }
}

TEST(SystemTrees, NamesTheTreesBelowAHostRootAndEachOfItsLibraries) {
    TempRoot root;
    const std::string host = root.path() + "/host";
    // "library-notes" is there because trees starting with "lib" are found by that prefix, and
    // "tmp" because it must not be listed.
    for (const char* folder : {"lib", "lib64", "libexec", "usr", "tmp", "library-notes"}) {
        fs::create_directories(host + "/" + folder);
    }
    std::vector<std::string> expected;
    // The trees up to "sbin" are named whether or not they exist; of these, this test creates just
    // "usr". The ones starting with "lib" are those found in the folder, in sorted order.
    for (const char* tree : {"usr", "etc", "boot", "opt", "var/lib", "var/cache", "snap", "bin",
                             "sbin", "lib", "lib64", "libexec", "library-notes"}) {
        expected.push_back(host + "/" + tree);
    }
    // The slash at the end of the root must not be doubled in the results. The same goes for the
    // root "/", which gives "/usr" and not "//usr".
    EXPECT_EQ(kelvanor::platform::SystemTrees(host + "/"), expected);
    const std::vector<std::string> real = kelvanor::platform::SystemTrees("/");
    EXPECT_EQ(real.front(), "/usr");
    EXPECT_TRUE(kelvanor::platform::SystemTrees("relative").empty());
}

namespace {

// Changes the working directory for the length of a test.
class ScopedWorkingDirectory {
public:
    // Remembers the directory at construction, so any number of changes is undone by a single
    // return.
    ScopedWorkingDirectory() : saved_(fs::current_path()) {}
    ~ScopedWorkingDirectory() { fs::current_path(saved_); }
    void Change(const std::string& directory) { fs::current_path(directory); }

private:
    fs::path saved_;
};

} // namespace

// A relative system root names a place from the working directory at start:
// the host takes it from there once, so it still leads to the same files after
// the program works in C:\KELVANOR, and the programs it starts, in their own
// directories, get the same root through the variable.
TEST(Host, ARelativeRootIsTakenFromTheWorkingDirectoryAtStart) {
    TempRoot root;
    root.Write("C:\\KELVANOR\\KELVANOR.INI", "[Config]\r\n");
    const std::string rootName = fs::path(root.path()).filename();
    const std::string outside = fs::path(root.path()).parent_path();
    struct Case {
        std::string workingDirectory;
        std::string value;
    };
    // Each pair leads to the same root folder. From drives/C/KELVANOR three steps up are needed:
    // to C, to drives, to the root.
    const Case cases[] = {
        {outside, rootName},
        {outside, "./" + rootName + "/"},
        {outside, ".//./" + rootName},
        {root.path(), "."},
        {root.path() + "/drives/C/KELVANOR", "../../.."},
    };
    // Declared after `root` and so destroyed before it: the process has left the temporary folder
    // by the time that is removed.
    ScopedWorkingDirectory cwd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workingDirectory + " : " + c.value);
        // Made anew for each case, because FromEnvironment itself rewrites KELVANOR_ROOT and that
        // value must not reach the next case.
        ScopedEnvironment env;
        env.Set("KELVANOR_ROOT", c.value.c_str());
        cwd.Change(c.workingDirectory);
        const Host host = Host::FromEnvironment();
        ASSERT_EQ(host.root().front(), '/') << host.root();
        // Compares the folders and not their spelling, since a path built from the working
        // directory may differ from root.path() where links are involved.
        EXPECT_TRUE(fs::equivalent(host.root(), root.path())) << host.root();
        // The variable now holds the absolute root, which is what started programs inherit.
        EXPECT_EQ(std::string(std::getenv("KELVANOR_ROOT")), host.root());

        // The program works in C:\KELVANOR; a program it starts in the
        // directory of its file.
        cwd.Change(root.HostPath("C:\\KELVANOR"));
        EXPECT_EQ(kelvanor::test::ReadHostFile(*host.HostPath("C:\\KELVANOR\\KELVANOR.INI")),
                  "[Config]\r\n");
        // The working directory has changed since the first call, so a relative value would now
        // lead elsewhere. The roots agree because the variable was rewritten.
        EXPECT_EQ(Host::FromEnvironment().root(), host.root());
    }

    // A relative home gives an absolute default root and autostart folder,
    // and leaves the variable unset.
    ScopedEnvironment env;
    // The variables are cleared so that the root and the autostart folder have to come from HOME.
    env.Set("KELVANOR_ROOT", nullptr);
    env.Set("XDG_DATA_HOME", nullptr);
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", "home/tester");
    cwd.Change(root.path());
    const Host host = Host::FromEnvironment();
    // The working directory is reported with its links resolved, so the expected paths must start
    // from the canonical form of the root.
    const std::string real = fs::canonical(root.path());
    EXPECT_EQ(host.root(), real + "/home/tester/.local/share/kelvanor");
    EXPECT_EQ(host.autostartDirectory(), real + "/home/tester/.config/autostart");
    // A root that came from a default is not written back; the variable is made absolute when it
    // was set to begin with.
    EXPECT_EQ(std::getenv("KELVANOR_ROOT"), nullptr);
}
