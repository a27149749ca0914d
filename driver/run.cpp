#include "driver/run.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "driver/dialogue.h"
#include "driver/monthly_tables.h"
#include "driver/not_estimated.h"
#include "driver/patched_files.h"
#include "driver/reader.h"
#include "driver/run_context.h"
#include "driver/run_period.h"
#include "driver/run_tables.h"
#include "driver/season_loop.h"
#include "driver/season_workers.h"
#include "engine/engine_work.h"
#include "engine/season_engine.h"
#include "io/files.h"
#include "io/interruption.h"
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

// Refuses, before a log is made, patched files whose names clash or would replace the gauge list
// or a log, and anything a file cannot replace in their place: the checks the run makes again
// once it has read the data files, made here from the names the gauge list gives, so that a run
// that would stop on them writes no log either.
void check_patched_before_logs(const RunRequest& request, const RunFiles& files) {
    const RunSettings& s = request.settings;
    if (s.IDIAG > 2 || files.data.empty()) return;
    auto names = std::make_unique<RunTables>();
    names->NG = static_cast<std::int32_t>(files.data.size());
    for (int g = 1; g <= names->NG; ++g)
        names->NGAUGE(g) = fixed_text(files.data[static_cast<std::size_t>(g - 1)], kNameWidth);
    check_patched_file_names(*names, request.folders);
    check_patched_files_apart(*names, file_name(s.FNAMES), request.printed_path,
                              s.IDIAG >= 2 ? request.plotted_path : "", request.folders);
    check_patched_file_places(*names, request.folders);
}

// Refuses a log whose place holds what a file must not replace (a folder, a named pipe, a
// device): the log is put there by rename, which would remove it.
void check_log_place(const std::string& what, const std::string& path) {
    const std::string thing = in_the_way(path);
    if (thing.empty()) return;
    throw RunStop("The " + what + " " + rainex::quoted(file_name(path)) + " would replace the " +
                  thing + " " + rainex::quoted(file_name(path)) + ": move or rename that " + thing +
                  "; the run stops here.");
}

// Makes and heads the logs that the level asks for, at the paths given, once their paths are
// known to be free of the run's other files. As in the dialogue, the logs are made only when the
// gauge list has given its data file names; otherwise the reading stage stops the run on it.
// Each log is written under a temporary name of its own and put in place when the run ends
// (put_logs_in_place), so that what stands at its name is never written through, a second run
// at once never mixes its lines into it, and a run stopped from outside leaves the earlier log
// as it was.
void make_given_logs(const RunRequest& request, RunContext& ctx) {
    const RunSettings& s = ctx.settings;
    if (s.IDIAG < 1) return;
    const RunFiles files = listed_files(s, ctx.folders);
    const std::string gauge_list = file_name(s.FNAMES);
    std::string clash = log_clash(request.printed_path, gauge_list, "", files);
    if (!clash.empty()) {
        throw RunStop("The printed-output log " + rainex::quoted(request.printed_path) + ": " +
                      clash + "; the run stops here.");
    }
    if (s.IDIAG >= 2) {
        clash = log_clash(request.plotted_path, gauge_list, request.printed_path, files);
        if (!clash.empty()) {
            throw RunStop("The plotted-output log " + rainex::quoted(request.plotted_path) + ": " +
                          clash + "; the run stops here.");
        }
    }
    if (!files.listed) return;
    check_patched_before_logs(request, files);
    check_log_place("printed-output log", request.printed_path);
    if (s.IDIAG >= 2) check_log_place("plotted-output log", request.plotted_path);
    ctx.printed.create_temporary(request.printed_path);
    write_printed_head(ctx.printed.stream(), s);
    if (s.IDIAG >= 2) {
        ctx.plotted.create_temporary(request.plotted_path);
        write_plotted_head(ctx.plotted.stream(), s);
    }
}

