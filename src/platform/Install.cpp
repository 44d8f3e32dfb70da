// SPDX-License-Identifier: GPL-3.0-or-later
#include "Install.h"
#include "OpenInPlace.h"
#include "Posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

// Does the installer's work on host paths: picks mounted media volumes, gives them drive letters,
// puts files in place, hashes them and runs a tool. InstallHostFile and WriteHostFileAtomically
// share one route: CreateTemporaryBeside makes a file next to the target, the bytes go into it,
// and FinishTemporary gives it its mode and renames it. LinkHostFile borrows only the fresh name
// and does its own rename. SelectMediaMounts turns mountinfo text into volume paths, and
// LetterVolumes records such paths as symbolic links in the drive table. Nothing is remembered
// between calls, so an answer holds only for the file system as it stood at that moment.
extern char** environ;

namespace kelvanor::platform {

namespace {

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", "a" gives ".", and "/a/b/" gives
// "/a/b". The results "/" and "." are their own parents, which MakeHostDirectories relies on to
// stop climbing.
std::string ParentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The letter goes into the path as given, with no change of case, so 'C' and 'c' name different
// entries on a case-sensitive file system.
std::string DriveEntryPath(const Host& host, char letter) {
    return host.DrivesDirectory() + "/" + letter;
}

// mountinfo writes blanks, tabs, newlines and backslashes in a mount point as
// three-digit octal escapes (\040).
std::string UnescapeMountPoint(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash, each from 0 to 7. Anything
        // shorter or with another digit is kept as plain text, backslash included.
        bool escape = field[i] == '\\' && i + 3 < field.size();
        for (std::size_t k = 1; escape && k <= 3; ++k) {
            escape = field[i + k] >= '0' && field[i + k] <= '7';
        }
        if (escape) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank, so "/media/My\040Disk" becomes
            // "/media/My Disk".
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            // Three digits are skipped here and the backslash by the loop's own step.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Splits a path below `prefix` ("/media/") into its components; nothing when
// the path is not below it or holds an empty component.
std::optional<std::vector<std::string_view>> ComponentsBelow(std::string_view path,
                                                             std::string_view prefix) {
    // A path equal to the prefix is refused too, so a returned list holds at least one component.
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    // The parts are views into the caller's path and must not outlive it.
    std::vector<std::string_view> parts;
    std::string_view rest = path.substr(prefix.size());
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part.empty()) {
            return std::nullopt;
        }
        parts.push_back(part);
        // A single slash at the end leaves an empty rest and ends the loop, so "/media/usb/" still
        // gives one part, while "/media/a//b" meets an empty part and is refused.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return parts;
}

bool IsMediaMount(std::string_view mountPoint, std::string_view userName,
                  std::string_view hostRoot) {
    // The root is brought to end in one slash, so "" and "/" both give "/media/", and "/host"
    // gives "/host/media/".
    std::string root(hostRoot);
    if (root.empty() || root.back() != '/') {
        root += '/';
    }
    if (auto parts = ComponentsBelow(mountPoint, root + "media/")) {
        // One component is accepted whatever its name. With two, the first must be the user's
        // name, so for user "ann" the path "/media/ann/usb" passes and "/media/bob/usb" does not.
        if (parts->size() == 1) {
            return true;
        }
        return parts->size() == 2 && !userName.empty() && (*parts)[0] == userName;
    }
    // One component is not enough here: "/run/media/ann" is the folder that holds the user's
    // volumes, not a volume.
    if (auto parts = ComponentsBelow(mountPoint, root + "run/media/")) {
        return parts->size() == 2 && !userName.empty() && (*parts)[0] == userName;
    }
    return false;
}

// Creates a fresh temporary file beside `target`, in the program's own
// temporary form, so one left by a killed run is removed by a later one;
// returns its descriptor and name, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryName) {
    const std::size_t slash = target.rfind('/');
    // The directory keeps its closing slash, so the new name can be appended directly. It must be
    // the target's own directory because rename cannot move a file to another file system.
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string_view leaf = slash == std::string::npos
                                      ? std::string_view(target)
                                      : std::string_view(target).substr(slash + 1);
    detail::UniqueFd dirFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        return -1;
    }
    std::string name;
    // The file starts with mode 0600, so other users cannot open it while it is being filled;
    // FinishTemporary sets the final mode. A failure comes back as a negated errno and is turned
    // into this function's own form.
    const int fd = detail::CreateTemporaryAt(dirFd.get(), leaf, 0600, name);
    if (fd < 0) {
        errno = -fd;
        return -1;
    }
    temporaryName = (slash == std::string::npos ? std::string() : directory) + name;
    return fd;
}

