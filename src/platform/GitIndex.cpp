// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/GitIndex.h"

#include "platform/Posix.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

// A reader over the bytes of an index that never reads past their end.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    std::size_t at() const { return at_; }
    std::size_t left() const { return bytes_.size() - at_; }
    bool Skip(std::size_t count) {
        if (count > left()) {
            return false;
        }
        at_ += count;
        return true;
    }
    bool Uint16(std::uint32_t& value) { return Big(2, value); }
    bool Uint32(std::uint32_t& value) { return Big(4, value); }
    bool Uint64(std::uint64_t& value) {
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        if (!Big(4, high) || !Big(4, low)) {
            return false;
        }
        value = (std::uint64_t{high} << 32) | low;
        return true;
    }
    // The text up to the next NUL, which is passed over.
    bool Text(std::string_view& text) {
        const std::size_t end = bytes_.find('\0', at_);
        if (end == std::string_view::npos) {
            return false;
        }
        text = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }
    // git's variable-length number of index version 4.
    bool Varint(std::uint64_t& value) {
        if (left() == 0) {
            return false;
        }
        auto byte = static_cast<unsigned char>(bytes_[at_++]);
        value = byte & 127u;
        while ((byte & 128u) != 0) {
            if (left() == 0 || value > (UINT64_MAX >> 8)) {
                return false;
            }
            byte = static_cast<unsigned char>(bytes_[at_++]);
            value = ((value + 1) << 7) | (byte & 127u);
        }
        return true;
    }
    std::string_view View(std::size_t start, std::size_t count) const {
        return bytes_.substr(start, count);
    }

private:
    bool Big(int size, std::uint32_t& value) {
        if (left() < static_cast<std::size_t>(size)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The most entries a bitmap of a split index may speak of: far more than any
// work tree holds, and a bound on what a forged bitmap can make this take.
constexpr std::uint32_t kMostBitmapBits = std::uint32_t{1} << 26;

// An EWAH-compressed bitmap (the delete and replace bitmaps of a split
// index), read into one flag a bit.
bool ReadEwah(Bytes& in, std::vector<bool>& bits) {
    std::uint32_t bitCount = 0;
    std::uint32_t words = 0;
    if (!in.Uint32(bitCount) || !in.Uint32(words) || words > in.left() / 8 ||
        bitCount > kMostBitmapBits) {
        return false;
    }
    std::vector<std::uint64_t> buffer(words);
    for (std::uint64_t& word : buffer) {
        in.Uint64(word);
    }
    std::uint32_t lastRunningWord = 0;
    if (!in.Uint32(lastRunningWord)) {
        return false;
    }
    bits.assign(bitCount, false);
    std::uint64_t position = 0;
    for (std::size_t pointer = 0; pointer < buffer.size() && position < bitCount;) {
        const std::uint64_t marker = buffer[pointer];
        const bool runningBit = (marker & 1u) != 0;
        const std::uint64_t runningWords = (marker >> 1) & 0xFFFFFFFFu;
        const std::uint64_t literalWords = marker >> 33;
        const std::uint64_t runEnd =
            std::min<std::uint64_t>(bitCount, position + runningWords * 64);
        for (std::uint64_t bit = position; runningBit && bit < runEnd; ++bit) {
            bits[bit] = true;
        }
        position += runningWords * 64;
        if (literalWords > buffer.size() - pointer - 1) {
            return false;
        }
        for (std::uint64_t word = 1; word <= literalWords && position < bitCount; ++word) {
            const std::uint64_t literal = buffer[pointer + word];
            for (unsigned bit = 0; bit < 64 && position + bit < bitCount; ++bit) {
                bits[position + bit] = ((literal >> bit) & 1u) != 0;
            }
            position += 64;
        }
        pointer += static_cast<std::size_t>(literalWords) + 1;
    }
    return true;
}

std::uint64_t PathHash(std::uint64_t hash, std::string_view path) {
    for (char c : path) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL; // FNV-1a
    }
    return hash;
}
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;

struct ParsedIndex {
    std::vector<std::uint64_t> hashes; // every entry's path, hashed, in order
    std::vector<bool> folders;         // the entry is a folder of a sparse index
    std::vector<std::string> paths;    // every entry's path, when asked for; else the folders'
    bool linked = false;               // a split index: the link extension follows
    std::string sharedName;            // its shared index, in hexadecimal
    std::vector<bool> deleted;
    std::vector<bool> replaced;
};

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15u];
    }
    return hex;
}

