// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-spawn-bench [RUNS]: how long StartProgram takes to hand a program
// over (a notice program, a disk tool): it starts the program detached and
// never waits for it, so its time does not grow with the program's. The
// program here runs for 200 ms (a script that sleeps). Beside it, in the
// same run: a bare posix_spawn of the same script (no session of its own,
// no reaper), and the shell's way, system("script &"). Prints the best and
// the median of RUNS runs (default 50) of each, in milliseconds.

#include "platform/Host.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> runs;
    void Add(Clock::duration elapsed) {
        runs.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    double Best() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    if (runs <= 0) {
        std::fputs("usage: kelvanor-spawn-bench [RUNS]\n", stderr);
        return 2;
    }
    std::string root = (fs::temp_directory_path() / "kelvanor-spawn-bench-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string install = root + "/drives/C/KELVANOR";
    fs::create_directories(install);
    std::string script = install + "/SLOW.EXE";
    std::ofstream(script) << "#!/bin/sh\nsleep 0.2\n";
    fs::permissions(script, fs::perms(0755), fs::perm_options::replace);
    const kelvanor::platform::Host host(root);

    Figures started;
    Figures spawned;
    Figures shell;
    std::vector<pid_t> children;
    const std::string background = "'" + script + "' &";
    for (int run = 0; run < runs; ++run) {
        auto begin = Clock::now();
        if (kelvanor::platform::StartProgram(host, "C:\\KELVANOR\\SLOW.EXE") != 0) {
            std::fputs("StartProgram failed\n", stderr);
            return 1;
        }
        started.Add(Clock::now() - begin);

        char* args[] = {script.data(), nullptr};
        pid_t child = 0;
        begin = Clock::now();
        if (::posix_spawn(&child, script.c_str(), nullptr, nullptr, args, environ) != 0) {
            std::fputs("posix_spawn failed\n", stderr);
            return 1;
        }
        spawned.Add(Clock::now() - begin);
        children.push_back(child);

        begin = Clock::now();
        if (std::system(background.c_str()) != 0) {
            std::fputs("system failed\n", stderr);
            return 1;
        }
        shell.Add(Clock::now() - begin);
    }
    for (pid_t child : children) {
        ::waitpid(child, nullptr, 0);
    }
    // The detached programs and their reapers end within the sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    fs::remove_all(root);

    std::printf("a program that runs 200 ms, %d runs, milliseconds until the caller goes on:\n",
                runs);
    std::printf("StartProgram        best %7.3f  median %7.3f\n", started.Best(), started.Median());
    std::printf("posix_spawn alone   best %7.3f  median %7.3f\n", spawned.Best(), spawned.Median());
    std::printf("system(\"... &\")     best %7.3f  median %7.3f\n", shell.Best(), shell.Median());
    std::printf("StartProgram / posix_spawn (medians): %.2f\n",
                started.Median() / spawned.Median());
    return 0;
}
