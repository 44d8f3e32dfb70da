// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/UninstallerCopy.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace kelvanor {

bool StartUninstallerCopy(const platform::Host& host) {
    const int status = ProbeFile(host, layout::kUninstaller);
    // Only a positive status ends here with a notice; the program then goes on.
    if (status > 0) {
        ShowErrorNotice(host, status);
        return false;
    }
    if (ProbeFile(host, layout::kUninstallerCopy) == 0) {
        platform::DeleteFile(host, layout::kUninstallerCopy);
    }
    // The results of the copy and the start are not looked at: finding the installed uninstaller
    // alone decides the return value.
    platform::CopyFile(host, layout::kUninstaller, layout::kUninstallerCopy);
    platform::StartProgram(host, layout::kUninstallerCopy);
    return true;
}

} // namespace kelvanor
