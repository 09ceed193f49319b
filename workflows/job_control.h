#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"
#include "workflows/selector_results.h"

#include <atomic>
#include <cstddef>

namespace workflows {

// The steps of a job as a progress display names them.
enum class job_step {
    list,      // downloading the resolver list
    measuring, // probing the resolvers
    writing,   // writing the chosen servers to the adapter
    checking,  // checking that the written servers are in force and answer
};

// What a front end shows while a job runs: the step and, while measuring,
// how many resolvers have finished out of how many. `done` counts finished
// probes whatever their order, so it never runs ahead of the truth. Called
// on the job's own thread, never on a probe's; an implementation hands the
// figures to its display and returns at once.
class job_progress {
public:
    virtual ~job_progress() = default;
    virtual void progressed(job_step step, std::size_t done, std::size_t total) = 0;
    // While measuring: one resolver's probe has finished, with the row it
    // makes (unranked yet: `chosen` is none). Rows come in list order, each
    // once, after the `progressed` that counts it. Same thread as above.
    virtual void resolver_finished(const dns_info& /*row*/) {}
};

// How a front end steers the jobs of one selector: it asks them to stop, and
// learns whether one is in the middle of a write, which must be let finish
// (or roll back) rather than cut off with NetworkManager's checkpoint alive.
//
// The line between "not yet writing" and "writing" is drawn by begin_write:
// a stop requested before it wins and nothing is written; a stop requested
// after it sees writing() true. Both sides use sequentially consistent
// atomics, so one of them always sees the other.
class job_control {
public:
    // Async-signal-safe.
    void request_stop() noexcept { stop.request(); }
    bool stop_requested() const noexcept { return stop.requested(); }
    const stop_signal& stop_signal_of_jobs() const noexcept { return stop; }

    // True from a successful begin_write until its end_write.
    bool writing() const noexcept { return write_running.load(); }
    // True once any write has begun: a job stopped after it (the public pair
    // written, then the stop) must not be reported as one that wrote nothing.
    bool has_written() const noexcept { return written.load(); }

    // Called right before a job writes to an adapter. Returns false, and
    // marks nothing, when a stop came first.
    bool begin_write() noexcept {
        write_running.store(true);
        if (stop.requested()) {
            write_running.store(false);
            return false;
        }
        written.store(true);
        return true;
    }
    void end_write() noexcept { write_running.store(false); }

    // The display of every job's progress. Not thread-safe: attach before any
    // job starts. May stay unset.
    void attach_progress(job_progress& display) noexcept { progress = &display; }
    void report(job_step step, std::size_t done = 0, std::size_t total = 0) const {
        if (progress != nullptr) {
            progress->progressed(step, done, total);
        }
    }
    void report_finished(const dns_info& row) const {
        if (progress != nullptr) {
            progress->resolver_finished(row);
        }
    }

private:
    job_progress* progress = nullptr;
    stop_signal stop;
    std::atomic<bool> write_running{false};
    std::atomic<bool> written{false};
};

// Runs `write` (an adapter write returning a result_code) unless a stop came
// first, in which case nothing is written and the result is stopped. Once
// the write has begun it runs to its end: its own check decides whether it
// stays or is rolled back. `job` may be null (nothing can stop the job).
template <typename write_operation>
result_code write_unless_stopped(job_control* job, write_operation write) {
    if (job == nullptr) {
        return write();
    }
    if (!job->begin_write()) {
        return result_code::stopped;
    }
    const auto result = write();
    job->end_write();
    return result;
}

} // namespace workflows
