// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/StartupOption.h"

#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "platform/RunKey.h"
#include "platform/TextFile.h"

namespace kelvanor {

RunValueChange ApplyRunValue(const platform::Host& host, bool start) {
    if (platform::OpenRunKey(host) != 0) {
        return RunValueChange::Failed;
    }
    if (start) {
        // SetRunValue writes through a temporary file, renames it over the
        // entry and flushes both the file and the folder.
        return platform::SetRunValue(host, layout::kRunValueName, layout::kStarter) == 0
                   ? RunValueChange::Set
                   : RunValueChange::Failed;
    }
    return platform::DeleteRunValue(host, layout::kRunValueName) == 0 ? RunValueChange::Deleted
                                                                      : RunValueChange::Failed;
}

int MarkStartMinimized(const platform::Host& host) {
    return platform::WriteFileBytes(host, kStartMinimizedMarker, "1\r\n");
}

bool TakeStartMinimized(const platform::Host& host) {
    return platform::DeleteFile(host, kStartMinimizedMarker) == 0;
}

} // namespace kelvanor
