// Cost of appending one log line to a list, including the layout and the
// paint that show it, with the list already holding 100 or 100,000 lines.
// Only the visible rows are laid out and painted, so both should cost the
// same.
//
//   build/ui/toolkit/toolkit_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include "ui/skin/skin_zip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/skin_view.h"

#include <benchmark/benchmark.h>

namespace {

void append_line(toolkit::list& log, std::size_t n) {
    auto line = std::make_unique<toolkit::label>();
    line->set_text_color(0xFF1A86D2);
    line->set_text("正在测试DNS服务器 223.5.5.5 的速度 " + std::to_string(n));
    log.add(std::move(line));
    log.scroll_to_end();
}

void list_append(benchmark::State& state) {
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error);
    if (!view) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto* log = view->find_as<toolkit::list>("log_list");
    auto surface = toolkit::make_surface(600, 500);
    const auto existing = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < existing; ++i) {
        append_line(*log, i);
    }
    view->paint_all(surface.get());
    for (auto _ : state) {
        append_line(*log, log->count());
        benchmark::DoNotOptimize(view->paint(surface.get()));
    }
    state.counters["lines"] = static_cast<double>(log->count());
}

} // namespace

BENCHMARK(list_append)->Arg(100)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
