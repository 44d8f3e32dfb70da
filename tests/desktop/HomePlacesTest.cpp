// SPDX-License-Identifier: GPL-3.0-or-later
// The places of the desktop's table on a drive: a place is a folder of its
// own, never one of the home's own folders however a variable or a link
// leads there; the trashes at a drive's root by the freedesktop.org rules;
// the programs' folders and the user's directories.
#include "desktop/HomePlaces.h"
#include "desktop/TrashLayout.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;
using desktop::HomePlaces;
using desktop::Keyword;
using desktop::Place;
using Strings = std::vector<std::string>;

// The programs' own folders of the homes below a host root, and the user's
// directories as user-dirs.dirs names them.
TEST(UserPlaces, NameTheHomesProgramFoldersAndTheUsersDirectories) {
    TempRoot root;
    const std::string host = root.path() + "/host";
    for (const char* folder :
         {"home/ann/.config", "home/ann/.ssh", "home/ann/snap/firefox", "home/ann/Documents",
          "home/ann/.hidden-file-parent", "home/bob/.cache", "root/.gnupg", "srv/.data"}) {
        fs::create_directories(host + "/" + folder);
    }
    std::ofstream(host + "/home/ann/.bashrc") << "# not a folder\n";
    fs::create_directory_symlink(host + "/home/ann/Documents", host + "/home/ann/.docs-link");
    platform::UserPlaces places;
    places.hostRoot = host;
    places.home = host + "/home/ann";
    places.configHome = host + "/home/ann/.config";
    const Strings expected = {
        host + "/home/ann/.config",
        host + "/home/ann/.docs-link",
        host + "/home/ann/.hidden-file-parent",
        host + "/home/ann/.ssh",
        host + "/home/ann/snap",
        host + "/home/bob/.cache",
        host + "/root/.gnupg",
    };
    EXPECT_EQ(desktop::ProgramFolders(places), expected);

    EXPECT_EQ(desktop::UserDirectories(places).size(), 8u); // no user-dirs.dirs
    std::ofstream(host + "/home/ann/.config/user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n"
           "XDG_MUSIC_DIR=\"/srv/music\"\nXDG_VIDEOS_DIR=relative\n";
    EXPECT_EQ(desktop::UserDirectories(places), (Strings{host + "/home/ann/Papers", "/srv/music"}));
}

// A home with its configuration folder and no user-dirs.dirs yet.
struct AnnsHome {
    TempRoot root;
    std::string home = root.path() + "/home/ann";
    platform::UserPlaces places;
    std::string userDirs = home + "/.config/user-dirs.dirs";

    AnnsHome() {
        fs::create_directories(home + "/.config");
        places.home = home;
        places.configHome = home + "/.config";
    }
};

// A user-dirs.dirs that is no regular file of a bound size is not read: the
// scan neither waits on a FIFO, nor reads a device without end, nor a huge
// file; the defaults stand.
TEST(UserPlaces, AUserDirsThatIsNoSmallRegularFileGivesTheDefaults) {
    AnnsHome ann;
    const std::string& home = ann.home;
    const platform::UserPlaces& places = ann.places;
    const std::string& file = ann.userDirs;
    const Strings defaults = desktop::UserDirectories(places);
    ASSERT_EQ(defaults.size(), 8u);

    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(desktop::UserDirectories(places), defaults) << "a FIFO";
    fs::remove(file);
    fs::create_symlink("/dev/zero", file);
    EXPECT_EQ(desktop::UserDirectories(places), defaults) << "a link to /dev/zero";
    fs::remove(file);
    {
        std::ofstream big(file, std::ios::binary);
        big << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
        big.seekp(100 * 1024 * 1024);
        big << "\n";
    }
    EXPECT_EQ(desktop::UserDirectories(places), defaults) << "a file of 100 MB";
    fs::remove(file);
    // A settings file kept elsewhere and linked (as dotfile managers do) is read.
    std::ofstream(home + "/dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    fs::create_symlink(home + "/dirs", file);
    EXPECT_EQ(desktop::UserDirectories(places), (Strings{home + "/Papers"}));
}

// The documents folder, where a dialog proposes to save: the one
// user-dirs.dirs names, else ~/Documents, as the desktop's own dialogs have it.
TEST(UserPlaces, TheDocumentsFolderIsTheOneUserDirsNames) {
    AnnsHome ann;
    const std::string& home = ann.home;
    platform::UserPlaces& places = ann.places;
    const std::string& file = ann.userDirs;
    EXPECT_EQ(desktop::DocumentsDirectory(places), home + "/Documents") << "no user-dirs.dirs";
    const struct {
        const char* lines;
        std::string documents;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home + "/Papers"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/srv/papers/\"\n", "/srv/papers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=unquoted\n", home + "/Documents"},
        {"XDG_DIR=\"$HOME/X\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/Documents"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n", home + "/Documents"},
    };
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.lines;
        EXPECT_EQ(desktop::DocumentsDirectory(places), c.documents) << c.lines;
    }
    places.home.clear();
    fs::remove(file);
    EXPECT_EQ(desktop::DocumentsDirectory(places), "") << "no home";
}

// A user's home as drive D, with the places of that user.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = root_.path() + "/home/ann";
        outside_ = root_.path() + "/elsewhere";
        for (const std::string& folder :
             {home_ + "/Documents/site", home_ + "/projects/cache", home_ + "/.config",
              home_ + "/.cache", home_ + "/.local/share", outside_}) {
            fs::create_directories(folder);
        }
        root_.LinkDrive('D', home_);
        places_.home = home_;
        places_.cacheHome = home_ + "/.cache";
        places_.dataHome = home_ + "/.local/share";
        places_.configHome = home_ + "/.config";
        places_.hostRoot = root_.path() + "/host";
        places_.userId = static_cast<unsigned>(getuid());
        root_.SetUserPlaces(places_);
    }
    Place PlaceOf(Keyword keyword, const std::string& path) const {
        const HomePlaces places(root_.host(), "C:\\WINDOWS", 'D', false);
        std::string folded = path;
        for (char& c : folded) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return places.PlaceOf(keyword, path, folded);
    }
    void Link(const std::string& target, const std::string& below) const {
        fs::create_directories(fs::path(home_ + "/" + below).parent_path());
        fs::create_directory_symlink(target, home_ + "/" + below);
    }

    TempRoot root_;
    std::string home_;
    std::string outside_;
    platform::UserPlaces places_;
};

