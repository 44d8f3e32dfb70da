// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvanor::platform {

// Whether a path resolved below a drive root may lead into a mount below it:
// another file system, or a bind mount of the drive's own. What a scan lists
// never lies beyond one; the program's own places may (the Safe Area can be a
// file system of its own).
enum class Mounts { Cross, Refuse };

} // namespace kelvanor::platform
