// SPDX-License-Identifier: GPL-3.0-or-later
// Mercurial's dirstate readers on any bytes: they never read past their
// input, answer the same twice, and hand out no more paths than the bytes
// can hold. The first byte chooses the reader: the first format, or a
// dirstate-v2 docket whose data file is the rest after the docket's length
// (the next two bytes).
#include "desktop/HgDirstate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (data[0] % 2 == 0) {
        const auto first = kelvanor::desktop::ParseHgDirstate(input);
        const auto again = kelvanor::desktop::ParseHgDirstate(input);
        if (first != again || (first && first->size() > input.size() / 17)) {
            std::abort();
        }
        return 0;
    }
    const std::size_t split =
        std::min<std::size_t>(input.size(), (std::size_t{data[1]} << 8) | data[2]);
    const auto docket = kelvanor::desktop::ParseHgDocket(input.substr(0, split));
    if (!docket) {
        return 0;
    }
    const std::string file = input.substr(split);
    const auto first = kelvanor::desktop::ParseHgDirstateV2(file, *docket);
    const auto again = kelvanor::desktop::ParseHgDirstateV2(file, *docket);
    if (first != again || (first && first->size() > file.size() / 44)) {
        std::abort();
    }
    return 0;
}
