// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopEntry.h"

namespace kelvanor::platform {

// Both functions build their result one character at a time, and the Exec one hands its quoted
// text to the string one, so its backslashes are escaped twice.
std::string DesktopEntryString(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case ' ':
            // Only a space with nothing written before it is escaped: two spaces and "a" give "\s
            // a".
            escaped += escaped.empty() ? "\\s" : " ";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string DesktopEntryExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    // Runs after the quoting: "$" is "\$" by now and leaves as "\\$", a single backslash as four.
    return DesktopEntryString(quoted);
}

} // namespace kelvanor::platform
