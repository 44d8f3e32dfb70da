// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Starter.h"

#include "core/InstallLayout.h"
#include "platform/Process.h"
#include "services/StartupOption.h"

namespace kelvanor::start {

int StartMainProgramMinimized(const platform::Host& host) {
    // A marker that cannot be written only costs the minimized look.
    MarkStartMinimized(host);
    const int error = platform::StartProgram(host, layout::kMainProgram);
    if (error != 0) {
        TakeStartMinimized(host);
    }
    return error;
}

} // namespace kelvanor::start
