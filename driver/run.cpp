#include "driver/run.h"

#include <exception>
#include <memory>
#include <string>

#include "driver/dialogue.h"
#include "driver/files.h"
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

// The logs are made in the set-up once the gauge list has named the data files. A log that the
// level asks for and that is not open means the gauge list read differently the second time.
void check_logs_made(const RunContext& ctx) {
    const int level = ctx.settings.IDIAG;
    if ((level >= 1 && !ctx.printed.is_open()) || (level >= 2 && !ctx.plotted.is_open())) {
        throw RunStop("The gauge list file " + rainex::quoted(file_name(ctx.settings.FNAMES)) +
                      " changed while the run read it; the run stops here.");
    }
}

// The stages in their order. Each takes the run context (console, settings, logs) and the
// run-wide tables, and ends the run early only by throwing RunStop.
int run_stages(std::istream& in, RunContext& ctx) {
    auto tables = std::make_unique<RunTables>();  // about 350 kB: one allocation for the run
    RunTables& t = *tables;

    Console answers(in);
    set_up(answers, ctx);
    read_inputs(ctx, t);
    check_logs_made(ctx);
    // A log that cannot be written (a full disk) stops the run here, before the seasons.
    ctx.printed.check();
    ctx.plotted.check();

    fix_run_period(t, ctx.settings);
    // Patched file names that clash are refused now, before any season is worked.
    if (ctx.settings.IDIAG <= 2) {
        check_patched_file_names(t);
        check_patched_files_apart(t, file_name(ctx.settings.FNAMES),
                                  ctx.printed.is_open() ? ctx.printed.name() : "",
                                  ctx.plotted.is_open() ? ctx.plotted.name() : "");
    }
    auto work = std::make_unique<EngineWork>();  // the engine's work tables, about 300 kB
    season_loop(t, ctx.settings, *work, ctx.sinks());
    if (ctx.settings.IDIAG > 0) outlier_totals(ctx.printed.stream(), t);
    // Both logs are complete now; one that could not be written in full stops the run before
    // any patched file is written.
    ctx.printed.close();
    ctx.plotted.close();
    patched_files(t, ctx.settings, ctx.console);  // ends "There you go!"
    return 0;
}

}  // namespace

int run(std::istream& in, std::ostream& console) {
    try {
        RunContext ctx(console);
        const int status = run_stages(in, ctx);
        // A console that could not take the closing message has not reported success.
        console.flush();
        return console ? status : 1;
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
