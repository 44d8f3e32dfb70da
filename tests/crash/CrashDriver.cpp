// SPDX-License-Identifier: GPL-3.0-or-later
// The process that the crash test kills: it does one kind of work on a system
// root and is killed with SIGKILL somewhere inside it.
//   kelvanor-crash-driver config ROOT FIRST-STEP   rewrites the configuration
//                                                  file in a cycle, until killed
//   kelvanor-crash-driver save ROOT                Save then clean all of the found list
//   kelvanor-crash-driver restore ROOT             restores the whole Safe Area
// When fd 3 is open it gets one byte once the work starts, so the test can
// time its kill from there. When fd 4 is open too, the work is paced: at each
// of its points (a rewrite done, a file saved and deleted, a file restored)
// the driver writes one more byte to fd 3 and goes on only once it has read
// a byte from fd 4; the end of fd 4 lets it run freely from then on.
#include "CrashSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

void TellStarted() {
    const char ready = 'R';
    (void)::write(3, &ready, 1);
}

bool paced = true;

void ReachedPoint() {
    if (!paced) {
        return;
    }
    const char point = 'P';
    (void)::write(3, &point, 1);
    char go = 0;
    ssize_t got = 0;
    while ((got = ::read(4, &go, 1)) < 0 && errno == EINTR) {
    }
    paced = got == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s config|save|restore ROOT [FIRST-STEP]\n", argv[0]);
        return 2;
    }
    const std::string_view mode = argv[1];
    const kelvanor::platform::Host host(argv[2]);
    if (mode == "config" && argc == 4) {
        // Bounded, in case no kill comes: a few minutes of rewrites at most.
        int step = std::atoi(argv[3]);
        TellStarted();
        for (int done = 0; done < 100000; ++done, ++step) {
            kelvanor::crash::RunConfigStep(host, step);
            ReachedPoint();
        }
        return 0;
    }
    if (mode == "save") {
        TellStarted();
        kelvanor::crash::SaveFoundFiles(host, ReachedPoint);
        return 0;
    }
    if (mode == "restore") {
        TellStarted();
        kelvanor::crash::RestoreSafeArea(host, ReachedPoint);
        return 0;
    }
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], argv[1]);
    return 2;
}
