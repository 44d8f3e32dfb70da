// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Values of the desktop entries the program writes (the Run key's autostart
// entry, the menu entry of setup), escaped as a desktop reads them back.

namespace kelvanor::platform {

// A value of the string type: backslash, newline, tab and carriage return
// written as \\, \n, \t and \r, and a leading space as \s (a reader drops the
// blanks after the "=").
std::string DesktopEntryString(std::string_view value);

// One argument of an Exec line: in double quotes, with `"`, `` ` ``, `$` and
// `\` escaped by a backslash inside them and `%` doubled so that it is no
// field code; the whole then escaped as a string value.
std::string DesktopEntryExecArgument(std::string_view argument);

} // namespace kelvanor::platform
