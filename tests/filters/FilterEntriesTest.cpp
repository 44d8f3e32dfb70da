// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/FilterEntries.h"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Pins down two string helpers: one puts the status letter at index 9 whatever the entry holds
// there, so FILTER3=A,x loses its comma, and appends it to the six characters of FILTER; the other
// joins entries for display.
TEST(FilterEntries, StatusLetterIsTheTenthCharacter) {
    const struct {
        const char* entry;
        char status;
        const char* result;
    } cases[] = {
        {"FILTER09=D,today", 'A', "FILTER09=A,today"},
        {"FILTER01=A,*.tmp", 'D', "FILTER01=D,*.tmp"},
        {"FILTER01=A,*.tmp", 'A', "FILTER01=A,*.tmp"},
        // Whatever stands there is replaced, and the rest kept byte for byte.
        {"FILTER22=X,a=A,b \xc3\xa9", 'D', "FILTER22=D,a=A,b \xc3\xa9"},
        {"FILTER3=A,x", 'D', "FILTER3=ADx"},
        {"FILTER03=A", 'D', "FILTER03=D"},
        {"FILTER", 'A', "FILTERA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(FilterEntryWithStatus(c.entry, c.status), c.result);
    }
}

TEST(FilterEntries, DisplayTextEndsEveryLineOrSaysNotFound) {
    // An empty list yields the message alone, without the CR LF that ends each entry below.
    EXPECT_EQ(FilterDisplayText({}), "NOT FOUND ! ...");
    EXPECT_EQ(FilterDisplayText({"FILTER00=D,*.*", "FILTER01=A,*.tmp"}),
              "FILTER00=D,*.*\r\nFILTER01=A,*.tmp\r\n");
}

} // namespace
} // namespace kelvanor
