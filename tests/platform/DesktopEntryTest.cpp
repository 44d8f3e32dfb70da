// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvanor::platform;

namespace {

TEST(DesktopEntry, EscapesStringValuesAndExecArguments) {
    struct Case {
        std::string value;
        std::string asString;
        std::string asExecArgument;
    };
    const Case cases[] = {
        {"/home/ann/k/ZRKELVA.EXE", "/home/ann/k/ZRKELVA.EXE", "\"/home/ann/k/ZRKELVA.EXE\""},
        {"", "", "\"\""},
        {"/my files/A.EXE", "/my files/A.EXE", "\"/my files/A.EXE\""},
        // A leading space would be dropped by a reader; only that one is \s.
        {" lead  two", "\\slead  two", "\" lead  two\""},
        {"end ", "end ", "\"end \""},
        // The string escapes.
        {"a\\b", "a\\\\b", "\"a\\\\\\\\b\""},
        {"line\nfeed\rreturn\ttab", "line\\nfeed\\rreturn\\ttab", "\"line\\nfeed\\rreturn\\ttab\""},
        // Inside the quotes `"`, backquote and `$` take a backslash, which the
        // string escapes double; `%` is doubled and no string escape.
        {"/a$b/`c`/\"d\"", "/a$b/`c`/\"d\"", "\"/a\\\\$b/\\\\`c\\\\`/\\\\\"d\\\\\"\""},
        {"100%.EXE", "100%.EXE", "\"100%%.EXE\""},
        {"'single' ~<>|&;*?#()", "'single' ~<>|&;*?#()", "\"'single' ~<>|&;*?#()\""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopEntryString(c.value), c.asString) << testing::PrintToString(c.value);
        EXPECT_EQ(DesktopEntryExecArgument(c.value), c.asExecArgument)
            << testing::PrintToString(c.value);
    }
}

} // namespace
