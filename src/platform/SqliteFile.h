// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/BoundedFile.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Reading an SQLite database that another program keeps (a version control
// system's state) without ever writing to it: the file is opened only when it
// is a regular file, read-only and as immutable, so no lock, journal or
// write-ahead log is made beside it, and only through parameterised queries.

namespace kelvanor::platform {

// Runs `query` (one statement, its parameters bound in order as texts) on the
// database in the regular file at host path `path`, and appends the first
// column of every row, as text, to `rows`. FileReadError::None when every row
// was read; Unreadable when the file is no database this library reads, the
// query fails, or a row's column is not text.
FileReadError ReadSqliteTexts(const std::string& path, std::string_view query,
                              std::initializer_list<std::string_view> parameters,
                              std::vector<std::string>& rows);

} // namespace kelvanor::platform
