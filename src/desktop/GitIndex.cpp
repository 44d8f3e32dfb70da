// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/GitIndex.h"

#include "desktop/PathHash.h"

#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <algorithm>

namespace kelvanor::desktop {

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
// Whether the index ends in the checksum of the bytes before it, with object
// names of `hashSize` bytes (SHA-1 or SHA-256). git writes a checksum of
// zeros where it is told to spare itself the hash (index.skipHash).
bool ChecksumHolds(std::string_view bytes, std::size_t hashSize) {
    if (bytes.size() < hashSize) {
        return false;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - hashSize);
    const std::string_view stored = bytes.substr(body.size());
    if (stored.find_first_not_of('\0') == std::string_view::npos) {
        return true;
    }
    std::uint8_t digest[SHA256_DIGEST_SIZE] = {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    if (hashSize == SHA1_DIGEST_SIZE) {
        sha1_ctx context;
        sha1_init(&context);
        sha1_update(&context, body.size(), data);
        sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    } else {
        sha256_ctx context;
        sha256_init(&context);
        sha256_update(&context, body.size(), data);
        sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    }
    return std::string_view(reinterpret_cast<const char*>(digest), hashSize) == stored;
}

bool ParseWith(std::string_view bytes, std::size_t hashSize, bool keepPaths, bool foldCase,
               ParsedIndex& index) {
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
        index.hashes.push_back(PathHash::Of(path, foldCase));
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
    return in.left() == hashSize && ChecksumHolds(bytes, hashSize);
}

std::optional<ParsedIndex> Parse(std::string_view bytes, bool keepPaths, bool foldCase) {
    for (std::size_t hashSize : {std::size_t{SHA1_DIGEST_SIZE}, std::size_t{SHA256_DIGEST_SIZE}}) {
        ParsedIndex index;
        if (ParseWith(bytes, hashSize, keepPaths, foldCase, index)) {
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
          bool keepPaths, bool foldCase) {
    const std::optional<ParsedIndex> index = Parse(bytes, keepPaths, foldCase);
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
        sharedBytes ? Parse(*sharedBytes, keepPaths, foldCase) : std::optional<ParsedIndex>();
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

} // namespace

std::optional<GitIndexPaths>
ParseGitIndex(std::string_view bytes,
              const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex) {
    std::optional<IndexContents> contents = ReadIndex(bytes, sharedIndex, true, false);
    if (!contents) {
        return std::nullopt;
    }
    return GitIndexPaths{std::move(contents->names), std::move(contents->folders)};
}

std::optional<GitIndexHashes> ReadGitIndexHashes(
    std::string_view bytes,
    const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex,
    bool foldCase) {
    std::optional<IndexContents> contents = ReadIndex(bytes, sharedIndex, false, foldCase);
    if (!contents) {
        return std::nullopt;
    }
    return GitIndexHashes{std::move(contents->files), std::move(contents->folders)};
}

} // namespace kelvanor::desktop
