// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Host operations of the installer: the user's folders, the mounted volumes,
// the drive table, copying programs into place and running a desktop tool.
// Unlike the rest of the platform these work on host paths, because the
// installer reads from the build tree and writes to the desktop's folders,
// both outside the system root. Errors are values: 0 for success, else errno.

namespace kelvanor::platform {

// The directory that holds the running executable (from /proc/self/exe);
// "" when it cannot be read.
std::string RunningProgramDirectory();

// The user's home directory: $HOME, else the password database's entry.
std::string HomeDirectory();

// The user's login name from the password database ("" when unknown).
std::string UserName();

// The volumes mounted for the desktop, taken from the text of a mountinfo
// table: mount points of the form /media/X, /media/USER/X or
// /run/media/USER/X (USER being `userName`; the host's root `hostRoot` in
// place of the first /), unescaped, sorted, each once.
std::vector<std::string> SelectMediaMounts(std::string_view mountInfo, std::string_view userName,
                                           std::string_view hostRoot = "/");

// SelectMediaMounts over /proc/self/mountinfo for the current user.
std::vector<std::string> MountedMediaVolumes(std::string_view hostRoot = "/");

// True when a host entry exists at the path (a link is not followed, so a
// dangling link exists).
bool HostEntryExists(const std::string& hostPath);

// True when the path leads (following links) to a directory.
bool HostIsDirectory(const std::string& hostPath);

// True when the path leads to a regular file that its owner may execute.
bool HostIsExecutableFile(const std::string& hostPath);

// Makes a directory with its missing parents (mode 0755); 0 when it exists.
int MakeHostDirectories(const std::string& hostPath);

// Names of the regular files of a directory (links followed), sorted; empty
// when the directory cannot be read.
std::vector<std::string> ListHostFiles(const std::string& hostDirectory);

// Copies a host file over `target` with the given permission bits: the bytes
// go to a temporary file beside the target, are flushed to disk and renamed
// over it, so a running program at `target` is replaced, never overwritten in
// place, and a failure leaves the target as it was.
int InstallHostFile(const std::string& source, const std::string& target, unsigned mode);

// Writes `bytes` over `target` the same way (temporary file and rename).
int WriteHostFileAtomically(const std::string& target, std::string_view bytes, unsigned mode);

// The whole host file as bytes; nothing when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& hostPath);

// The whole host file as bytes when it is a regular file: a link at its end
// is not followed, and a FIFO or a device is looked at, never opened. Nothing
// otherwise, or when it cannot be read.
std::optional<std::string> ReadHostRegularFile(const std::string& hostPath);

// The SHA-256 digest of a host file's bytes, as 64 lower-case hexadecimal
// digits, read as ReadHostRegularFile reads it; nothing when it is no regular
// file or cannot be read.
std::optional<std::string> HostFileSha256(const std::string& hostPath);

// The SHA-256 digest of what stands at a host path: of a regular file's
// bytes as HostFileSha256 reads them, of a symbolic link's target text (never
// followed; told from a file holding the same text). Nothing for anything
// else, or what cannot be read.
std::optional<std::string> HostEntrySha256(const std::string& hostPath);

// Makes `target` a symbolic link to `linkTarget`: the link is made beside it
// under a temporary name and renamed over it, so a file or link that stood
// there is replaced, never written through, and a failure leaves it as it was.
int LinkHostFile(const std::string& linkTarget, const std::string& target);

// Removes a host file (a link itself, never its target). 0 or an errno.
int RemoveHostFile(const std::string& hostPath);

// The target text of a symbolic link; nothing when the path is no link.
std::optional<std::string> HostLinkTarget(const std::string& hostPath);

// True when drive `letter` has an entry in the drive table (a directory, a
// link, also one that points nowhere).
bool DriveEntryExists(const Host& host, char letter);

// The target of the drive table's link for `letter`; nothing when the letter
// is missing or not a link.
std::optional<std::string> DriveLinkTarget(const Host& host, char letter);

// Makes drive `letter` a real directory (with the drive table and the system
// root when they are missing). 0 when it is already a directory.
int MakeDriveDirectory(const Host& host, char letter);

// Makes drive `letter` a symbolic link to a host directory. Fails with EEXIST
// when the letter is taken.
int LinkDriveTo(const Host& host, char letter, const std::string& hostTarget);

// What LetterVolumes made of one volume: its letter (0 when none was free,
// or `error` when its link could not be made), and whether the drive table
// linked it before.
struct LetteredVolume {
    std::string volume;
    char letter = 0;
    bool before = false;
    int error = 0;
};

// Gives every volume (a host directory) that no letter of the drive table
// links to yet the next free letter from `firstLetter` on, as a link. A
// letter whose volume is gone stays as it is: a drive that does not answer.
std::vector<LetteredVolume> LetterVolumes(const Host& host, const std::vector<std::string>& volumes,
                                          char firstLetter);

// Runs a program found through $PATH with these arguments, without a shell,
// and waits for it to end. Returns its exit status, or -1 when it could not be
// started (for instance because it is not installed).
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

} // namespace kelvanor::platform