// Flushes, sets the mode, closes and renames the temporary file over the
// target; removes it on any failure.
int FinishTemporary(int fd, const std::string& temporaryName, const std::string& target,
                    unsigned mode, int error) {
    // Takes over the descriptor and the temporary name. An error from the caller's writing is
    // passed in, makes the later steps skip themselves and is returned unchanged, so callers need
    // no clean-up of their own. fchmod sets the exact bits, without the umask.
    if (error == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        error = errno;
    }
    // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file whose contents were never stored.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // Closing happens on failure too, or the descriptor would leak. Its own error counts only when
    // nothing failed earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporaryName.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporaryName.c_str());
    }
    return error;
}

// SHA-256 (FIPS 180-4), fed a piece at a time.
class Sha256 {
public:
    void Add(const unsigned char* data, std::size_t size) {
        // Counts all bytes fed in, across calls; Finish needs the total for the padding.
        length_ += size;
        while (size > 0) {
            // Takes only what still fits the block. With 60 bytes waiting and 10 given, 4 complete
            // the block, it is compressed, and the other 6 start the next one.
            const std::size_t take = std::min(size, block_.size() - filled_);
            std::copy(data, data + take, block_.begin() + static_cast<std::ptrdiff_t>(filled_));
            filled_ += take;
            data += take;
            size -= take;
            if (filled_ == block_.size()) {
                Compress();
                filled_ = 0;
            }
        }
    }

