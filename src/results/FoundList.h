#pragma once

#include "platform/Host.h"

#include <functional>
#include <string_view>

namespace kelvanor {

// Reads the found list of a scan for the results window: hands out every
// path in order with its length in bytes (0 when it cannot be read) and
// returns the total of the lengths. `entry` is called once per line.
double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     const std::function<void(std::string_view path, long long length)>& entry);

} // namespace kelvanor
