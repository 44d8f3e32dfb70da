// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/PrintedList.h"

#include <algorithm>
#include <string>

namespace kelvanor {

// Sends the list to `print` line by line and stops at the first failure, so no total follows an
// unfinished list.
bool PrintFoundList(std::size_t entries, const std::function<std::string_view(std::size_t)>& entry,
                    int copies, const std::function<bool(std::string_view line)>& print) {
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (std::size_t row = 0; row < entries; ++row) {
            if (!print(entry(row))) {
                return false;
            }
        }
    }
    // The total counts the list once: 5 entries in 3 copies give 15 lines and the number 5.
    const std::string total = "Total files :   " + std::to_string(entries) + " ";
    return print("") && print("") && print(total);
}

} // namespace kelvanor