// One reading of the index with object names of `hashSize` bytes; with
// `keepPaths` every entry's path is kept, else only the folders'.
bool ParseWith(std::string_view bytes, std::size_t hashSize, bool keepPaths, ParsedIndex& index) {
    Bytes in(bytes);
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    if (bytes.substr(0, 4) != "DIRC" || !in.Skip(4) || !in.Uint32(version) || !in.Uint32(count) ||
        version < 2 || version > 4 || count > bytes.size() / 8) {
        return false;
    }
    constexpr std::size_t kStatFields = 40; // times, device, inode, mode, ids, size
    index.hashes.reserve(count);
    index.folders.reserve(count);
    std::string previous; // version 4 names each path by the one before
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        const std::size_t start = in.at();
        std::uint32_t mode = 0;
        std::uint32_t flags = 0;
        if (!in.Skip(24) || !in.Uint32(mode) || !in.Skip(kStatFields - 28 + hashSize) ||
            !in.Uint16(flags)) {
            return false;
        }
        if ((flags & 0x4000u) != 0 && (version < 3 || !in.Skip(2))) {
            return false;
        }
        std::string_view path;
        if (version == 4) {
            std::uint64_t dropped = 0;
            std::string_view rest;
            if (!in.Varint(dropped) || dropped > previous.size() || !in.Text(rest)) {
                return false;
            }
            previous.resize(previous.size() - static_cast<std::size_t>(dropped));
            previous += rest;
            path = previous;
        } else {
            std::string_view name;
            if (!in.Text(name)) {
                return false;
            }
            const std::uint32_t length = flags & 0xFFFu;
            if ((length < 0xFFFu && name.size() != length) ||
                (length == 0xFFFu && name.size() < length)) {
                return false;
            }
            // The entry is padded with one to eight NULs to a multiple of
            // eight bytes; the name's own NUL is the first of them.
            const std::size_t used = in.at() - start;
            const std::size_t padded = (used + 7) & ~std::size_t{7};
            if (!in.Skip(padded - used)) {
                return false;
            }
            path = name;
        }
        const bool folder = (mode & 0170000u) == 0040000u;
        index.hashes.push_back(PathHash(kHashStart, path));
        index.folders.push_back(folder);
        if (keepPaths || folder) {
            index.paths.emplace_back(path);
        }
    }
    // Extensions, up to the checksum at the end.
    while (in.left() > hashSize) {
        const std::size_t start = in.at();
        std::uint32_t size = 0;
        if (!in.Skip(4) || !in.Uint32(size) || size > in.left() - hashSize) {
            return false;
        }
        const std::string_view signature = in.View(start, 4);
        if (signature == "link") {
            Bytes link(in.View(in.at(), size));
            if (!link.Skip(hashSize)) {
                return false;
            }
            index.linked = true;
            index.sharedName = Hex(in.View(in.at(), hashSize));
            if (link.left() > 0 &&
                (!ReadEwah(link, index.deleted) || !ReadEwah(link, index.replaced))) {
                return false;
            }
        } else if (signature != "sdir" && (signature[0] < 'A' || signature[0] > 'Z')) {
            // Only extensions whose signature begins with a capital letter
            // may be passed over by a reader that does not know them ("sdir"
            // only marks a sparse index, whose folders are entries).
            return false;
        }
        in.Skip(size);
    }
    return in.left() == hashSize;
}

std::optional<ParsedIndex> Parse(std::string_view bytes, bool keepPaths) {
    for (std::size_t hashSize : {std::size_t{20}, std::size_t{32}}) {
        ParsedIndex index;
        if (ParseWith(bytes, hashSize, keepPaths, index)) {
            return index;
        }
    }
    return std::nullopt;
}

// What an index lists, its shared index's entries merged in.
struct IndexContents {
    std::vector<std::uint64_t> files; // hashed
    std::vector<std::string> folders; // each ending in "/"
    std::vector<std::string> names;   // the files' paths, when asked for
};

