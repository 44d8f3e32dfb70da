// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FoundList.h"

#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace kelvanor {

// Turns a found list into a lookup from each path to the file that stood there, from which the
// checks for later commands are made. Loading queries the file of one line at a time and hands the
// result to Add, which gives a new path a record and a table slot, and a repeated path only
// another order entry. Lookups go through Find, though a Reader first tries the entry it expects
// next. Slots and order entries refer to records by position, so records are only ever appended.
std::size_t ListedFiles::Find(std::string_view path, std::size_t hash) const {
    if (table_.empty()) {
        return kNone;
    }
    // The table's size is 64 doubled some number of times, so the mask equals a modulo: with 64
    // slots, hash 130 starts at slot 2.
    const std::size_t mask = table_.size() - 1;
    const auto shortHash = static_cast<std::uint32_t>(hash);
    // Probing wraps past the last slot and ends only because some slot is free.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& held = table_[slot];
        if (held.file == 0) {
            return kNone;
        }
        // Different paths can share these 32 bits, so the bytes decide.
        if (held.hash == shortHash && PathOf(files_[held.file - 1]) == path) {
            return held.file - 1;
        }
    }
}

// Does not look for duplicates: the path must not be in the table yet, a slot must be free, and
// `hash` must be the full hash that Find will be given.
void ListedFiles::Place(std::size_t index, std::size_t hash) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot].file != 0) {
        slot = (slot + 1) & mask;
    }
    table_[slot] = Slot{static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(hash)};
}

void ListedFiles::Rehash(std::size_t slots) {
    // The files are placed again from their paths.
    table_.assign(slots, Slot{});
    for (std::size_t placed = 0; placed < files_.size(); ++placed) {
        Place(placed, std::hash<std::string_view>()(PathOf(files_[placed])));
    }
}

void ListedFiles::Reserve(std::size_t entries) {
    files_.reserve(entries);
    order_.reserve(entries);
    std::size_t slots = 64;
    // For 100 entries the size goes from 64 through 128 to 256, the first that is at least 200.
    while (slots < entries * 2) {
        slots *= 2;
    }
    if (slots > table_.size()) {
        Rehash(slots);
    }
}

void ListedFiles::Add(std::string_view path,
                      const std::optional<platform::FileIdentity>& identity) {
    const std::size_t hash = std::hash<std::string_view>()(path);
    std::size_t index = Find(path, hash);
    if (index == kNone) {
        // Growing comes before the record is appended, since Rehash places every record and Place
        // below would then add this one twice. With 64 slots, the 33rd path makes it 128.
        if ((files_.size() + 1) * 2 > table_.size()) {
            Rehash(std::max<std::size_t>(64, table_.size() * 2));
        }
        index = files_.size();
        File& file = files_.emplace_back();
        file.identity = identity.value_or(platform::FileIdentity{});
        file.named = identity.has_value();
        // Offset and first entry are read before the path and the order entry are appended, so
        // they point at this one.
        file.offset = bytes_.size();
        file.length = static_cast<std::uint32_t>(path.size());
        file.first = order_.size();
        bytes_.append(path);
        Place(index, hash);
    }
    order_.push_back(static_cast<std::uint32_t>(index));
}

platform::FileCheck ListedFiles::Check(const File* file, const platform::FilesInUse* inUse) const {
    platform::FileCheck check;
    check.inUse = inUse;
    check.againstListing = true;
    check.drive = drive_;
    if (file != nullptr && file->named) {
        check.listed = file->identity;
    }
    return check;
}

platform::FileCheck ListedFiles::CheckOf(std::string_view path,
                                         const platform::FilesInUse* inUse) const {
    const std::size_t index = Find(path, std::hash<std::string_view>()(path));
    return Check(index != kNone ? &files_[index] : nullptr, inUse);
}

std::optional<std::size_t> ListedFiles::FirstEntryOf(std::string_view path) const {
    const std::size_t index = Find(path, std::hash<std::string_view>()(path));
    if (index == kNone) {
        return std::nullopt;
    }
    return files_[index].first;
}

platform::FileCheck ListedFiles::Reader::CheckOf(std::string_view path,
                                                 const platform::FilesInUse* inUse) {
    const ListedFiles& listed = listed_;
    if (next_ < listed.order_.size()) {
        const File& expected = listed.files_[listed.order_[next_]];
        // A match here saves hashing the path.
        if (listed.PathOf(expected) == path) {
            ++next_;
            return listed.Check(&expected, inUse);
        }
    }
    const std::size_t index = listed.Find(path, std::hash<std::string_view>()(path));
    if (index == kNone) {
        return listed.Check(nullptr, inUse);
    }
    // With a, b, c listed and b left out, c misses at entry 1, is looked up, and sets `next_` to
    // 3. A repeated path resumes after its first entry, which can cost further lookups but does
    // not change a result.
    next_ = listed.files_[index].first + 1;
    return listed.Check(&listed.files_[index], inUse);
}

namespace {

double ReadFoundList(const platform::Host& host, std::string_view foundListPath,
                     ListedFiles* listed,
                     const std::function<void(std::string_view path, long long length)>& entry) {
    platform::LineReader reader(host, foundListPath);
    // Found files come grouped by directory: one open directory serves them.
    platform::EntryQuery query(host);
    double total = 0;
    std::string_view line;
    while (reader.Next(line)) {
        const auto info = query.Query(line);
        const long long length = info ? static_cast<long long>(info->length) : 0;
        total += static_cast<double>(length);
        if (listed != nullptr) {
            // A line without a file is recorded too, so its path still counts as listed.
            listed->Add(line, info ? std::optional(info->identity) : std::nullopt);
        }
        // Called after Add, so the callback already finds this path in `listed`.
        entry(line, length);
    }
    return total;
}

} // namespace

double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     const std::function<void(std::string_view path, long long length)>& entry) {
    return ReadFoundList(host, foundListPath, nullptr, entry);
}

double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     ListedFiles& listed,
                     const std::function<void(std::string_view path, long long length)>& entry) {
    return ReadFoundList(host, foundListPath, &listed, entry);
}

} // namespace kelvanor
