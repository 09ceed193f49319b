/*
 * Downloads the resolver list, measures it together with the servers in use and hands back ranked
 * rows, choosing no pair. A failed trust check or download ends the job before anything is
 * measured, with the elapsed time still filled in.
 */
#include "workflows/job_lines.h"
#include "workflows/ranking.h"
#include "workflows/selector_workflows.h"

#include <string>
#include <vector>

namespace workflows {

result_code freshen_dns(selector_services& services, progress_log& log,
                        const probing_options& probing, freshen_dns_info_result_data& result) {
    const auto start = services.tick_count();
    job_info(log, job_event_kind::refreshing_list);
    if (const auto code = refuse_unreadable_dot_trust(probing.dot_trust_problem, log);
        code != result_code::success) {
        result.elapsed = elapsed_text(start, services.tick_count());
        return code;
    }
    if (probing.job != nullptr) {
        probing.job->report(job_step::list);
    }
    dns_list list;
    const auto code = services.request_dns_list(list, log);
    if (code != result_code::success) {
        result.elapsed = elapsed_text(start, services.tick_count());
        return code;
    }
    // Settled before the servers in use are read, so that a change left unchecked is not measured
    // as the current setting.
    services.settle_unfinished_writes(log);
    const auto in_use = servers_in_use(services, log);
    // The resolvers the race will measure, the servers in use among them.
    job_info(log, job_event_kind::refresh_measuring,
             {resolvers_to_measure(list, in_use, services.ipv6_reachable())});
    auto measured = measure_resolvers(services, log, list, probing, probe_wording::refresh, in_use);
    // Taken before judging and ranking, so the time covers download and measurement only.
    result.elapsed = elapsed_text(start, services.tick_count());
    judge_uncached_zone(measured, probing.uncached_zone, log);
    // Filled before the outcome is checked: a stopped or locally failed run still returns the rows
    // it has.
    result.rows = ranked_rows(measured, measured.stub);
    if (measured.local_fault) {
        return result_code::local_resource_failed;
    }
    return measured.stopped ? result_code::stopped : result_code::success;
}

} // namespace workflows
