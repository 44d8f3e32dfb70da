// kelvanor-setup: installs ZR Kelvanor into its system root (KELVANOR_ROOT,
// by default ~/.local/share/kelvanor) from the build it lies in.

#include "platform/Host.h"
#include "setup/Setup.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kelvanor-setup\n"
    "       kelvanor-setup --help | --version\n"
    "Installs ZR Kelvanor into its system root, KELVANOR_ROOT (by default\n"
    "$XDG_DATA_HOME/kelvanor, ~/.local/share/kelvanor), from the programs,\n"
    "pictures and documents beside this program. Running it again updates the\n"
    "programs and keeps the configuration, saved trees and Safe Area.\n";

} // namespace

int main(int argc, char** argv) {
    // The first argument decides: --help and --version answer at once,
    // anything else is a mistake.
    if (argc > 1) {
        const std::string_view argument = argv[1];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return EXIT_SUCCESS;
        }
        if (argument == "--version") {
            std::printf("kelvanor-setup (ZR Kelvanor) %s\n", KELVANOR_VERSION);
            return EXIT_SUCCESS;
        }
        std::fprintf(stderr, "kelvanor-setup: unknown argument '%s'\n", argv[1]);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    return kelvanor::setup::RunSetup(host, kelvanor::setup::SetupSources::FromEnvironment(),
                                     std::cout);
}
