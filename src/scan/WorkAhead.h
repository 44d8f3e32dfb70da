// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Work done ahead on helper threads for one thread that takes the results in
// a fixed order: the drive walk lists the directories ahead of the one that
// writes the file list, the matcher reads the files ahead of the line it
// writes. What the writer writes never depends on how many helpers there are.

namespace kelvanor::scan {

// The number of threads a scan step uses: `requested`, or, when it is 0,
// twice as many as the machine runs at once (at most 64). The helpers spend
// much of their time waiting for the kernel (a folder or an inode read from
// the disk on a cold cache, a batch of entries on a warm one), so twice the
// cores keeps both the cores and the disk busy.
inline int ScanThreads(int requested) {
    if (requested > 0) {
        return requested;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : static_cast<int>(std::min(2 * machine, 64u));
}

// Helpers beside the writer for `threads` threads: none for one thread, so the
// writer does all the work itself, otherwise one per thread, as the writer
// mostly waits for them.
inline int HelpersFor(int threads) {
    return threads <= 1 ? 0 : threads;
}

// Jobs are pushed and taken in order by one thread, the consumer. Helpers
// prepare the jobs at most `window` ahead of the consumer. A job that no helper
// has started when the consumer reaches it is handed out unprepared, and the
// consumer does the work itself: without helpers every job goes that way, so
// one thread runs the same code.
//
// Waking a sleeping thread is dear, so it is done for a run of jobs: sleeping
// helpers are woken once a quarter of the window waits for them (or when the
// consumer finds the next job not started), and a helper that finishes a job
// takes the next one without sleeping in between.
template <typename Job> class WorkAhead {
public:
    // Prepares one job on helper `helper` (0 to helpers - 1).
    using Prepare = std::function<void(Job& job, int helper)>;

    WorkAhead(int helpers, std::size_t window, Prepare prepare)
        : prepare_(std::move(prepare)), window_(std::max<std::size_t>(window, 1)),
          wakeAt_(std::max<std::size_t>(window_ / 4, 1)) {
        threads_.reserve(static_cast<std::size_t>(std::max(helpers, 0)));
        for (int helper = 0; helper < helpers; ++helper) {
            threads_.emplace_back([this, helper] { Run(helper); });
        }
    }

    // Stops the helpers after the jobs they are preparing; the jobs not taken
    // are dropped.
    ~WorkAhead() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        helperWake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Appends a job (consumer).
    void Push(Job job) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            slots_.emplace_back(std::move(job));
            wake = sleeping_ > 0 && Waiting() >= wakeAt_;
        }
        if (wake) {
            helperWake_.notify_one();
        }
    }

    // Jobs pushed and not yet popped (consumer).
    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return slots_.size();
    }

    // The oldest job not yet popped, with `prepared` telling whether a helper
    // prepared it. Valid until Pop. There must be one (pending() > 0).
    Job& Next(bool& prepared) {
        std::unique_lock lock(mutex_);
        Slot& front = slots_.front();
        if (front.state == State::Waiting) {
            front.state = State::Taken;
            claimed_ = 1;
            prepared = false;
            // The helpers are behind or asleep: one joins in with the rest.
            const bool wake = sleeping_ > 0 && Waiting() > 0;
            lock.unlock();
            if (wake) {
                helperWake_.notify_one();
            }
            return front.job;
        }
        consumerWaiting_ = true;
        consumerWake_.wait(lock, [&] { return front.state == State::Prepared; });
        consumerWaiting_ = false;
        front.state = State::Taken;
        prepared = true;
        return front.job;
    }

    // Done with the job Next handed out.
    void Pop() {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            slots_.pop_front();
            --claimed_;
            wake = sleeping_ > 0 && Waiting() >= wakeAt_;
        }
        if (wake) {
            helperWake_.notify_one();
        }
    }

private:
    enum class State : unsigned char { Waiting, Preparing, Prepared, Taken };
    struct Slot {
        explicit Slot(Job&& pushed) : job(std::move(pushed)) {}
        Job job;
        State state = State::Waiting;
    };

    // Jobs a helper may start now (with the mutex held).
    std::size_t Waiting() const { return std::min(slots_.size(), window_) - claimed_; }

    void Run(int helper) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!stopping_ && Waiting() == 0) {
                ++sleeping_;
                helperWake_.wait(lock, [&] { return stopping_ || Waiting() > 0; });
                --sleeping_;
            }
            if (stopping_) {
                return;
            }
            // References into the deque stay valid while jobs are pushed at
            // its back; the front is popped only once its job was taken.
            Slot& slot = slots_[claimed_++];
            slot.state = State::Preparing;
            // More than a run waits: another helper joins in.
            const bool more = sleeping_ > 0 && Waiting() >= wakeAt_;
            lock.unlock();
            if (more) {
                helperWake_.notify_one();
            }
            prepare_(slot.job, helper);
            lock.lock();
            slot.state = State::Prepared;
            if (consumerWaiting_ && &slot == &slots_.front()) {
                consumerWake_.notify_one();
            }
        }
    }

    Prepare prepare_;
    const std::size_t window_;
    const std::size_t wakeAt_; // waiting jobs that wake a sleeping helper
    mutable std::mutex mutex_;
    std::condition_variable helperWake_;
    std::condition_variable consumerWake_;
    std::deque<Slot> slots_;   // from the consumer's next job on
    std::size_t claimed_ = 0;  // slots_[0, claimed_) are no longer Waiting
    std::size_t sleeping_ = 0; // helpers waiting for a job
    bool consumerWaiting_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last: started after everything above
};

} // namespace kelvanor::scan