// Each place through a link into Documents is no place at all; through a
// link to a folder outside the home it is one.
TEST_F(Places, APlaceThroughALinkIntoTheUsersFoldersIsNone) {
    std::ofstream(home_ + "/Documents/site/Preferences") << "{}";
    std::ofstream(outside_ + "/Preferences") << "{}";
    struct Case {
        const char* what;
        Keyword keyword;
        std::string link;        // below the home, made a link
        std::string throughDocs; // a file the link would make a place, in Documents
    };
    const std::vector<Case> cases = {
        {"the home trash", Keyword::Recycled, ".local/share/Trash", "D:\\Documents\\report.odt"},
        {"Flatpak's folder", Keyword::Cache, ".var/app",
         "D:\\Documents\\projects\\cache\\data.csv"},
        {"the snaps' folder", Keyword::Cache, "snap", "D:\\Documents\\a\\b\\.cache\\x"},
    };
    fs::create_directories(home_ + "/Documents/projects/cache");
    fs::create_directories(home_ + "/Documents/a/b/.cache");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link(home_ + "/Documents", c.link);
        EXPECT_EQ(PlaceOf(c.keyword, c.throughDocs), Place::None);
        fs::remove(home_ + "/" + c.link);
        Link(outside_, c.link);
        // The folder outside the home is a place, seen through the link the
        // walk never enters: nothing of Documents is.
        EXPECT_EQ(PlaceOf(c.keyword, c.throughDocs), Place::None);
        fs::remove(home_ + "/" + c.link);
    }
    // The same through the home itself: ~/.var/app or ~/snap linked to the home.
    Link(home_, ".var/app");
    EXPECT_EQ(PlaceOf(Keyword::Cache, "D:\\projects\\cache\\data.csv"), Place::None);
    fs::remove(home_ + "/.var/app");
    fs::create_directories(home_ + "/.var/app/org.gimp.GIMP/cache");
    EXPECT_EQ(PlaceOf(Keyword::Cache, "D:\\.var\\app\\org.gimp.GIMP\\cache\\x"),
              Place::FlatpakCache);

    // A configuration folder in Documents (XDG_CONFIG_HOME=~/Documents):
    // a folder there beside a Preferences file is no profile cache.
    fs::create_directories(home_ + "/Documents/site/Cache");
    platform::UserPlaces places = places_;
    places.configHome = home_ + "/Documents";
    root_.SetUserPlaces(places);
    EXPECT_EQ(PlaceOf(Keyword::Cache, "D:\\Documents\\site\\Cache\\x"), Place::None);
    // The cache folder set to a folder in the user's music folder, as
    // user-dirs.dirs names it: none.
    std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/.media/music\"\n";
    fs::create_directories(home_ + "/.media/music/cache");
    places = places_;
    places.cacheHome = home_ + "/.media/music/cache";
    root_.SetUserPlaces(places);
    EXPECT_EQ(PlaceOf(Keyword::Cache, "D:\\.media\\music\\cache\\x"), Place::None);
    places.cacheHome = home_ + "/.media"; // holds the music folder
    root_.SetUserPlaces(places);
    EXPECT_EQ(PlaceOf(Keyword::Cache, "D:\\.media\\x"), Place::None);
    // A cache folder outside the home is one.
    places.cacheHome = outside_;
    root_.SetUserPlaces(places);
    root_.LinkDrive('E', outside_);
    const HomePlaces onE(root_.host(), "C:\\WINDOWS", 'E', false);
    EXPECT_EQ(onE.PlaceOf(Keyword::Cache, "E:\\x", "e:\\x"), Place::UserCache);
}

