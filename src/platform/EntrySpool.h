// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"
#include "Host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The entries a listing read of the files it wrote to a file list, kept for
// the reading of that list that follows (the matching), so that a scan asks
// the file system about each file once: the listing reads a file's entry
// while its directory is open anyway, and the reading of the list takes it
// from here instead of opening the directory again. The entries lie in an
// unnamed file beside the list, gone with the spool and never seen by
// anyone else; one record a line, each telling the line it belongs to. Only
// a buffer is held in memory. Where the disk grows full the spool turns
// itself off and gives its room back to the work files.

namespace kelvanor::platform {

class EntrySpool {
public:
    // Makes the file in the directory of the drive path `beside`; where none
    // can be made the spool is off.
    EntrySpool(const Host& host, std::string_view beside);
    ~EntrySpool();
    EntrySpool(const EntrySpool&) = delete;
    EntrySpool& operator=(const EntrySpool&) = delete;

    bool isOn() const { return fd_ >= 0; }

    // Keeps the entry of the file at `path`, the next line of the list.
    void Add(std::string_view path, const std::optional<EntryInfo>& entry);

    // The entry kept for `path`, the next line of the list as it is read:
    // true with `entry` set, or false where none is kept for it (the spool is
    // off or used up, or its records do not follow the lines: it is then off
    // for every later line too). The first call ends the adding.
    bool Next(std::string_view path, std::optional<EntryInfo>& entry);

private:
    void TurnOff();
    bool WriteOut();
    bool Fill();

    int fd_ = -1;
    bool reading_ = false;
    std::uint64_t written_ = 0; // bytes written out
    std::string buffer_;
    std::size_t at_ = 0; // next record in buffer_ while reading
};

} // namespace kelvanor::platform
