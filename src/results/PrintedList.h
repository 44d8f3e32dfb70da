// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace kelvanor {

// Print of the results window, as one print job: `copies` times (once below
// 1) every entry of the list, in list order, each on its own line; then two
// empty lines and the line "Total files :   <entries> " (the number between
// blanks). `entry` gives the path of an entry; `print` prints a line and
// returns false when the printer failed, which ends the job there. True when
// every line was printed.
bool PrintFoundList(std::size_t entries, const std::function<std::string_view(std::size_t)>& entry,
                    int copies, const std::function<bool(std::string_view line)>& print);

} // namespace kelvanor