// The rule itself, folder by folder: the home, what holds it and the user's
// folders are no place; a program's folder of the home and a folder outside
// it are.
TEST_F(Places, AFolderOfItsOwnIsAProgramsFolderOrOutsideTheHome) {
    struct Case {
        std::string folder;
        bool ofItsOwn;
    };
    for (const Case& c : std::vector<Case>{
             {home_, false},
             {root_.path() + "/home", false},
             {"/", false},
             {home_ + "/Documents", false},
             {home_ + "/Documents/site", false},
             {home_ + "/projects/cache", false},
             {home_ + "/.cache", true},
             {home_ + "/.config/chromium", true},
             {home_ + "/snap", true},
             {outside_, true},
         }) {
        EXPECT_EQ(desktop::IsFolderOfItsOwn(places_, c.folder), c.ofItsOwn) << c.folder;
    }
}

// Chromium's and VS Code's cache folders beside a profile's Preferences or
// Local State.
TEST_F(Places, TheCacheFoldersOfProfiles) {
    fs::create_directories(home_ + "/.config/Code");
    std::ofstream(home_ + "/.config/Code/Preferences") << "{}";
    fs::create_directories(home_ + "/.config/discord");
    std::ofstream(home_ + "/.config/discord/Local State") << "{}";
    fs::create_directories(home_ + "/.config/other");
    struct Case {
        std::string path;
        Place place;
    };
    for (const Case& c : std::vector<Case>{
             {"D:\\.config\\Code\\CachedData\\1a2b\\chrome\\js\\index", Place::ElectronCache},
             {"D:\\.config\\Code\\CachedExtensionVSIXs\\ms-python.python-2024.1",
              Place::ElectronCache},
             {"D:\\.config\\Code\\CachedProfilesData\\__default__profile__\\x",
              Place::ElectronCache},
             {"D:\\.config\\Code\\Cache\\Cache_Data\\f_000001", Place::ProfileCache},
             {"D:\\.config\\discord\\DawnGraphiteCache\\data_0", Place::ProfileCache},
             {"D:\\.config\\discord\\DawnWebGPUCache\\data_0", Place::ProfileCache},
             {"D:\\.config\\discord\\GraphiteDawnCache\\data_0", Place::ProfileCache},
             {"D:\\.config\\discord\\Local Storage\\leveldb\\LOG", Place::None},
             {"D:\\.config\\other\\CachedData\\x", Place::None},
             {"D:\\.config\\Code\\User\\settings.json", Place::None},
         }) {
        EXPECT_EQ(PlaceOf(Keyword::Cache, c.path), c.place) << c.path;
    }
}

