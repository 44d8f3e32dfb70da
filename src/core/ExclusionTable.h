// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

namespace kelvanor {

// The excludable file types, index 1 to 34 as in the exclusion flags; each is
// compared with the last four characters of a path.
inline constexpr std::array<std::string_view, 35> kExclusionTable = {
    "",     ".exe", ".com", ".ini", ".dll", ".vxd", ".oca", ".ocx", ".vbx", ".olb", ".dat", ".reg",
    ".cab", ".sys", ".grp", ".inf", ".drv", ".cpl", ".386", ".bin", ".sym", ".fon", ".nls", ".cnt",
    ".qtc", ".ico", ".set", ".acm", ".out", ".scr", ".kbd", ".tlb", ".mde", ".mdb", ".zip",
};

} // namespace kelvanor
