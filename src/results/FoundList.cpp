/*
 * Streams a found list line by line, looks up the length of each path and passes both to the
 * caller's callback while adding up the total.
 */
#include "results/FoundList.h"

#include "platform/FileSystem.h"
#include "platform/TextFile.h"

namespace kelvanor {

double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     const std::function<void(std::string_view path, long long length)>& entry) {
    platform::LineReader reader(host, foundListPath);
    // Found files come grouped by directory: one open directory serves them.
    platform::EntryQuery query(host);
    double total = 0;
    std::string_view line;
    while (reader.Next(line)) {
        const auto info = query.Query(line);
        // A path that cannot be queried is still handed out, so the entries match the lines.
        const long long length = info ? static_cast<long long>(info->length) : 0;
        total += static_cast<double>(length);
        entry(line, length);
    }
    return total;
}

} // namespace kelvanor
