// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a test binary (LD_PRELOAD), this stands for a kernel without
// openat2 (ENOSYS) or a container whose seccomp filter refuses it (EPERM):
// every openat2 made through syscall(2), as the platform layer makes it,
// fails with KELVANOR_REFUSAL (the errno this library is built with), and
// every other system call goes through. The platform layer then resolves
// paths with its component-by-component walk.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {

// The errno openat2 is refused with; found by a test that checks the refusal
// is in place.
int kelvanor_openat2_refusal() {
    return KELVANOR_REFUSAL;
}

long syscall(long number, ...) noexcept {
    // The kernel takes six arguments at most; those not given are not read
    // by the call they are passed on to.
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments) {
        argument = va_arg(list, long);
    }
    va_end(list);
    if (number == SYS_openat2) {
        errno = KELVANOR_REFUSAL;
        return -1;
    }
    using Syscall = long (*)(long, ...);
    static const auto next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                arguments[5]);
}

} // extern "C"
