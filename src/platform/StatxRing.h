// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <sys/stat.h>

namespace kelvanor::platform::detail {

// statx requests of one thread submitted together through io_uring: one
// system call for a whole batch, which the kernel works through on threads
// of its own. Only made where the build and the kernel offer it.
class StatxRing {
public:
    // A ring of `slots` requests, or nothing where io_uring cannot be used:
    // built without liburing, a kernel without it or without its statx,
    // turned off by the system's settings or refused by a system call filter.
    static std::unique_ptr<StatxRing> Make(unsigned slots);

    ~StatxRing();
    StatxRing(const StatxRing&) = delete;
    StatxRing& operator=(const StatxRing&) = delete;

    unsigned slots() const;

    // Queues the statx of `name` in `directory` (a symbolic link described,
    // not followed) into the next slot and returns the slot. The kernel takes
    // its copy of `name` when Complete submits it. At most `slots()` requests
    // between two Completes.
    unsigned Add(int directory, const char* name, unsigned mask);

    // Submits what is queued and waits until every request has its answer.
    // False when the ring itself failed: the slots then hold no answers and
    // the ring is not to be used again.
    bool Complete();

    // The answer in a slot after Complete: 0 and the entry, or the errno.
    int Error(unsigned slot) const;
    const struct statx& Entry(unsigned slot) const;

private:
    struct Ring;
    explicit StatxRing(std::unique_ptr<Ring> ring);

    std::unique_ptr<Ring> ring_;
    bool failed_ = false;
};

} // namespace kelvanor::platform::detail
