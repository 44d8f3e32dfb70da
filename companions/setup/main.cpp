// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-setup: installs ZR Kelvanor into its system root (KELVANOR_ROOT,
// by default ~/.local/share/kelvanor) from the build it lies in.

#include "core/CommandLine.h"
#include "platform/Host.h"
#include "platform/Install.h"
#include "setup/Setup.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kProgram = "kelvanor-setup";

constexpr const char* kUsage =
    "usage: kelvanor-setup [--launcher PATH]\n"
    "       kelvanor-setup --help | -h | --version\n"
    "Installs ZR Kelvanor into its system root, KELVANOR_ROOT (by default\n"
    "$XDG_DATA_HOME/kelvanor, ~/.local/share/kelvanor), from the programs,\n"
    "pictures and documents beside this program. Running it again updates the\n"
    "programs and keeps the configuration, saved trees and Safe Area.\n"
    "  --launcher PATH  the menu entry starts the executable PATH (an absolute\n"
    "                   path) instead of C:\\KELVANOR\\ZRKELVA.EXE; also\n"
    "                   --launcher=PATH\n"
    "'--' ends the options.\n";

constexpr kelvanor::CommandLineOption kOptions[] = {
    {"--help", "-h"},
    {"--version"},
    {"--launcher", {}, true},
};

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

int Setup(int argc, char** argv) {
    // The words decide in their order: --help and --version answer at once,
    // --launcher takes one path, anything else is a mistake.
    const kelvanor::ParsedCommandLine parsed = kelvanor::ParseCommandLine(argc, argv, kOptions);
    std::string launcher;
    bool haveLauncher = false;
    for (const kelvanor::CommandLineWord& word : parsed.words) {
        if (word.option == "--help") {
            std::fputs(kUsage, stdout);
            return EXIT_SUCCESS;
        }
        if (word.option == "--version") {
            std::printf("kelvanor-setup (ZR Kelvanor) %s\n", KELVANOR_VERSION);
            return EXIT_SUCCESS;
        }
        if (word.option != "--launcher") {
            return kelvanor::BadCommandLine(kProgram,
                                            "unknown argument '" + std::string(word.value) + "'");
        }
        if (haveLauncher) {
            return kelvanor::BadCommandLine(kProgram, "--launcher is given more than once");
        }
        launcher = word.value;
        haveLauncher = true;
    }
    if (!parsed.error.empty()) {
        return kelvanor::BadCommandLine(kProgram, parsed.error);
    }
    if (haveLauncher) {
        if (const std::string problem = LauncherProblem(launcher); !problem.empty()) {
            return kelvanor::BadCommandLine(kProgram, problem);
        }
    }
    kelvanor::setup::SetupSources sources = kelvanor::setup::SetupSources::FromEnvironment();
    sources.launcherProgram = launcher;
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    return kelvanor::setup::RunSetup(host, sources, std::cout);
}

} // namespace

// What setup tells is checked: a write that fails (a full disk) ends it with
// status 1, saying why.
int main(int argc, char** argv) {
    return kelvanor::FinishOutput(kProgram, Setup(argc, argv));
}
