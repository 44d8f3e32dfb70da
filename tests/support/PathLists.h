// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/FoundList.h"
#include "services/PathListBox.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::test {

// The bytes of every entry of a list box of paths, in order.
inline std::vector<std::string> PathsOf(const PathListBox* list) {
    std::vector<std::string> paths;
    for (int row = 0; row < list->count(); ++row) {
        paths.push_back(list->Path(row));
    }
    return paths;
}

// The row of the entry holding exactly these bytes; -1 when none does.
inline int PathRow(const PathListBox* list, const std::string& path) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->Path(row) == path) {
            return row;
        }
    }
    return -1;
}

// The row of the entry that shows this text; -1 when none does.
inline int TextRow(const PathListBox* list, const QString& text) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->Text(row) == text) {
            return row;
        }
    }
    return -1;
}

// Found files for the results window, listed with no file read at any path:
// the list shows them, and the cleaning commands keep whatever stands there.
inline FoundFiles FoundOf(const std::vector<std::string>& paths, double totalBytes = 0) {
    FoundFiles found;
    for (const std::string& path : paths) {
        found.listed.Add(path, std::nullopt);
    }
    found.totalBytes = totalBytes;
    return found;
}

} // namespace kelvanor::test