    // The digest as lower-case hexadecimal digits; the object is spent.
    std::string Finish() {
        // Must be taken before the padding, because Add counts the padding bytes into length_ as
        // well.
        const std::uint64_t bits = length_ * 8;
        const unsigned char one = 0x80;
        Add(&one, 1);
        const unsigned char zero = 0;
        // Pads up to the last 8 bytes of a block. After 3 message bytes and the 0x80 mark, 52
        // zeros follow. After 60 bytes and the mark, 3 zeros complete that block and 56 more go
        // into another one.
        while (filled_ != 56) {
            Add(&zero, 1);
        }
        unsigned char size[8];
        for (int i = 0; i < 8; ++i) {
            // The length is stored with its highest byte first: 3 bytes are 24 bits, so seven zero
            // bytes and then 0x18. These 8 bytes fill the block exactly and set off the last
            // Compress.
            size[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        }
        Add(size, sizeof size);
        std::string hex;
        constexpr char kDigits[] = "0123456789abcdef";
        for (std::uint32_t word : state_) {
            // Goes from the top four bits down and keeps leading zeros, so each word gives eight
            // digits and the digest 64.
            for (int shift = 28; shift >= 0; shift -= 4) {
                hex += kDigits[(word >> shift) & 0xf];
            }
        }
        return hex;
    }

private:
    // Rotates right; n must lie between 1 and 31, since a shift by 32 is undefined for this type.
    // Rotate(1, 7) is 1 << 25, or 0x02000000.
    static std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    // Mixes one full block into state_. Add calls it only when filled_ has reached 64; it reads
    // the whole block and leaves resetting filled_ to Add.
    void Compress() {
        static constexpr std::uint32_t kRound[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2,
        };
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Words are read highest byte first, whatever the machine's own order: "abc" followed
            // by 0x80 gives 0x61626380. The casts come before the shifts because a byte would
            // otherwise become a signed int, which the shift by 24 can overflow.
            w[i] = static_cast<std::uint32_t>(block_[4 * i]) << 24 |
                   static_cast<std::uint32_t>(block_[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(block_[4 * i + 2]) << 8 |
                   static_cast<std::uint32_t>(block_[4 * i + 3]);
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 =
                Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
            const std::uint32_t s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The result is added to the old state rather than replacing it, which chains each block
        // to the ones before it. Overflow wraps modulo 2^32, as the algorithm requires.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> block_{};
    // Bytes waiting in block_; below 64 whenever Add returns.
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

// Reads a host file that is a regular file, passing its bytes on a piece at
// a time. The directories on the way may be links; the file itself is looked
// at before it is opened. Returns 0 or an errno.
template <typename Take> int ReadRegularHostFile(const std::string& hostPath, Take&& take) {
    std::string directory;
    std::string leaf;
    detail::SplitHostPath(hostPath, directory, leaf);
    if (leaf.empty()) {
        return EINVAL;
    }
    detail::UniqueFd dirFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        return errno;
    }
    detail::UniqueFd file;
    struct stat st {};
    if (int error = detail::OpenRegularFileAt(dirFd.get(), leaf.c_str(), O_RDONLY, file, st)) {
        return error;
    }
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        // Pieces hold from 1 to 65536 bytes. A later read can still fail after some were handed
        // over, so callers must throw away what they gathered when the result is not 0.
        take(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

std::string RunningProgramDirectory() {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target short without an error and adds no terminator. A result that
    // fills the whole buffer may therefore be cut, and is treated as unreadable.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    return ParentOf(buffer);
}

std::string HomeDirectory() {
    // An empty or relative HOME is passed over, since a relative one would depend on the current
    // directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::string UserName() {
    // The entry belongs to the C library and a later lookup may overwrite it, so the name is
    // copied into the returned string.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
        return entry->pw_name;
    }
    return {};
}

std::vector<std::string> SelectMediaMounts(std::string_view mountInfo, std::string_view userName,
                                           std::string_view hostRoot) {
    std::vector<std::string> mounts;
    while (!mountInfo.empty()) {
        std::size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // Fields: mount id, parent id, major:minor, root, mount point, ...
        std::string_view field;
        // Walks to the fifth field, the mount point, and blanks the earlier ones. A line that ends
        // sooner thus leaves the field empty and is skipped, rather than having its last field
        // taken for a path.
        for (int index = 0; index < 5 && !line.empty(); ++index) {
            std::size_t blank = line.find(' ');
            field = line.substr(0, blank);
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
            if (index < 4) {
                field = {};
            }
        }
        if (field.empty()) {
            continue;
        }
        // Unescaping has to come after the split at blanks, or a mount point with a blank in its
        // name would be cut in two.
        std::string mountPoint = UnescapeMountPoint(field);
        if (IsMediaMount(mountPoint, userName, hostRoot)) {
            mounts.push_back(std::move(mountPoint));
        }
    }
    // unique drops only neighbouring duplicates, so the sort must come first. A place mounted over
    // twice appears twice in the table and once in the result.
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    return mounts;
}

std::vector<std::string> MountedMediaVolumes(std::string_view hostRoot) {
    std::optional<std::string> table = ReadHostFile("/proc/self/mountinfo");
    // A table that cannot be read gives the same empty list as a table without media volumes. With
    // no user name, only the /media/X form can match.
    return table ? SelectMediaMounts(*table, UserName(), hostRoot) : std::vector<std::string>{};
}

bool HostEntryExists(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) == 0;
}

bool HostIsDirectory(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostIsExecutableFile(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IXUSR) != 0;
}

int MakeHostDirectories(const std::string& hostPath) {
    if (hostPath.empty()) {
        return ENOENT;
    }
    if (HostIsDirectory(hostPath)) {
        return 0;
    }
    std::string parent = ParentOf(hostPath);
    // Recursion makes the parents from the top down. The first test ends it at "/" or ".", whose
    // parent is the path itself.
    if (parent != hostPath && !HostIsDirectory(parent)) {
        if (int error = MakeHostDirectories(parent); error != 0) {
            return error;
        }
    }
    if (::mkdir(hostPath.c_str(), 0755) != 0) {
        int error = errno;
        // EEXIST counts as success when a directory stands there now, for example one made
        // meanwhile by another process. It also covers a closing slash: for "/a/b/" the recursion
        // has already made "/a/b". A file or dangling link in the way still gives EEXIST.
        return error == EEXIST && HostIsDirectory(hostPath) ? 0 : error;
    }
    return 0;
}

std::vector<std::string> ListHostFiles(const std::string& hostDirectory) {
    std::vector<std::string> names;
    detail::ForEachHostName(hostDirectory, [&names](int dirFd, const char* name, unsigned char) {
        struct stat info {};
        // Flags of 0 make fstatat follow links, so a link to a regular file is listed under the
        // link's own name, and a dangling link is left out.
        if (::fstatat(dirFd, name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
            names.emplace_back(name);
        }
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

int InstallHostFile(const std::string& source, const std::string& target, unsigned mode) {
    // The source is opened first, so a missing one returns before anything is created beside the
    // target.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    std::string temporaryName;
    int out = CreateTemporaryBeside(target, temporaryName);
    if (out < 0) {
        // Saved before close, which may change errno.
        int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        if ((error = detail::WriteAll(out, buffer, static_cast<std::size_t>(got))) != 0) {
            break;
        }
    }
    ::close(in);
    // Reached after a failed copy too: FinishTemporary then closes and removes the partial file
    // and hands the error back.
    return FinishTemporary(out, temporaryName, target, mode, error);
}

int WriteHostFileAtomically(const std::string& target, std::string_view bytes, unsigned mode) {
    std::string temporaryName;
    int out = CreateTemporaryBeside(target, temporaryName);
    if (out < 0) {
        return errno;
    }
    int error = detail::WriteAll(out, bytes.data(), bytes.size());
    return FinishTemporary(out, temporaryName, target, mode, error);
}

std::optional<std::string> ReadHostFile(const std::string& hostPath) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 14];
    // Reads until the end instead of asking for the size first, because files under /proc, such as
    // the mountinfo table read above, report a size of 0.
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> ReadHostRegularFile(const std::string& hostPath) {
    std::string bytes;
    if (ReadRegularHostFile(hostPath, [&](const unsigned char* data, std::size_t size) {
            bytes.append(reinterpret_cast<const char*>(data), size);
        }) != 0) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> HostFileSha256(const std::string& hostPath) {
    Sha256 digest;
    if (ReadRegularHostFile(hostPath, [&](const unsigned char* data, std::size_t size) {
            digest.Add(data, size);
        }) != 0) {
        return std::nullopt;
    }
    return digest.Finish();
}

std::optional<std::string> HostEntrySha256(const std::string& hostPath) {
    if (const std::optional<std::string> target = HostLinkTarget(hostPath)) {
        Sha256 digest;
        constexpr std::string_view kLinkMark = "symbolic link to ";
        // The mark goes in before the target text, so a link to "/a" and a file containing just
        // "/a" get different digests.
        digest.Add(reinterpret_cast<const unsigned char*>(kLinkMark.data()), kLinkMark.size());
        digest.Add(reinterpret_cast<const unsigned char*>(target->data()), target->size());
        return digest.Finish();
    }
    return HostFileSha256(hostPath);
}

int LinkHostFile(const std::string& linkTarget, const std::string& target) {
    // The temporary file only reserves a fresh name beside the target; the
    // link takes its place there and is renamed over the target, so what
    // stood there (a file, a link) is replaced and never written through.
    std::string temporaryName;
    const int fd = CreateTemporaryBeside(target, temporaryName);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    ::unlink(temporaryName.c_str());
    // symlink never replaces an existing name, which is why the reserved file had to be removed
    // first.
    if (::symlink(linkTarget.c_str(), temporaryName.c_str()) != 0) {
        return errno;
    }
    // rename acts on the link itself and does not follow it, so the place it points to is
    // untouched.
    if (::rename(temporaryName.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.c_str());
        return error;
    }
    return 0;
}

int RemoveHostFile(const std::string& hostPath) {
    return ::unlink(hostPath.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> HostLinkTarget(const std::string& hostPath) {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink(hostPath.c_str(), buffer.data(), buffer.size());
    // readlink fails on anything that is not a link, which gives nothing here. So does a target of
    // 4096 bytes or more, since it might have been cut short.
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

bool DriveEntryExists(const Host& host, char letter) {
    return HostEntryExists(DriveEntryPath(host, letter));
}

std::optional<std::string> DriveLinkTarget(const Host& host, char letter) {
    return HostLinkTarget(DriveEntryPath(host, letter));
}

int MakeDriveDirectory(const Host& host, char letter) {
    return MakeHostDirectories(DriveEntryPath(host, letter));
}

int LinkDriveTo(const Host& host, char letter, const std::string& hostTarget) {
    if (int error = MakeHostDirectories(host.DrivesDirectory()); error != 0) {
        return error;
    }
    // The target is stored as text and need not exist. A relative one would be resolved from the
    // drives directory, not from the current directory.
    if (::symlink(hostTarget.c_str(), DriveEntryPath(host, letter).c_str()) != 0) {
        return errno;
    }
    return 0;
}

std::vector<LetteredVolume> LetterVolumes(const Host& host, const std::vector<std::string>& volumes,
                                          char firstLetter) {
    std::vector<LetteredVolume> lettered;
    for (const std::string& volume : volumes) {
        // The reference is used only within this pass, because the next emplace_back may move the
        // elements.
        LetteredVolume& done = lettered.emplace_back();
        done.volume = volume;
        // Looks through all letters, also those before firstLetter, so a volume linked earlier
        // keeps its letter. The match is by exact text. As links made in this call are already on
        // disk, a volume listed twice gets the same letter again, with `before` set.
        for (char letter = 'A'; letter <= 'Z' && done.letter == 0; ++letter) {
            if (DriveLinkTarget(host, letter) == volume) {
                done.letter = letter;
                done.before = true;
            }
        }
        // The next free letter; one that another program took meanwhile
        // (EEXIST) is passed over for the next.
        for (char letter = firstLetter; letter <= 'Z' && done.letter == 0 && done.error == 0;
             ++letter) {
            if (DriveEntryExists(host, letter)) {
                continue;
            }
            if (const int error = LinkDriveTo(host, letter, volume); error == 0) {
                done.letter = letter;
            } else if (error != EEXIST) {
                done.error = error;
            }
        }
    }
    return lettered;
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argumentCopies;
    argumentCopies.reserve(arguments.size() + 1);
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once the list of copies is complete, because growing it could move
    // the strings. The copies exist because argv wants writable characters, and the first is the
    // program's own name.
    for (std::string& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    // Returns an error number directly instead of setting errno. The child gets this process's
    // environment.
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Waits again when a signal interrupts, so the child is not left unreaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        // posix_spawnp may report a missing program only through the child's
        // exit status 127.
        return WEXITSTATUS(status);
    }
    // A child ended by a signal has no exit status and gives -1, the same value as a failed start.
    return -1;
}

} // namespace kelvanor::platform
