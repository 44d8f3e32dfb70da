// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProgramLifecycle.h"

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"
#include "platform/StaleFiles.h"

namespace kelvanor {

bool ShowsSplashWindow(const platform::Host& host) {
    const int markerStatus = ProbeFile(host, layout::kSplashMarker);
    platform::DeleteFile(host, layout::kSplashMarker);
    return markerStatus != 0;
}

StartupValues ReadStartupValues(const platform::Host& host, std::string_view iniPath) {
    StartupValues values;
    const int status = ProbeFile(host, iniPath);
    if (status == 1) {
        StartNotice(host, layout::kNoConfigNotice);
        return values;
    }
    if (status != 0) {
        ShowErrorNotice(host, status);
        return values;
    }
    platform::RemoveStaleTemporaries(host, {layout::kInstallDir, layout::kSafeArea});

    const std::string text = ReadConfigText(host, iniPath);
    values.windowsDir = FindIniValue(text, "WINDIR95=");
    if (values.windowsDir == "NOT") {
        StartNotice(host, layout::kNoWindowsDirNotice);
        return values;
    }
    values.installFlag = FindIniValue(text, "INSTALL=");
    if (values.installFlag == "NOT") {
        StartNotice(host, layout::kNoInstallFlagNotice);
    }
    values.scandiskPath = values.windowsDir + "\\scandskw.exe";
    values.defragPath = values.windowsDir + "\\defrag.exe";
    values.goesOn = true;
    return values;
}

void DeleteWorkFiles(const platform::Host& host) {
    for (std::string_view workFile : {layout::kDirList, layout::kFileList, layout::kFoundList}) {
        platform::DeleteFile(host, workFile);
    }
}

} // namespace kelvanor
