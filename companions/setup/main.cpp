// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-setup: installs ZR Kelvanor into its system root (KELVANOR_ROOT,
// by default ~/.local/share/kelvanor) from the build it lies in.

#include "platform/Host.h"
#include "platform/Install.h"
#include "setup/Setup.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kelvanor-setup [--launcher PATH]\n"
    "       kelvanor-setup --help | --version\n"
    "Installs ZR Kelvanor into its system root, KELVANOR_ROOT (by default\n"
    "$XDG_DATA_HOME/kelvanor, ~/.local/share/kelvanor), from the programs,\n"
    "pictures and documents beside this program. Running it again updates the\n"
    "programs and keeps the configuration, saved trees and Safe Area.\n"
    "  --launcher PATH  the menu entry starts the executable PATH (an absolute\n"
    "                   path) instead of C:\\KELVANOR\\ZRKELVA.EXE\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "kelvanor-setup: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Why `path` cannot be the program the menu entry starts, or "" when it can.
std::string LauncherProblem(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return "the launcher '" + path + "' is not an absolute path";
    }
    if (!kelvanor::platform::HostEntryExists(path)) {
        return "the launcher '" + path + "' does not exist";
    }
    if (!kelvanor::platform::HostIsExecutableFile(path)) {
        return "the launcher '" + path + "' is not an executable file";
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The first argument decides: --help and --version answer at once,
    // --launcher takes exactly one path, anything else is a mistake.
    std::string launcher;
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
        if (argument != "--launcher") {
            return UsageError("unknown argument '" + std::string(argument) + "'");
        }
        if (argc < 3) {
            return UsageError("--launcher needs the path of an executable");
        }
        if (argc > 3) {
            return UsageError("unknown argument '" + std::string(argv[3]) + "'");
        }
        launcher = argv[2];
        if (const std::string problem = LauncherProblem(launcher); !problem.empty()) {
            return UsageError(problem);
        }
    }
    kelvanor::setup::SetupSources sources = kelvanor::setup::SetupSources::FromEnvironment();
    sources.launcherProgram = launcher;
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    return kelvanor::setup::RunSetup(host, sources, std::cout);
}
