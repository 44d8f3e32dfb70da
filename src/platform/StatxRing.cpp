// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StatxRing.h"

#include <cerrno>
#include <fcntl.h>
#include <vector>

#ifdef KELVANOR_HAVE_LIBURING
#include <liburing.h>
#endif

namespace kelvanor::platform::detail {

#ifdef KELVANOR_HAVE_LIBURING

// The ring and the memory the kernel writes the answers into.
struct StatxRing::Ring {
    io_uring ring{};
    // Set once the ring is initialised, so the destructor never tears down one that was not.
    bool ready = false;
    // Requests added since the last Complete, and so also the next free slot.
    unsigned queued = 0;
    // Sized once in Make and not resized after, as requests carry pointers to its elements.
    std::vector<struct statx> entries;
    // By slot: 0, an errno, or EINPROGRESS before the answer is in.
    std::vector<int> errors;

    ~Ring() {
        if (ready) {
            io_uring_queue_exit(&ring);
        }
    }
};

std::unique_ptr<StatxRing> StatxRing::Make(unsigned slots) {
    auto ring = std::make_unique<Ring>();
    if (slots == 0 || io_uring_queue_init(slots, &ring->ring, 0) < 0) {
        return nullptr;
    }
    ring->ready = true;
    // A kernel with io_uring but without its statx would answer every request
    // with EINVAL: ask it first.
    io_uring_probe* probe = io_uring_get_probe_ring(&ring->ring);
    const bool hasStatx = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe != nullptr) {
        io_uring_free_probe(probe);
    }
    // `ready` is already set, so leaving here also closes the ring through ~Ring.
    if (!hasStatx) {
        return nullptr;
    }
    ring->entries.resize(slots);
    ring->errors.resize(slots);
    return std::unique_ptr<StatxRing>(new StatxRing(std::move(ring)));
}

unsigned StatxRing::slots() const {
    return static_cast<unsigned>(ring_->entries.size());
}

// At most slots() calls may come between two Completes; the slot is not checked against the end.
// Nothing is submitted here, so `name` must stay valid until Complete.
unsigned StatxRing::Add(int directory, const char* name, unsigned mask) {
    const unsigned slot = ring_->queued++;
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
    io_uring_prep_statx(sqe, directory, name, AT_SYMLINK_NOFOLLOW, mask, &ring_->entries[slot]);
    // Answers may arrive in any order; the slot number travels with the request to tell them
    // apart.
    io_uring_sqe_set_data64(sqe, slot);
    ring_->errors[slot] = EINPROGRESS;
    return slot;
}

bool StatxRing::Complete() {
    const unsigned queued = ring_->queued;
    // The next Add starts at slot 0 again and overwrites, so read the answers of this batch before
    // that.
    ring_->queued = 0;
    unsigned answered = 0;
    while (answered < queued) {
        // Submits what is queued and waits for the rest: with 5 of 8 answered, for 3 more. An
        // interrupted wait still collects what has arrived and goes round again.
        const int result = io_uring_submit_and_wait(&ring_->ring, queued - answered);
        if (result < 0 && result != -EINTR && result != -EAGAIN) {
            // Requests may still be under way in the kernel and write into
            // the answers: the ring and its memory are never given back.
            failed_ = true;
            return false;
        }
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_for_each_cqe(&ring_->ring, head, cqe) {
            // The kernel answers with a negated errno: -2 is stored as 2, ENOENT.
            ring_->errors[io_uring_cqe_get_data64(cqe)] = cqe->res < 0 ? -cqe->res : 0;
            ++seen;
        }
        // Gives the read entries back to the kernel, so only after the loop has finished with
        // them.
        io_uring_cq_advance(&ring_->ring, seen);
        answered += seen;
    }
    return true;
}

int StatxRing::Error(unsigned slot) const {
    return ring_->errors[slot];
}

// Filled in only where Error(slot) is 0. The reference points into the ring's memory, which a
// later batch reuses.
const struct statx& StatxRing::Entry(unsigned slot) const {
    return ring_->entries[slot];
}

#else

struct StatxRing::Ring {};

// Without liburing there is never a ring: callers get the same null as from a kernel lacking statx
// support, so one fallback covers both.
std::unique_ptr<StatxRing> StatxRing::Make(unsigned) {
    return nullptr;
}

unsigned StatxRing::slots() const {
    return 0;
}

unsigned StatxRing::Add(int, const char*, unsigned) {
    return 0;
}

bool StatxRing::Complete() {
    return false;
}

int StatxRing::Error(unsigned) const {
    return ENOSYS;
}

const struct statx& StatxRing::Entry(unsigned) const {
    static const struct statx none {};
    return none;
}

#endif

StatxRing::StatxRing(std::unique_ptr<Ring> ring) : ring_(std::move(ring)) {}

StatxRing::~StatxRing() {
    // release() lets go of the pointer without running ~Ring, so the answer memory stays
    // allocated.
    if (failed_) {
        (void)ring_.release(); // see Complete
    }
}

} // namespace kelvanor::platform::detail
