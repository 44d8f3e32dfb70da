// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SqliteFile.h"

#include "platform/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kelvanor::platform {

namespace {

// Runs one query on an SQLite file read-only and appends the text of its first column to the
// caller's rows. ReadSqliteTexts checks the file through a descriptor, opens the database through
// that same descriptor, then prepares, binds and steps the statement. The two deleters here
// release the library's handles on every return; since the statement is declared after the
// database, it is finalized first.
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

} // namespace

FileReadError ReadSqliteTexts(const std::string& path, std::string_view query,
                              std::initializer_list<std::string_view> parameters,
                              std::vector<std::string>& rows) {
    // The file is looked at without opening it for reading (no FIFO waited
    // on), and the library opens the very file looked at.
    detail::UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    // A path component that is not a directory also means that the file is not there.
    if (!fd.valid()) {
        return errno == ENOENT || errno == ENOTDIR ? FileReadError::Missing
                                                   : FileReadError::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return FileReadError::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        return FileReadError::NotRegular;
    }
    // immutable: the library takes no lock and looks for no journal, so it
    // writes nothing beside the database, whatever stands there.
    const std::string uri =
        "file:/proc/self/fd/" + std::to_string(fd.get()) + "?mode=ro&immutable=1";
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(uri.c_str(), &opened,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI |
                                           SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                       nullptr);
    // Taken over before the status is looked at, because a failed open usually still hands back a
    // handle that must be closed.
    std::unique_ptr<sqlite3, CloseDatabase> db(opened);
    if (status != SQLITE_OK) {
        return FileReadError::Unreadable;
    }
    sqlite3_stmt* prepared = nullptr;
    // The length is passed along, so the query need not end in a null byte.
    if (sqlite3_prepare_v2(db.get(), query.data(), static_cast<int>(query.size()), &prepared,
                           nullptr) != SQLITE_OK) {
        return FileReadError::Unreadable;
    }
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
    // Parameters count from 1, while the result columns read below count from 0.
    int index = 1;
    for (std::string_view parameter : parameters) {
        if (sqlite3_bind_text(statement.get(), index++, parameter.data(),
                              static_cast<int>(parameter.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            return FileReadError::Unreadable;
        }
    }
    for (;;) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE) {
            return FileReadError::None;
        }
        // A NULL, number or blob in the first column ends the read as Unreadable, as does a failed
        // step; rows appended before that stay in `rows`.
        if (step != SQLITE_ROW || sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT) {
            return FileReadError::Unreadable;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        // The byte count is asked for after the text, so it matches the UTF-8 form, and the copy
        // is made before the next step invalidates the pointer.
        rows.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    }
}

} // namespace kelvanor::platform
