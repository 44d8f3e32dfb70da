// SPDX-License-Identifier: GPL-3.0-or-later
// The git index reader on any bytes: it never reads past its input, answers
// the same twice, and a path it hands out is one of the index's entries (no
// more entries than the bytes can hold). The first two bytes give the length
// of the shared index that the rest may link, which comes first.
#include "desktop/GitIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split =
        std::min<std::size_t>(input.size(), (std::size_t{data[0]} << 8) | data[1]);
    const std::string index = input.substr(split);
    const std::string shared = input.substr(0, split);
    auto sharedIndex = [&](std::string_view) -> std::optional<std::string> {
        return shared.empty() ? std::nullopt : std::optional(shared);
    };
    const auto first = kelvanor::desktop::ParseGitIndex(index, sharedIndex);
    const auto again = kelvanor::desktop::ParseGitIndex(index, sharedIndex);
    if (first.has_value() != again.has_value() ||
        (first && (first->files != again->files || first->folders != again->folders))) {
        std::abort();
    }
    if (first && first->files.size() + first->folders.size() > (index.size() + shared.size())) {
        std::abort();
    }
    return 0;
}
