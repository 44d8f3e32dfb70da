// kelvanor-setup: installs ZR Kelvanor into its system root (KELVANOR_ROOT,
// by default ~/.local/share/kelvanor) from the build it lies in.

#include "platform/Host.h"
#include "setup/Setup.h"

#include <iostream>

int main() {
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    return kelvanor::setup::RunSetup(host, kelvanor::setup::SetupSources::FromEnvironment(),
                                     std::cout);
}
