// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The filter line with its status letter (its 10th character) set to
// `status`, 'A' activated or 'D' deactivated; every other character stays.
std::string FilterEntryWithStatus(std::string_view entry, char status);

// The text of the filter display: every line followed by CR LF, or
// "NOT FOUND ! ..." when there is none.
std::string FilterDisplayText(const std::vector<std::string>& lines);

} // namespace kelvanor
