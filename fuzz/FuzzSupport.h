// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the fuzz targets share: a scratch system root, a plain reference for
// splitting text into lines, and the way an invariant that does not hold ends
// the run (an abort, which libFuzzer keeps as a crash with its input).

namespace kelvanor::fuzz {

// A system root in a fresh temporary directory with drive C holding
// C:\KELVANOR\SaveArea and C:\WINDOWS, and an empty drive D; removed with
// everything in it at the end.
class ScratchRoot {
public:
    ScratchRoot();
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const platform::Host& host() const { return host_; }
    const std::string& path() const { return path_; }

    // Every regular file and link below the root, as "/"-separated paths
    // relative to it, sorted.
    std::vector<std::string> Files() const;

private:
    std::string path_;
    platform::Host host_;
};

// The lines of a text as a reader must find them: a line ends at CR LF, at a
// lone CR or at a lone LF; bytes after the last line end are one more line.
std::vector<std::string> ReferenceLines(std::string_view text);

// Ends the run with a message when an invariant does not hold.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});
inline void Check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) {
        Fail(what, detail);
    }
}

// Splits fuzz input into parts at a separator byte (the last part takes the
// rest); parts that are missing come back empty.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, char separator,
                                         std::size_t parts);

} // namespace kelvanor::fuzz
