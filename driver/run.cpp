#include "driver/run.h"

#include <exception>
#include <memory>

#include "driver/dialogue.h"
#include "driver/monthly_tables.h"
#include "driver/patched_files.h"
#include "driver/reader.h"
#include "driver/run_context.h"
#include "driver/run_period.h"
#include "driver/run_tables.h"
#include "driver/season_loop.h"
#include "engine/engine_work.h"
#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// The stages in their order. Each takes the run context (console, settings, logs) and the
// run-wide tables, and ends the run early only by throwing RunStop.
int run_stages(std::istream& in, RunContext& ctx) {
    auto tables = std::make_unique<RunTables>();  // about 350 kB: one allocation for the run
    RunTables& t = *tables;

    Console answers(in);
    set_up(answers, ctx);
    read_inputs(ctx, t);

    fix_run_period(t, ctx.settings);
    // Patched file names that clash are refused now, before any season is worked.
    if (ctx.settings.IDIAG <= 2) check_patched_file_names(t);
    auto work = std::make_unique<EngineWork>();  // the engine's work tables, about 300 kB
    season_loop(t, ctx.settings, *work, ctx.sinks());
    if (ctx.settings.IDIAG > 0) outlier_totals(ctx.printed.stream(), t);
    ctx.printed.close();
    patched_files(t, ctx.settings, ctx.console);  // ends "There you go!"
    return 0;
}

}  // namespace

int run(std::istream& in, std::ostream& console) {
    try {
        RunContext ctx(console);
        return run_stages(in, ctx);
    } catch (const RunStop& stop) {
        console << stop.what() << '\n';
        console.flush();
        return stop.status() != 0 ? stop.status() : 1;
    } catch (const std::exception& e) {
        console << "The run stopped on an unexpected fault: " << e.what() << '\n';
        console.flush();
        return 1;
    }
}

}  // namespace rainex
