// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RunKey.h"

#include "platform/DesktopEntry.h"
#include "platform/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

// A value name becomes a file name: it must be one.
bool IsValidValueName(std::string_view name) {
    // A slash would lead out of the folder, and a NUL would cut the name short in c_str(). The
    // length 2 keeps the NUL in the set.
    return !name.empty() &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The suffix also makes ordinary file names of "." and "..": the latter becomes "...desktop".
std::string EntryFileName(std::string_view name) {
    return std::string(name) + ".desktop";
}

// Makes the folder and its missing parents.
int MakeFolders(const std::string& path) {
    // The search starts behind a leading slash: "/a/b" makes "/a" first, then, with no slash left,
    // the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked.
    // stat follows links: a link to a folder will do.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Does not create the folder, so deleting a value from a missing one gives ENOENT.
int OpenFolder(const Host& host, detail::UniqueFd& folder) {
    folder.Reset(::open(host.autostartDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() ? 0 : errno;
}

} // namespace

int OpenRunKey(const Host& host) {
    if (int error = MakeFolders(host.autostartDirectory())) {
        return error;
    }
    // Creating or removing an entry in a directory takes both write and search permission.
    return ::access(host.autostartDirectory().c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool RunValueExists(const Host& host, std::string_view name) {
    if (!IsValidValueName(name)) {
        return false;
    }
    struct stat st {};
    std::string path = host.autostartDirectory() + "/" + EntryFileName(name);
    // lstat looks at the entry itself, so a link counts even when its target is gone, while a
    // directory of that name does not. An entry that cannot be examined counts as absent.
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

int SetRunValue(const Host& host, std::string_view name, std::string_view programPath) {
    if (!IsValidValueName(name)) {
        return EINVAL;
    }
    auto program = host.HostPath(programPath);
    if (!program) {
        return EINVAL;
    }
    // Runs after both arguments were checked, so invalid input creates no folder, and before
    // OpenFolder, which needs the folder to exist.
    if (int error = OpenRunKey(host)) {
        return error;
    }
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        DesktopEntryString(name) +
                        "\n"
                        "Exec=" +
                        DesktopEntryExecArgument(*program) +
                        "\n"
                        "X-GNOME-Autostart-enabled=true\n";
    detail::UniqueFd folder;
    if (int error = OpenFolder(host, folder)) {
        return error;
    }
    return detail::ReplaceAtomicallyAt(folder.get(), EntryFileName(name), entry, 0644);
}

int DeleteRunValue(const Host& host, std::string_view name) {
    if (!IsValidValueName(name)) {
        return EINVAL;
    }
    detail::UniqueFd folder;
    if (int error = OpenFolder(host, folder)) {
        return error;
    }
    // Without AT_REMOVEDIR a directory is refused, and for a link the link goes, not its target.
    if (::unlinkat(folder.get(), EntryFileName(name).c_str(), 0) != 0) {
        return errno;
    }
    // Makes the removal last through a power loss. An error here comes after the entry has already
    // left the folder.
    return detail::SyncDirectoryAt(folder.get());
}

} // namespace kelvanor::platform