// The trashes at a drive's root: .Trash-<uid> only when the user owns it,
// .Trash/<uid> only the user's own in a .Trash that is a real folder with the
// sticky bit.
TEST_F(Places, TheTrashesAtTheRootFollowTheFreedesktopRules) {
    const std::string user = std::to_string(getuid());
    const std::string stick = root_.path() + "/stick";
    fs::create_directories(stick + "/.Trash/" + user);
    fs::create_directories(stick + "/.Trash-" + user);
    root_.LinkDrive('E', stick);
    auto trashes = [&] { return desktop::TrashFolders(root_.host(), 'E'); };
    EXPECT_EQ(trashes(), (Strings{"E:\\.Trash-" + user + "\\"})) << ".Trash without the sticky bit";
    ASSERT_EQ(chmod((stick + "/.Trash").c_str(), 01777), 0);
    EXPECT_EQ(trashes(), (Strings{"E:\\.Trash-" + user + "\\", "E:\\.Trash\\" + user + "\\"}));

    // A .Trash that is a link to a sticky folder is none.
    const std::string shared = root_.path() + "/shared";
    fs::rename(stick + "/.Trash", shared);
    fs::create_directory_symlink(shared, stick + "/.Trash");
    EXPECT_EQ(trashes(), (Strings{"E:\\.Trash-" + user + "\\"}));

    // A .Trash-<uid> of another owner, world-writable, is none; so is a
    // .Trash/<uid> that another user made in the shared sticky .Trash.
    if (getuid() == 0) {
        fs::remove(stick + "/.Trash");
        fs::rename(shared, stick + "/.Trash");
        ASSERT_EQ(chown((stick + "/.Trash/" + user).c_str(), 4321, 4321), 0);
        EXPECT_EQ(trashes(), (Strings{"E:\\.Trash-" + user + "\\"}));
        ASSERT_EQ(chown((stick + "/.Trash-" + user).c_str(), 4321, 4321), 0);
        ASSERT_EQ(chmod((stick + "/.Trash-" + user).c_str(), 0777), 0);
        EXPECT_EQ(trashes(), Strings{});
    }
}

// The home trash where the drive holds it, and none that leads to the home.
TEST_F(Places, AHomeTrashThatLeadsToTheHomeIsNone) {
    fs::create_directories(home_ + "/.local/share/Trash/files");
    EXPECT_EQ(desktop::TrashFolders(root_.host(), 'D'), (Strings{"D:\\.local\\share\\Trash\\"}));
    fs::remove_all(home_ + "/.local/share/Trash");
    fs::create_directory_symlink(home_, home_ + "/.local/share/Trash");
    EXPECT_EQ(desktop::TrashFolders(root_.host(), 'D'), Strings{});
    fs::remove(home_ + "/.local/share/Trash");
    fs::create_directory_symlink(home_ + "/Documents", home_ + "/.local/share/Trash");
    EXPECT_EQ(desktop::TrashFolders(root_.host(), 'D'), Strings{});
}

} // namespace
} // namespace kelvanor::test
