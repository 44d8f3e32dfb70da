// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The host's rules as one table: each place that a keyword names (a cache, a
// trash) and each protection that keeps a file out of every found list, one
// entry each, with the plain sentence a user reads. The matcher finds the
// places and applies the protections by these entries; the results window's
// tool tips, `kelvanor-scan --explain` and the help read their sentences
// here, so what is told can never drift from what is done. A new place or
// protection is one more line of its table.

namespace kelvanor::desktop {

// The keywords whose meaning is a place.
enum class Keyword : std::uint8_t { Cache, Recycled };

// The places, in the order the matcher looks for them.
enum class Place : std::uint8_t {
    None,
    BrowserCache,
    UserCache,
    FlatpakCache,
    SnapCache,
    ProfileCache,
    ElectronCache,
    RecycleBin,
    HomeTrash,
    DriveTrash,
};
inline constexpr std::size_t kPlaceCount = static_cast<std::size_t>(Place::DriveTrash) + 1;

// Where a place's root lies.
enum class Root : std::uint8_t {
    WindowsCache, // <windowsDir>\Temporary Internet Files, anywhere in a path
    CacheHome,    // $XDG_CACHE_HOME (~/.cache)
    HomeFolder,   // the folder `folder` below the home
    ConfigHome,   // $XDG_CONFIG_HOME (~/.config)
    DataHome,     // the folder `folder` below $XDG_DATA_HOME (~/.local/share)
    DriveRoot,    // the scanned drive's root
};

// What below the root is the place.
enum class Shape : std::uint8_t {
    Everything,    // every file below the root
    AnyThen,       // <any name>\<below>\... ("<application>\cache\")
    AnyAnyThen,    // <any name>\<any name>\<below>\... ("<name>\<revision>\.cache\")
    ProfileFolder, // a folder named one of `below` ("|" between the names)
                   // directly in a folder below the root that holds the
                   // program's Preferences or Local State
    FatRecycleBin, // RECYCLED\ at the root of a FAT volume
    UserTrashes,   // .Trash-<uid>\ owned by the user, .Trash\<uid>\ in a
                   // sticky .Trash that is no link
};

struct PlaceEntry {
    Place place;
    Keyword keyword;
    Root root;
    std::string_view folder; // below the root's folder, where the root names one
    Shape shape;
    std::string_view below;
    // What the results window says; "{place}" is the place as the scan found
    // it (~/.cache, D:\.Trash-1000).
    std::string_view sentence;
    // The place as the help names it.
    std::string_view usual;
};

// clang-format off
inline constexpr std::array<PlaceEntry, kPlaceCount - 1> kPlaces = {{
    {Place::BrowserCache, Keyword::Cache, Root::WindowsCache, "", Shape::Everything, "",
     "the browser's cache folder ({place})", "C:\\WINDOWS\\Temporary Internet Files"},
    {Place::UserCache, Keyword::Cache, Root::CacheHome, "", Shape::Everything, "",
     "the cache folder of your programs ({place})", "~/.cache"},
    {Place::FlatpakCache, Keyword::Cache, Root::HomeFolder, ".var/app", Shape::AnyThen, "cache",
     "the cache folder of a Flatpak application ({place})", "~/.var/app/<application>/cache"},
    {Place::SnapCache, Keyword::Cache, Root::HomeFolder, "snap", Shape::AnyAnyThen, ".cache",
     "the cache folder of a snap ({place})", "~/snap/<name>/<revision>/.cache"},
    {Place::ProfileCache, Keyword::Cache, Root::ConfigHome, "", Shape::ProfileFolder,
     "Cache|Code Cache|GPUCache|ShaderCache|GrShaderCache|DawnCache|DawnGraphiteCache|"
     "DawnWebGPUCache|GraphiteDawnCache",
     "a cache folder of a Chromium-based browser's or program's profile ({place})",
     "Cache, Code Cache, GPUCache, ShaderCache, GrShaderCache, DawnCache, DawnGraphiteCache, "
     "DawnWebGPUCache or GraphiteDawnCache beside the profile's Preferences or Local State, "
     "below ~/.config"},
    {Place::ElectronCache, Keyword::Cache, Root::ConfigHome, "", Shape::ProfileFolder,
     "CachedData|CachedExtensionVSIXs|CachedProfilesData",
     "a cache folder that VS Code keeps beside its profile ({place})",
     "CachedData, CachedExtensionVSIXs or CachedProfilesData beside VS Code's Preferences, "
     "below ~/.config"},
    {Place::RecycleBin, Keyword::Recycled, Root::DriveRoot, "", Shape::FatRecycleBin, "",
     "the recycle bin of this FAT drive ({place})", "X:\\RECYCLED"},
    {Place::HomeTrash, Keyword::Recycled, Root::DataHome, "Trash", Shape::Everything, "",
     "your Trash ({place})", "~/.local/share/Trash"},
    {Place::DriveTrash, Keyword::Recycled, Root::DriveRoot, "", Shape::UserTrashes, "",
     "your Trash on this drive ({place})",
     "X:\\.Trash-<your user id>, X:\\.Trash\\<your user id>"},
}};
// clang-format on

// What keeps a file out of every found list, whatever the filters say.
enum class Protection : std::uint8_t {
    None,
    InstallDirectory,
    SystemCacheFiles,
    ToolTrees,
    DesktopDatabases,
    SystemTrees,
    ProgramFolders,
    TrackedByGit,
    UnreadGitWorkTree,
    TrackedByMercurial,
    UnreadMercurialWorkingCopy,
    TrackedBySubversion,
    UnreadSubversionWorkingCopy,
    BazaarWorkingCopy,
    FossilCheckout,
    DarcsRepository,
    PijulRepository,
    JujutsuWorkingCopy,
    GitRepository,
    SubversionRepository,
    MercurialRepository,
    EmptyPlaceholder,
    EmptyLockFile,
};
inline constexpr std::size_t kProtectionCount =
    static_cast<std::size_t>(Protection::EmptyLockFile) + 1;

struct ProtectionEntry {
    Protection protection;
    std::string_view blocks;   // what it keeps, as a heading
    std::string_view kept;     // why one file was kept, as --explain tells it
    std::string_view sentence; // why, in a sentence, as the help tells it
};

// clang-format off
inline constexpr std::array<ProtectionEntry, kProtectionCount - 1> kProtections = {{
    {Protection::InstallDirectory, "The program's own files", "the program's own files",
     "C:\\KELVANOR, with its work files and the Safe Area, is never offered; neither is the "
     "system root seen through another drive."},
    {Protection::SystemCacheFiles, "The system's cache files", "a cache file the system needs",
     "CACHEVU.DLL, FRMCACHE.DAT, ttfcache and ShellIconCache are needed by the system."},
    {Protection::ToolTrees, "The trees of version control and package managers",
     "in a folder that version control or a package manager owns",
     "Nothing in a .git, .hg, .svn, node_modules, site-packages or dist-packages folder: the "
     "tool owns it, and deleting a file there breaks the repository or the environment."},
    {Protection::DesktopDatabases, "The desktop's databases", "a database of the desktop",
     "share/mime, mimeinfo.cache and icon-theme.cache are written again only when a package "
     "is installed."},
    {Protection::SystemTrees, "The system's own trees", "in a tree of the system",
     "Nothing below /usr, /etc, /boot, /opt, /var/lib, /var/cache, /snap, /bin, /sbin or "
     "/lib* of the host (also seen through a bind mount): the package manager owns them. "
     "/tmp, /var/tmp, /var/log and the homes stay open to the filters."},
    {Protection::ProgramFolders, "Programs' own folders", "in a program's own folder",
     "A folder whose name begins with \".\" directly in a home (~/.config, ~/.ssh, "
     "~/.gnupg, ~/.mozilla, ...) and ~/snap hold programs' settings, keys, profiles and "
     "their locks: only the caches and the trashes named above are offered there."},
    {Protection::TrackedByGit, "Files git tracks", "tracked by git",
     "A file listed in the index of the git work tree that holds it (linked work trees, "
     "submodules and core.worktree too; names compared without regard to case where git or "
     "the file system ignores it) is your work, whatever its name; untracked and ignored files "
     "stay open to the filters."},
    {Protection::UnreadGitWorkTree, "Git work trees whose index cannot be read",
     "in a git work tree whose index cannot be read",
     "Where the .git file, the repository it names or the index cannot be read whole (a "
     "moved repository, a wrong checksum, a version this program does not know), every file "
     "of the work tree is kept."},
    {Protection::TrackedByMercurial, "Files Mercurial tracks", "tracked by Mercurial",
     "A file that the dirstate of the Mercurial working copy that holds it lists is your "
     "work; untracked and ignored files stay open to the filters."},
    {Protection::UnreadMercurialWorkingCopy, "Mercurial working copies whose state cannot be read",
     "in a Mercurial working copy whose state cannot be read",
     "Where the dirstate cannot be read whole, every file of the working copy is kept."},
    {Protection::TrackedBySubversion, "Files Subversion tracks", "tracked by Subversion",
     "A file that the wc.db of the Subversion working copy that holds it names is your "
     "work; unversioned and ignored files stay open to the filters."},
    {Protection::UnreadSubversionWorkingCopy,
     "Subversion working copies whose state cannot be read",
     "in a Subversion working copy whose state cannot be read",
     "Where the working copy keeps no wc.db that can be read (an old or a newer format), "
     "every file of the working copy is kept."},
    {Protection::BazaarWorkingCopy, "Bazaar working copies", "in a Bazaar working copy",
     "Every file of a folder that holds .bzr, and of the folders below it."},
    {Protection::FossilCheckout, "Fossil checkouts", "in a Fossil checkout",
     "Every file of a folder that holds .fslckout or _FOSSIL_, and of the folders below it."},
    {Protection::DarcsRepository, "Darcs repositories", "in a Darcs repository",
     "Every file of a folder that holds _darcs, and of the folders below it."},
    {Protection::PijulRepository, "Pijul repositories", "in a Pijul repository",
     "Every file of a folder that holds .pijul, and of the folders below it."},
    {Protection::JujutsuWorkingCopy, "Jujutsu working copies", "in a Jujutsu working copy",
     "Every file of a folder that holds .jj, and of the folders below it."},
    {Protection::GitRepository, "Git repositories", "a file of a git repository",
     "A bare git repository (a folder holding HEAD, objects and refs) is git's own, wherever "
     "it lies: every file of it is kept."},
    {Protection::SubversionRepository, "Subversion repositories", "a file of a Subversion repository",
     "A Subversion repository (a folder holding format, db, hooks and conf) is Subversion's "
     "own: its hook templates and its empty lock files (db/write-lock) too."},
    {Protection::MercurialRepository, "Mercurial stores", "a file of a Mercurial store",
     "A folder holding a Mercurial store (requires and store) is Mercurial's own."},
    {Protection::EmptyPlaceholder, "Empty placeholders", "an empty placeholder",
     "\"empty\" never offers an empty file whose name begins with \".\" (.keep, .gitkeep), nor "
     "one in Desktop, Documents, Downloads, Music, Pictures, Public, Templates or Videos: "
     "there an empty file is one you made."},
    {Protection::EmptyLockFile, "Empty lock files", "an empty lock file",
     "\"empty\" never offers an empty file whose name holds \"lock\" (LOCK, write-lock, "
     "s-abc.lock): a lock is empty while it works."},
}};
// clang-format on

// The entry of a place or a protection (None: the first entry).
const PlaceEntry& EntryOf(Place place);
const ProtectionEntry& EntryOf(Protection protection);

} // namespace kelvanor::desktop
