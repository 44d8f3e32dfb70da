// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kelvanor::platform {

// How a call that gives nothing else back ended: done, or failed with an
// errno on a drive path. The windows take a failure as a value (they show
// its notice), never as an int whose meaning they must know.
class Outcome {
public:
    // Done.
    Outcome() = default;
    // Failed with `error`, an errno other than 0, on `path`.
    static Outcome Failed(int error, std::string_view path) {
        Outcome failed;
        failed.error_ = error;
        failed.path_ = path;
        return failed;
    }
    // Done when `error` is 0, else failed with it on `path`.
    static Outcome FromErrno(int error, std::string_view path) {
        return error == 0 ? Outcome() : Failed(error, path);
    }

    bool ok() const { return error_ == 0; }
    // The errno of a failure; 0 when done.
    int error() const { return error_; }
    // The drive path a failure was about; empty when done.
    const std::string& path() const { return path_; }

private:
    int error_ = 0;
    std::string path_;
};

} // namespace kelvanor::platform