// A run given its settings that stops on a fault leaves its logs as far as it wrote them, as the
// dialogue's run does: each is closed and put in place. A log that cannot be written in full is
// removed, and the file of its name is left as it was. A run stopped from outside puts none in
// place: its logs' temporary files go with the run's context, and the earlier logs stay.
void put_logs_in_place(RunContext& ctx) {
    for (OutputFile* log : {&ctx.printed, &ctx.plotted}) {
        try {
            log->close();
            log->put_in_place();
        } catch (const RunStop&) {
            log->discard();
        }
    }
}

// Opens the gauge list named in the settings for reading, or stops the run saying why not.
void open_gauge_list(RunContext& ctx) {
    const std::string gauge_list = file_name(ctx.settings.FNAMES);
    if (!file_exists(gauge_list)) {
        throw RunStop("The gauge list file " + rainex::quoted(gauge_list) +
                      " does not exist; the run stops here.");
    }
    std::string reason;
    if (!open_input(ctx.gauge_list, gauge_list, &reason)) {
        throw RunStop("The gauge list file " + rainex::quoted(gauge_list) +
                      " exists but cannot be opened for reading (" + reason +
                      "); the run stops here.");
    }
}

// The set-up of a run given its settings: the banner, the gauge list opened, the logs made.
void given_set_up(const RunRequest& request, RunContext& ctx) {
    ctx.settings = request.settings;
    ctx.folders = request.folders;
    const RunSettings& s = ctx.settings;
    if (s.IDIAG < 0 || s.IDIAG > 4) {
        throw RunStop("The diagnostics level " + std::to_string(s.IDIAG) +
                          " is not one of 0, 1, 2, 3 or 4; the run stops here.",
                      2);
    }
    write_banner(ctx.console, Banner::Console);
    open_gauge_list(ctx);
    make_given_logs(request, ctx);
}

// The stages after the set-up, in their order. Each takes the run context (console, settings,
// logs) and the run-wide tables, and ends the run early only by throwing RunStop.
int later_stages(RunContext& ctx, RunTables& t, RunOutcome* outcome) {
    stop_if_interrupted("start", [] { return "before the data files were read"; });
    read_inputs(ctx, t);
    check_logs_made(ctx);
    // A log that cannot be written (a full disk) stops the run here, before the seasons.
    ctx.printed.check();
    ctx.plotted.check();

    fix_run_period(t, ctx.settings);
    // Patched file names that clash, and anything a file cannot replace in their place, are
    // refused now, before any season is worked. From here on no other run writes patched files
    // into their folders until this one has put its own in place.
    if (ctx.settings.IDIAG <= 2) {
        check_patched_file_names(t, ctx.folders);
        check_patched_files_apart(t, file_name(ctx.settings.FNAMES),
                                  ctx.printed.is_open() ? ctx.printed.name() : "",
                                  ctx.plotted.is_open() ? ctx.plotted.name() : "", ctx.folders);
        check_patched_file_places(t, ctx.folders);
        lock_patched_folders(t, ctx.patched_folders, ctx.console, ctx.folders);
    }
    if (outcome) {
        outcome->results = std::make_unique<RunResults>();
        outcome->results->keep_fit = outcome->keep_fit;
        outcome->results->keep_se = outcome->keep_se;
    }
    RunResults* const results = outcome ? outcome->results.get() : nullptr;
    // The tables as every season will find them, for work a command does beside the run.
    if (ctx.on_read) ctx.on_read(std::as_const(t));
    const SeasonEngine engine = MethodEngine{ctx.settings.method};
    const int lanes =
        season_lanes(t.NSEAS, ctx.settings.IDIAG, ctx.season_threads, available_cores());
    if (lanes > 1) {
        // Several seasons at once, each lane with work tables of its own (season_workers.h).
        SeasonWorkers workers(lanes);
        season_loop(t, ctx.settings, workers, ctx.sinks(), engine, results);
    } else {
        auto work = new_engine_work();  // the engine's work tables, about 1.2 MB, not filled
        season_loop(t, ctx.settings, *work, ctx.sinks(), engine, results);
    }
    if (outcome) outcome->seasons_worked = t.NSEAS;
    if (ctx.settings.IDIAG > 0) {
        outlier_totals(ctx.printed.stream(), t);
        not_estimated_account(ctx.printed.stream(), t, ctx.settings.leave.min_neighbours);
    }
    // Both logs are complete now; one that could not be written in full stops the run before
    // any patched file is written.
    ctx.printed.close();
    ctx.plotted.close();
    // The logs of a run given its settings were written under temporary names; the dialogue's
    // were made in place and have none.
    ctx.printed.put_in_place();
    ctx.plotted.put_in_place();
    patched_files(t, ctx.settings, ctx.console, ctx.folders);  // ends "There you go!"
    return season_months_not_estimated(t) > 0 ? kSomeNotEstimated : 0;
}

