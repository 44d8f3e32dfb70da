// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Launch.h"

#include "core/Text.h"

#include <algorithm>

namespace kelvanor {

// Sorts a path by its last three characters; taking the smaller length keeps a shorter or empty
// path from starting substr out of range.
LaunchAction LaunchActionOf(std::string_view path) {
    const std::string_view ending =
        path.substr(path.size() - std::min<std::size_t>(3, path.size()));
    if (EqualsNoCase(ending, "EXE") || EqualsNoCase(ending, "COM")) {
        return {true, {}};
    }
    return {false, std::string(path.substr(0, path.rfind('\\')))};
}

} // namespace kelvanor
