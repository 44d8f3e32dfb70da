// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"

namespace kelvanor {

// What the results window asks, at the click of a cleaning command, of the
// window in which the drive is chosen.
class DriveChoice {
public:
    virtual ~DriveChoice() = default;
    // The kind of the drive chosen there at this moment.
    virtual platform::DriveKind ChosenDriveKind() const = 0;
};

} // namespace kelvanor