void AddEntries(const ParsedIndex& index, std::size_t from, const std::vector<bool>* deleted,
                bool keepPaths, IndexContents& contents) {
    std::size_t path = 0; // the next of index.paths
    for (std::size_t i = 0; i < index.hashes.size(); ++i) {
        const bool named = keepPaths || index.folders[i];
        const std::string* name = named ? &index.paths[path++] : nullptr;
        if (i < from || (deleted != nullptr && i < deleted->size() && (*deleted)[i])) {
            continue;
        }
        if (index.folders[i]) {
            contents.folders.push_back(name->ends_with('/') ? *name : *name + "/");
        } else {
            contents.files.push_back(index.hashes[i]);
            if (keepPaths) {
                contents.names.push_back(*name);
            }
        }
    }
}

std::optional<IndexContents>
ReadIndex(std::string_view bytes,
          const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex,
          bool keepPaths) {
    const std::optional<ParsedIndex> index = Parse(bytes, keepPaths);
    if (!index) {
        return std::nullopt;
    }
    IndexContents contents;
    if (!index->linked || index->sharedName.find_first_not_of('0') == std::string::npos) {
        // Not split, or split with no shared index yet: its entries are all.
        AddEntries(*index, 0, nullptr, keepPaths, contents);
        return contents;
    }
    const std::optional<std::string> sharedBytes = sharedIndex(index->sharedName);
    const std::optional<ParsedIndex> shared =
        sharedBytes ? Parse(*sharedBytes, keepPaths) : std::optional<ParsedIndex>();
    if (!shared || shared->linked) {
        return std::nullopt;
    }
    // The shared entries less those deleted (a replaced one keeps its path),
    // then the entries of this index after the replacements.
    const auto replacements =
        static_cast<std::size_t>(std::count(index->replaced.begin(), index->replaced.end(), true));
    if (replacements > index->hashes.size()) {
        return std::nullopt;
    }
    AddEntries(*shared, 0, &index->deleted, keepPaths, contents);
    AddEntries(*index, replacements, nullptr, keepPaths, contents);
    return contents;
}

// An index of millions of paths is a few hundred megabytes; a file larger
// than this is not read.
constexpr off_t kLargestIndex = off_t{1} << 30;

