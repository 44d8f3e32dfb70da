// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TempRoot.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor::test {

// The user the permission cases act as when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Runs `action` without root's privileges and returns what it returned. As
// root it runs in a forked child that drops to uid/gid 65534 first (permission
// checks do not apply to root); otherwise in this process. -1 when the child
// could not be arranged or did not end normally.
inline int RunWithoutPrivileges(const std::function<int()>& action) {
    if (!RunningAsRoot()) {
        return action();
    }
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            _exit(120);
        }
        _exit(action());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace kelvanor::test
