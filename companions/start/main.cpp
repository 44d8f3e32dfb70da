// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-start (C:\KELVANOR\ZRSTART.EXE): starts ZR Kelvanor minimized and
// ends. No window of its own.

#include "platform/Host.h"
#include "start/Starter.h"

int main() {
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    return kelvanor::start::StartMainProgramMinimized(host) == 0 ? 0 : 1;
}
