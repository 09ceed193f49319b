#pragma once

// What the jobs (workflows/: the one-click job, the refreshes, the switch)
// report. Keep `last_kind` on the final value: the words' table test walks
// every kind up to it.
enum class job_event_kind {
    starting, // 开始自动优化DNS...
    last_kind = starting,
};

// Why a step of a job failed.
enum class job_failure {
    none,
    last_kind = none,
};