// Runs the stages and turns the end of the run into its exit status; message receives the
// console's last line, or the line written to stops for a run that stopped.
template <class Stages>
int guarded(std::ostream& console, std::ostream& stops, std::string& message, Stages&& stages) {
    try {
        const int status = stages();
        message = "There you go!";
        // A console that could not take the closing message has not reported success.
        console.flush();
        return console ? status : 1;
    } catch (const Interrupted& stop) {
        // Stopped from outside at a safe point: the temporary files are gone with the stages'
        // objects; no patched file was put in place, as they are put in place after the last.
        message =
            "The run was interrupted by " + stop.by_where() + "; no patched file was replaced.";
        console.flush();
        // The dialogue and a batch group end their console with it; a command given its own
        // stream for stops writes it there itself, with what else it left unwritten.
        if (&stops == &console) {
            console << message << '\n';
            console.flush();
        }
        return stop.status();
    } catch (const RunStop& stop) {
        message = stop.what();
        console.flush();
        stops << stop.what() << '\n';
        stops.flush();
        return stop.status() != 0 ? stop.status() : 1;
    } catch (const std::exception& e) {
        message = std::string("The run stopped on an unexpected fault: ") + e.what();
        console.flush();
        stops << message << '\n';
        stops.flush();
        return 1;
    }
}

}  // namespace

int run(std::istream& in, std::ostream& console, int season_threads) {
    std::string message;
    return guarded(console, console, message, [&] {
        RunContext ctx(console);
        ctx.season_threads = season_threads;
        auto tables = std::make_unique<RunTables>();  // about 1.4 MB: one allocation for the run
        Console answers(in);
        set_up(answers, ctx);
        return later_stages(ctx, *tables, nullptr);
    });
}

RunOutcome run_given(const RunRequest& request, std::ostream& console) {
    RunOutcome outcome;
    outcome.settings = request.settings;
    outcome.keep_fit = request.keep_fit;
    outcome.keep_se = request.keep_se;
    std::ostream& stops = request.stop_messages != nullptr ? *request.stop_messages : console;
    outcome.status = guarded(console, stops, outcome.message, [&] {
        RunContext ctx(console);
        ctx.season_threads = request.season_threads;
        ctx.period_advice = request.period_advice;
        ctx.on_read = request.on_read;
        try {
            given_set_up(request, ctx);
            outcome.tables = std::make_unique<RunTables>();
            return later_stages(ctx, *outcome.tables, &outcome);
        } catch (const Interrupted&) {
            throw;
        } catch (...) {
            put_logs_in_place(ctx);
            throw;
        }
    });
    return outcome;
}

std::unique_ptr<RunTables> read_given(const RunRequest& request, std::ostream& console) {
    RunContext ctx(console);
    ctx.settings = request.settings;
    ctx.settings.IDIAG = 0;
    ctx.folders = request.folders;
    ctx.period_advice = request.period_advice;
    open_gauge_list(ctx);
    auto tables = std::make_unique<RunTables>();
    read_inputs(ctx, *tables);
    fix_run_period(*tables, ctx.settings);
    return tables;
}

}  // namespace rainex
