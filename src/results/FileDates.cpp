// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FileDates.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace kelvanor {

namespace {

void StoreDate(const platform::LocalDate& date, const ShortDateFormat& format, int& year,
               int& month, int& day, std::string& text) {
    year = date.year;
    month = date.month;
    day = date.day;
    text = date.year < 1980 ? "Unknown" : format(date.year, date.month, date.day);
}

} // namespace

bool ReadFileDates(const platform::Host& host, std::string_view path, SharedState& state,
                   const ShortDateFormat& format) {
    const auto entry = platform::QueryEntry(host, path);
    platform::LocalDate created, accessed, modified;
    if (entry) {
        if (entry->hasCreated) {
            created = platform::ToLocalDate(entry->created);
        }
        accessed = platform::ToLocalDate(entry->accessed);
        modified = platform::ToLocalDate(entry->modified);
    }
    StoreDate(created, format, state.createdYear, state.createdMonth, state.createdDay,
              state.createdText);
    StoreDate(accessed, format, state.accessedYear, state.accessedMonth, state.accessedDay,
              state.accessedText);
    StoreDate(modified, format, state.modifiedYear, state.modifiedMonth, state.modifiedDay,
              state.modifiedText);
    return entry.has_value();
}

long long FileLength(const platform::Host& host, std::string_view path) {
    const auto entry = platform::QueryEntry(host, path);
    return entry ? static_cast<long long>(entry->length) : 0;
}

} // namespace kelvanor
