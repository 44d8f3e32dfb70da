// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountInfo.h"

#include <string>
#include <sys/sysmacros.h>
#include <vector>

namespace kelvanor::platform {

namespace {

// Drive kinds by file system type, in the order they are tried.
struct KindOfType {
    std::string_view fsType;
    DriveKind kind;
};
// clang-format off
constexpr DriveKind kCdRom = DriveKind::CdRom;
constexpr DriveKind kRemote = DriveKind::Remote;
constexpr DriveKind kRamDisk = DriveKind::RamDisk;
// Types are compared whole, so a FUSE variant needs a row of its own: "sshfs" does not match
// "fuse.sshfs". A type without a row falls through to the later tests in DriveKindOfMount.
constexpr KindOfType kKindOfFsType[] = {
    // CD-ROM
    {"iso9660", kCdRom}, {"udf", kCdRom},
    // remote
    {"nfs", kRemote}, {"nfs4", kRemote}, {"cifs", kRemote}, {"smb3", kRemote}, {"smbfs", kRemote},
    {"sshfs", kRemote}, {"fuse.sshfs", kRemote}, {"9p", kRemote}, {"afs", kRemote},
    {"ceph", kRemote}, {"glusterfs", kRemote}, {"fuse.glusterfs", kRemote},
    {"fuse.rclone", kRemote}, {"davfs", kRemote},
    // RAM disk
    {"tmpfs", kRamDisk}, {"ramfs", kRamDisk},
};
// clang-format on

std::vector<std::string_view> SplitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        // Trailing blanks leave the inner loop with nothing consumed; without this test they would
        // add an empty field.
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext4 /dev/sda1 rw":
// device and root are the third and fourth fields, the mount point the
// fifth; type and source follow the "-".
std::optional<MountEntry> ParseLine(std::string_view line) {
    std::vector<std::string_view> fields = SplitBlanks(line);
    // Six fixed fields come first and then the "-", so anything shorter cannot be a whole entry.
    if (fields.size() < 7) {
        return std::nullopt;
    }
    // Between the sixth field and the "-" stand zero or more optional fields, so the separator has
    // to be searched for. In the sample line above "master:1" is index 6 and "-" is index 7, which
    // puts the type at 8 and the source at 9.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    if (separator + 2 >= fields.size()) {
        return std::nullopt;
    }
    // Unescaping comes after the split: a blank inside a mount point is written "\040" in the
    // table, and undoing it earlier would cut the field in two.
    return MountEntry{UnescapeMountField(fields[4]), UnescapeMountField(fields[separator + 1]),
                      UnescapeMountField(fields[separator + 2]), std::string(fields[2]),
                      UnescapeMountField(fields[3])};
}

// True for the mount point itself as well as for paths under it. The character after the prefix
// must be a slash, so "/mnt/ab" is not below "/mnt/a". "/" is handled apart because its own slash
// is already part of the prefix.
bool IsBelow(std::string_view path, std::string_view mountPoint) {
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.starts_with(mountPoint) &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string UnescapeMountField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound ensures that three characters follow the backslash; a cut-off escape at the
        // end is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view digits = field.substr(i + 1, 3);
            // A first digit of at most 3 keeps the value within one byte: "\377" is 3*64 + 7*8 + 7
            // = 255, and "\040" is 4*8 = 32, a blank.
            if (digits[0] >= '0' && digits[0] <= '3' && digits[1] >= '0' && digits[1] <= '7' &&
                digits[2] >= '0' && digits[2] <= '7') {
                text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                          (digits[2] - '0'));
                // With the loop's own step this passes all four characters, so a backslash that
                // came out of "\134" is not read as the start of another escape.
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

std::string UnescapeLabel(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int high = HexValue(name[i + 2]);
            int low = HexValue(name[i + 3]);
            // HexValue gives -1 for anything but a hex digit, and then the backslash is kept
            // literally. Each escape yields one byte, so a multi-byte character is put together
            // from several in a row.
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        text += name[i];
    }
    return text;
}

std::optional<MountEntry> FindMount(std::string_view mountInfo, std::string_view realDirectory) {
    std::optional<MountEntry> best;
    while (!mountInfo.empty()) {
        std::size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        // The text is advanced before the line is judged, so the `continue` below cannot stall the
        // loop. A last line without a newline consumes the rest.
        mountInfo.remove_prefix(end == std::string_view::npos ? mountInfo.size() : end + 1);
        auto entry = ParseLine(line);
        if (!entry || !IsBelow(realDirectory, entry->mountPoint)) {
            continue;
        }
        // Every candidate is a prefix of the same directory, so equal length means the same mount
        // point, and `>=` lets the later line win.
        if (!best || entry->mountPoint.size() >= best->mountPoint.size()) {
            best = std::move(entry);
        }
    }
    return best;
}

std::vector<std::string> MountPointsBelow(std::string_view mountInfo,
                                          std::string_view realDirectory) {
    std::vector<std::string> below;
    while (!mountInfo.empty()) {
        std::size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo.remove_prefix(end == std::string_view::npos ? mountInfo.size() : end + 1);
        auto entry = ParseLine(line);
        // The length test drops the mount on the directory itself, which IsBelow would accept.
        if (!entry || entry->mountPoint.size() <= realDirectory.size() ||
            !IsBelow(entry->mountPoint, realDirectory)) {
            continue;
        }
        // Skips the directory and its slash: for "/mnt/c" that is 7 characters, turning
        // "/mnt/c/media/stick" into "media/stick". "/" has no further slash to skip.
        const std::size_t skip = realDirectory == "/" ? 1 : realDirectory.size() + 1;
        below.push_back(entry->mountPoint.substr(skip));
    }
    return below;
}

bool KeepsInodeNumbers(std::string_view mountInfo, std::uint64_t device) {
    // Built in the "major:minor" form of the table's third field so that the two compare as text.
    const std::string number = std::to_string(major(static_cast<dev_t>(device))) + ":" +
                               std::to_string(minor(static_cast<dev_t>(device)));
    while (!mountInfo.empty()) {
        const std::size_t end = mountInfo.find('\n');
        const std::string_view line = mountInfo.substr(0, end);
        mountInfo.remove_prefix(end == std::string_view::npos ? mountInfo.size() : end + 1);
        const auto entry = ParseLine(line);
        if (entry && entry->device == number &&
            (entry->fsType == "fuse" || entry->fsType == "fuseblk" ||
             entry->fsType.starts_with("fuse."))) {
            return false;
        }
    }
    return true;
}

DriveKind DriveKindOfMount(const MountEntry& mount,
                           const std::function<bool(std::string_view device)>& isRemovableDevice) {
    // Tested before the table, so an optical drive counts as CD-ROM whatever file system its disc
    // carries.
    if (mount.source.starts_with("/dev/sr")) {
        return DriveKind::CdRom;
    }
    for (const KindOfType& row : kKindOfFsType) {
        if (row.fsType == mount.fsType) {
            return row.kind;
        }
    }
    // The callback may be empty, and then nothing is reported as removable. Sources outside /dev/
    // are never passed to it.
    if (mount.source.starts_with("/dev/") && isRemovableDevice && isRemovableDevice(mount.source)) {
        return DriveKind::Removable;
    }
    return DriveKind::Fixed;
}

} // namespace kelvanor::platform