std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestIndex) {
        error = EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string ParentOf(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

std::string Joined(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (joined != "/") {
        joined += '/';
    }
    joined += name;
    return joined;
}

std::string TrimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<GitIndexPaths>
ParseGitIndex(std::string_view bytes,
              const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex) {
    std::optional<IndexContents> contents = ReadIndex(bytes, sharedIndex, true);
    if (!contents) {
        return std::nullopt;
    }
    return GitIndexPaths{std::move(contents->names), std::move(contents->folders)};
}

TrackedFiles::TrackedFiles(const Host& host, char letter) : letter_(DriveLetterOf(letter)) {
    const std::string link = host.DrivesDirectory() + "/" + letter_;
    if (char* real = ::realpath(link.c_str(), nullptr); real != nullptr) {
        driveRoot_ = real;
        std::free(real);
    }
}

bool TrackedFiles::Tracks(std::string_view drivePath) {
    if (!driveRoot_ || drivePath.size() < 3 || DriveLetterOf(drivePath[0]) != letter_ ||
        drivePath.substr(1, 2) != ":\\") {
        return false;
    }
    // The file list comes folder by folder: the folder of the file asked
    // about last is asked of the drive no more.
    const std::size_t nameStart = drivePath.rfind('\\') + 1;
    const std::string_view folder = drivePath.substr(0, nameStart);
    if (folder != lastFolder_) {
        std::string host = *driveRoot_ == "/" ? std::string() : *driveRoot_;
        for (char c : folder.substr(2, folder.size() - 3)) { // "\a\b" of "X:\a\b\"
            host += c == '\\' ? '/' : c;
        }
        lastTree_ = WorkTreeOf(host.empty() ? std::string("/") : host);
        lastFolder_ = folder;
    }
    if (lastTree_ < 0) {
        return false;
    }
    const WorkTree& tree = trees_[static_cast<std::size_t>(lastTree_)];
    if (tree.everyFile) {
        return true;
    }
    // The path below the work tree, "/" between the names, as the index
    // names it.
    std::uint64_t hash = PathHash(kHashStart, tree.prefix);
    const std::string_view below = drivePath.substr(tree.driveSkip);
    for (char c : below) {
        hash = (hash ^ static_cast<unsigned char>(c == '\\' ? '/' : c)) * 1099511628211ULL;
    }
    // The `.git` file of a linked work tree or a submodule is git's own.
    if ((tree.prefix.empty() && below == ".git") ||
        std::binary_search(tree.files.begin(), tree.files.end(), hash)) {
        return true;
    }
    if (tree.folders.empty()) {
        return false;
    }
    std::string relative = tree.prefix;
    for (char c : below) {
        relative += c == '\\' ? '/' : c;
    }
    return std::any_of(tree.folders.begin(), tree.folders.end(),
                       [&](const std::string& f) { return relative.starts_with(f); });
}

int TrackedFiles::WorkTreeOf(const std::string& folder) {
    if (const auto known = folders_.find(folder); known != folders_.end()) {
        return known->second;
    }
    int tree = -1;
    const std::string marker = Joined(folder, ".git");
    struct stat st {};
    if (::lstat(marker.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode) && ::stat(marker.c_str(), &st) != 0) {
            st.st_mode = S_IFREG; // a link to nothing: followed as a file, to no index
        }
        if (S_ISDIR(st.st_mode)) {
            tree = ReadWorkTree(folder, marker);
        } else {
            // A linked work tree or a submodule: "gitdir: <folder>", relative
            // to the work tree when not absolute.
            int error = 0;
            const std::optional<std::string> text = ReadWholeFile(marker, error);
            if (text && text->starts_with("gitdir: ") && text->size() > 8) {
                std::string gitDirectory = TrimmedLine(text->substr(8));
                if (!gitDirectory.empty() && gitDirectory.front() != '/') {
                    gitDirectory = Joined(folder, gitDirectory);
                }
                tree = ReadWorkTree(folder, gitDirectory);
            } else {
                // A `.git` entry this reader cannot follow: the folder is a
                // work tree whose files are all kept.
                tree = AddWorkTree(folder, true);
            }
        }
    }
    if (tree < 0 && folder != "/") {
        tree = WorkTreeOf(ParentOf(folder));
    }
    folders_.emplace(folder, tree);
    return tree;
}

int TrackedFiles::AddWorkTree(const std::string& root, bool everyFile) {
    WorkTree tree;
    tree.everyFile = everyFile;
    // Where the drive's paths of its files begin below it: a work tree on the
    // drive is a folder of it; a work tree that holds the whole drive names
    // its files from its own root, above the drive's.
    const std::string& drive = *driveRoot_;
    if (root == drive || detail::IsAtOrBelow(root, drive)) {
        tree.driveSkip =
            3 + (root.size() > drive.size() ? root.size() - (drive == "/" ? 0 : drive.size()) : 0);
    } else {
        tree.driveSkip = 3;
        tree.prefix = drive.substr(root == "/" ? 1 : root.size() + 1) + "/";
    }
    trees_.push_back(std::move(tree));
    return static_cast<int>(trees_.size() - 1);
}

int TrackedFiles::ReadWorkTree(const std::string& root, const std::string& gitDirectory) {
    int error = 0;
    const std::optional<std::string> bytes = ReadWholeFile(gitDirectory + "/index", error);
    if (!bytes) {
        // A repository with nothing added yet has no index, and tracks nothing.
        return AddWorkTree(root, error != ENOENT);
    }
    auto shared = [&](std::string_view name) -> std::optional<std::string> {
        int ignored = 0;
        const std::string file = "sharedindex." + std::string(name);
        if (auto found = ReadWholeFile(gitDirectory + "/" + file, ignored)) {
            return found;
        }
        // A linked work tree may keep it in the common repository.
        const std::optional<std::string> common =
            ReadWholeFile(gitDirectory + "/commondir", ignored);
        if (!common) {
            return std::nullopt;
        }
        std::string commonDirectory = TrimmedLine(*common);
        if (!commonDirectory.empty() && commonDirectory.front() != '/') {
            commonDirectory = Joined(gitDirectory, commonDirectory);
        }
        return ReadWholeFile(commonDirectory + "/" + file, ignored);
    };
    std::optional<IndexContents> contents = ReadIndex(*bytes, shared, false);
    const int tree = AddWorkTree(root, !contents);
    if (contents) {
        WorkTree& workTree = trees_[static_cast<std::size_t>(tree)];
        workTree.files = std::move(contents->files);
        std::sort(workTree.files.begin(), workTree.files.end());
        workTree.folders = std::move(contents->folders);
    }
    return tree;
}

} // namespace kelvanor::platform
