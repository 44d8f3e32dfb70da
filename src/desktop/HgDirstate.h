// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Mercurial's dirstate: the files a working copy tracks, relative to the
// working copy ("/" between the names). Two formats: the first (.hg/dirstate
// holds the entries) and dirstate-v2 (.hg/dirstate is a docket naming a data
// file .hg/dirstate.<id> that holds a tree of the entries), which a working
// copy uses when its .hg/requires lists "dirstate-v2". Each reader gives
// nothing for bytes it does not understand whole.

namespace kelvanor::desktop {

// The paths of the entries of a dirstate of the first format (every state:
// normal, added, removed, merged).
std::optional<std::vector<std::string>> ParseHgDirstate(std::string_view bytes);

// What a dirstate-v2 docket says of its data file.
struct HgDocket {
    std::string dataFile;        // "dirstate.<id>", beside the docket
    std::uint32_t dataSize = 0;  // the bytes of the data file in use
    std::uint32_t rootStart = 0; // the root nodes in the data file
    std::uint32_t rootCount = 0;
};
std::optional<HgDocket> ParseHgDocket(std::string_view bytes);

// The paths of the nodes that hold an entry (tracked in the working copy or
// in a parent) of a dirstate-v2 data file, as `docket` describes it.
std::optional<std::vector<std::string>> ParseHgDirstateV2(std::string_view data,
                                                          const HgDocket& docket);

// Whether the lines of .hg/requires name the dirstate-v2 format.
bool RequiresDirstateV2(std::string_view lines);

} // namespace kelvanor::desktop
