#include "driver/run.h"

#include <exception>
#include <memory>

#include "driver/dialogue.h"
#include "driver/reader.h"
#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "io/free_form.h"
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

    free_line(ctx.console,
              "All data files have been read, but the season loop is not built yet: "
              "nothing was patched and no patched file was written.");
    return 1;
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
