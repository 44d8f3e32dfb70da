// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvanor::platform {

// Removes what an atomic rewrite or a copy left behind in a directory when its
// process ended before renaming it into place (killed, power lost): regular
// files and symbolic links (the copy of a link) of the program's own
// temporary form ".<name>.kvtmp-<pid>-XXXXXX" whose process is no longer
// running; a link is removed as a link, its target untouched. Nothing else
// is touched: another name, a directory of that form, and the temporaries of
// a running process stay. The directory is resolved from its drive root without
// following links. Returns the number of files removed.
int RemoveStaleTemporaries(const Host& host, std::string_view directory);

// The same for a directory named by its host path (the installer's folders
// outside the system root).
int RemoveStaleHostTemporaries(const std::string& hostDirectory);

// The same for several directories, one after the other.
int RemoveStaleTemporaries(const Host& host, std::initializer_list<std::string_view> directories);

} // namespace kelvanor::platform
