// rainex network STATIONS.CSV... [options]: every station of a network infilled from its own
// best neighbours. Each station's group (the station and at most 9 neighbours) is run in memory
// as `rainex run` would run it, on a pool of worker threads; only the station's own series is
// kept. Writes each station's patched file, and when asked one CSV of every station's months, a
// JSON account and a report. --shard I/K works the stations of one shard, for a cluster's array
// job; `rainex network-merge` stacks the shards' outputs into the whole network's.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/export_options.h"
#include "cli/interrupted.h"
#include "cli/network_index.h"
#include "cli/run_options.h"
#include "driver/patched_files.h"
#include "import/csv_import.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/output_plan.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "network/account.h"
#include "network/group_run.h"
#include "network/neighbours.h"
#include "network/network_data.h"
#include "report/page.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;
using namespace rainex::network;

// The options of `network`, filled by CLI11; shard_index and shards are set from shard by the
// callback and stay 1 and 1, the whole network, when --shard is not given.
struct NetworkCommand {
    std::vector<std::string> csv_files;
    std::string coords;
    NeighbourSearch search;
    std::string out;
    int jobs = 0;
    RunOptions options;
    std::string seasons = "quarters";
    std::string csv, json, report;
    std::string shard;  // "I/K"; empty: the whole network
    int shard_index = 1, shards = 1;
    bool quiet = false;
};

// What a worker made of one station, held until its turn in the CSV and until every station is
// done (the patched file, closed under its temporary name).
struct Slot {
    // Set under the writing mutex and read there to advance the CSV; status starts at 1, so a slot
    // whose worker stopped before its run finished counts as not infilled.
    bool done = false;
    int status = 1;
    std::string message;
    // The station's CSV rows, held until every earlier station's rows are in the file, then freed.
    std::string csv_rows;
    std::string page_failed;  // why its report page could not be written
    // The station's part of the JSON account, also read for the index and the closing counts.
    nlohmann::json entry;
};

// The head of the account: what the network is and how it was worked.
nlohmann::json account_head(const NetworkCommand& c, const Network& n, const std::string& label) {
    nlohmann::json head;
    head["files"] = c.csv_files;
    head["stations"] = n.size();
    head["label"] = label;
    head["neighbours"] = c.search.neighbours;
    head["min_overlap"] = c.search.min_overlap;
    head["significance"] = c.search.alpha;
    head["selection"] =
        "forward on the station's expected error of estimation: the mean over the months of its "
        "record of 1 - R^2 on the neighbours observed in each, times 1 + p / (n - p - 1) for the "
        "p coefficients each season fits over its n rows; each next neighbour, of the "
        "candidates that lower it and remove a share of the error over the months they observed "
        "that is significant by Fisher's z test at the level significance (Bonferroni-corrected "
        "for the candidates compared), the one that lowers it most";
    head["extend"] = c.options.extend;
    head["min_neighbours"] = c.options.min_neighbours;
    // Both nearest and coordinates are null when no --coords file was given.
    head["nearest"] = c.coords.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.search.nearest);
    head["coordinates"] = c.coords.empty() ? nlohmann::json(nullptr)
                          : n.geographic   ? nlohmann::json("lat,lon (km)")
                                           : nlohmann::json("x,y");
    head["method"] = c.options.method;
    head["period"] =
        c.options.period.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.options.period);
    head["seasons"] = *parse_seasons(c.seasons);
    head["correlation"] =
        "of monthly anomalies (value less the station's calendar-month mean, over its standard "
        "deviation) over the months both stations observed";
    // Present only in a shard's account.
    if (!c.shard.empty()) head["shard"] = {{"index", c.shard_index}, {"of", c.shards}};
    return head;
}

int default_jobs() {
    // hardware_concurrency may return 0 when the count is unknown; one worker is used then.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

int stopped(std::ostream& err, const RunStop& stop, const std::string& tail) {
    // The faults of the CSV files already end by saying that nothing was written.
    const std::string_view what = stop.what();
    // A message that already ends "nothing was written." gets no tail, so the phrase is not said
    // twice; a RunStop with status 0 still ends with 1.
    err << what << (what.ends_with("nothing was written.") ? "" : tail) << '\n';
    err.flush();
    return stop.status() != 0 ? stop.status() : 1;
}

int run_network(const NetworkCommand& c, CommandLine& line) {
    const std::string label = run_label(c.options);
    GroupSettings settings;
    // The request is built with an empty path and only its settings are kept; each station's group
    // is assembled from the network in memory.
    settings.run = run_request("", c.options, label).settings;
    settings.seasons = *parse_seasons(c.seasons);
    // The fit is kept only when a report is asked for, since only the pages read it.
    settings.keep_fit = !c.report.empty();
    NeighbourSearch search = c.search;
    // The search learns the season count from the parsed seasons: quarters gives 4, months 12,
    // year 1.
    search.seasons = static_cast<int>(settings.seasons.size());
    constexpr const char* kNothing = "; nothing was written.";

    Network net;
    try {
        net = read_network(c.csv_files);
        if (!c.coords.empty()) read_coordinates(c.coords, net);
    } catch (const Interrupted& stop) {
        line.err << "The network was interrupted by " << stop.by_where() << kNothing << '\n';
        return stop.status();
    } catch (const RunStop& stop) {
        return stopped(line.err, stop, kNothing);
    }
    // Computed once from the whole network and only read by every worker's neighbour search.
    const Anomalies anomalies(net);

    // The stations of this shard, in the network's order.
    std::vector<std::size_t> targets;
    // Per the --shard help, station k belongs to shard k mod K + 1: with K = 3, stations 0, 3, 6
    // ... form shard 1.
    for (std::size_t k = 0; k < net.size(); ++k)
        if (in_shard(k, c.shard_index, c.shards)) targets.push_back(k);

    // Without --out the patched files go beside the first CSV file; the STATIONS option is
    // required, so front() has an element.
    const fs::path out =
        c.out.empty() ? fs::path(c.csv_files.front()).parent_path() : fs::path(c.out);
    const bool sharded = !c.shard.empty();
    // A shard's CSV and JSON always go into out under shard_file's name; the callback refuses
    // --csv and --json with --shard, so nothing else can be meant.
    const std::string csv_path =
        sharded ? (out / shard_file(c.shard_index, c.shards, "csv")).string() : c.csv;
    const std::string json_path =
        sharded ? (out / shard_file(c.shard_index, c.shards, "json")).string() : c.json;
    std::vector<std::string> patched(net.size()), pages(net.size());
    for (const std::size_t k : targets) {
        patched[k] = patched_file_name(net.stations[k].data_file);
        if (!c.report.empty())
            pages[k] =
                net.stations[k].data_file.substr(0, net.stations[k].data_file.find('.')) + ".html";
    }
    // A shard writes no index page; only the whole network does.
    const std::string index =
        c.report.empty() || sharded ? std::string() : (fs::path(c.report) / "index.html").string();

    // Every file, checked before anything is written.
    OutputPlan plan;
    // The files read are entered beside the files written, so the plan judges them together before
    // any folder is made or file written.
    for (const std::string& f : c.csv_files) plan.reads(f, "CSV file " + rainex::quoted(f));
    if (!c.coords.empty()) plan.reads(c.coords, "coordinates file " + rainex::quoted(c.coords));
    for (const std::size_t k : targets) {
        const std::string p = (out / patched[k]).string();
        plan.writes(p, "patched file " + rainex::quoted(p) + " of the station " +
                           quoted_name(net.stations[k].name));
    }
    if (!csv_path.empty()) plan.writes(csv_path, "CSV file " + rainex::quoted(csv_path));
    if (!json_path.empty()) plan.writes(json_path, "JSON file " + rainex::quoted(json_path));
    if (!c.report.empty()) {
        plan.writes_into(c.report, "report folder " + rainex::quoted(c.report));
        for (const std::size_t k : targets) {
            const std::string p = (fs::path(c.report) / pages[k]).string();
            plan.writes(p, "report page " + rainex::quoted(p));
        }
        if (!index.empty()) plan.writes(index, "report index " + rainex::quoted(index));
    }
    // A fault in the plan ends the command with status 1 and nothing on disk changed.
    if (!plan_sound(plan, kNothing, line.err)) return 1;
    // Folders are made only after the plan passes; a path left empty (no report, or an export file
    // with no folder part) is skipped.
    for (const fs::path& folder : {out, fs::path(c.report), fs::path(csv_path).parent_path(),
                                   fs::path(json_path).parent_path()}) {
        if (folder.empty()) continue;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            line.err << "The folder " << folder.string() << " cannot be made (" << ec.message()
                     << ")" << kNothing << '\n';
            return 1;
        }
    }
    // The CSV and JSON are opened under temporary names before any station runs, so a file that
    // cannot be made ends the command before work starts; the CSV header is written at once and
    // the rows follow in station order.
    OutputFile csv_file("CSV file"), json_file("JSON file");
    try {
        if (!csv_path.empty()) {
            csv_file.create_temporary(csv_path);
            csv_file.stream() << network_csv_header();
        }
        if (!json_path.empty()) json_file.create_temporary(json_path);
    } catch (const RunStop& stop) {
        return stopped(line.err, stop, kNothing);
    }

    // The worker pool: each worker its own tables, reused for every station it runs.
    std::vector<Slot> slots(targets.size());
    // Hands out slot indices: each worker claims the next unclaimed one until every target is
    // taken, so each station runs exactly once.
    std::atomic<std::size_t> next{0};
    std::mutex writing;
    std::size_t written = 0;  // slots whose CSV rows are in the CSV file
    std::string write_fault;
    auto worker = [&] {
        // One runner per worker, reused for each station it claims, so its tables are not rebuilt
        // per station.
        GroupRunner runner;
        for (std::size_t q = next++; q < targets.size(); q = next++) {
            // Tested before each station: after a signal the worker claims no more, and the slots
            // left stay not done.
            if (interruption_signal()) return;
            const std::size_t k = targets[q];
            const NetworkStation& s = net.stations[k];
            Slot& slot = slots[q];
            const NeighbourChoice choice = find_neighbours(net, anomalies, k, search);
            StationFiles files;
            try {
                slot.status = runner.run(net, k, choice.chosen, settings);
                // Only a run ending 0 or 3 writes files; any other status leaves the slot with no
                // files and no rows.
                if (slot.status == 0 || slot.status == 3) {
                    // The patched file is written whole under its temporary name and closed before
                    // it is renamed into place.
                    auto file = std::make_unique<OutputFile>("patched file");
                    file->create_temporary((out / patched[k]).string());
                    runner.write_patched(file->stream(), patched[k]);
                    file->close();
                    {
                        // Each station's patched file is put in place when it is complete, as a
                        // batch's group puts its own: no other command puts files into the
                        // folder meanwhile.
                        FolderLocks lock;
                        // The empty callback makes the worker wait without a word while another
                        // command holds the folder.
                        lock.lock({file->name()}, "patched file", [](const std::string&) {});
                        file->put_in_place();
                    }
                    files.patched = patched[k];
                    if (!csv_path.empty()) runner.append_csv_rows(slot.csv_rows, s.name);
                    // One CSV row per month of the station's years: a run of 30 years counts 360
                    // rows.
                    files.csv_rows = static_cast<std::size_t>(runner.outcome().tables->NYR) * 12;
                    if (!c.report.empty()) {
                        const report::PageContext context{s.name, label};
                        std::string why;
                        // A page that cannot be written does not fail the station here; its reason
                        // is kept in the slot and later makes the status 1.
                        if (report::write_page((fs::path(c.report) / pages[k]).string(),
                                               report::report_page(runner.outcome(), context), why))
                            files.page = pages[k];
                        else
                            slot.page_failed = why;
                    }
                }
            } catch (const Interrupted&) {
                // The worker stops at once; this slot stays not done and counts as unfinished in
                // the interruption message.
                return;
            } catch (const RunStop& stop) {
                // Rows and file records gathered before the stop are dropped, so the CSV and the
                // account hold nothing of the station but its failure.
                slot.status = 1;
                slot.csv_rows.clear();
                files = StationFiles{};
                slot.message = stop.what();
            }
            // Built for every station that reaches this point, failed or not, so each one has an
            // entry in the account.
            slot.entry = station_entry(net, k, choice, runner, files, c.search);
            if (slot.status == 1 && !slot.message.empty()) {
                slot.entry["status"] = 1;
                slot.entry["message"] = slot.message;
            }
            // The CSV takes the stations in their order: each finished one that is next.
            const std::lock_guard<std::mutex> lock(writing);
            // Marked done under the lock, so the loop below and every other worker see it
            // consistently.
            slot.done = true;
            // Writes the unbroken run of finished slots from written on: with slots 0 and 2 done
            // and 1 running, only slot 0 is written; when slot 1 finishes, its worker writes 1 and
            // 2.
            while (written < slots.size() && slots[written].done) {
                if (!csv_path.empty()) {
                    csv_file.stream() << slots[written].csv_rows;
                    // Swapping with an empty string releases the buffer's memory, which clear
                    // would keep.
                    std::string().swap(slots[written].csv_rows);
                }
                ++written;
            }
        }
    };
    // --jobs left at 0 means one worker per core.
    const auto workers = static_cast<std::size_t>(c.jobs > 0 ? c.jobs : default_jobs());
    {
        std::vector<std::thread> threads;
        // No more threads than stations; with no stations in the shard none is started.
        for (std::size_t w = 0; w < workers && w < targets.size(); ++w)
            threads.emplace_back(worker);
        for (std::thread& t : threads) t.join();
    }
    if (const int signal = interruption_signal()) {
        // The temporary files go with their objects: nothing is put in place.
        std::size_t finished = 0;
        // Done slots are those whose runs finished; their patched files were already put in place
        // one by one.
        for (const Slot& s : slots) finished += s.done ? 1 : 0;
        line.err << "The network was interrupted by " << signal_name(signal) << ": " << finished
                 << " of " << targets.size()
                 << " stations were worked and their patched files put in place; the CSV, "
                    "the JSON and the index were not written and files of their names are as "
                    "they were.\n";
        line.err.flush();
        return interrupted_status(signal);
    }

    FolderLocks locks;
    std::vector<nlohmann::json> entries;
    entries.reserve(slots.size());
    // Every page failure is written out, none stops the rest; any one makes the status 1.
    bool pages_failed = false;
    for (Slot& s : slots) {
        if (!s.page_failed.empty()) {
            line.err << s.page_failed << '\n';
            pages_failed = true;
        }
        entries.push_back(std::move(s.entry));
    }
    // Without a page failure, network_status decides from the entries, as the footer gives: 1,
    // else 3, else 0.
    int status = pages_failed ? 1 : network_status(entries);
    try {
        // The account is written only now, when every entry is in hand.
        if (!json_path.empty())
            json_file.stream() << account_text(account_head(c, net, label), entries);
        csv_file.close();
        json_file.close();
        // The CSV and JSON are complete under their temporary names. No other command puts
        // files into their folders while this one puts them in place.
        std::vector<std::string> whole;
        // Only the files asked for are locked and put in place.
        for (const std::string& f : {csv_path, json_path})
            if (!f.empty()) whole.push_back(f);
        // Called when another command holds one of the folders: says once that this network waits.
        locks.lock(whole, "CSV file", [&line](const std::string& f) {
            line.err << " Another command is writing files in the folder " << rainex::quoted(f)
                     << "; this network waits until it has finished.\n";
            line.err.flush();
        });
        if (!csv_path.empty()) csv_file.put_in_place();
        if (!json_path.empty()) json_file.put_in_place();
    } catch (const RunStop& stop) {
        // No tail here: patched files and perhaps one export file may already be in place.
        return stopped(line.err, stop, "");
    }
    if (!index.empty()) {
        std::string why;
        // The index is written after the CSV and JSON are in place; its failure makes the status 1
        // but leaves those files.
        if (!report::write_page(index, network_index(entries, label, status), why)) {
            line.err << why << '\n';
            status = 1;
        }
    }
    // The closing lines: what became of the stations.
    std::size_t alone = 0, failed = 0, partial = 0;
    for (const nlohmann::json& e : entries) {
        // Sorted by the first case that fits: a station that failed counts as failed, one with no
        // neighbour as alone even if its status is 3, and only then a 3 counts as partial.
        const int st = e["status"].get<int>();
        if (st != 0 && st != 3) {
            ++failed;
            line.err << "The station " << quoted_name(e["station"].get<std::string>())
                     << " was not infilled: " << e["message"].get<std::string>() << '\n';
        } else if (e["neighbours"].empty()) {
            ++alone;
        } else if (st == 3) {
            ++partial;
        }
    }
    if (!c.quiet) {
        // Infilled is what is left: 10 stations with 2 alone and 1 failed gives 7 infilled.
        line.out << " " << targets.size() << " of " << net.size() << " stations worked"
                 << (sharded ? " (shard " + c.shard + ")" : std::string()) << ": "
                 << targets.size() - alone - failed << " infilled from their neighbours ("
                 << partial << " with months not estimated), " << alone
                 << " with no neighbour left as read, " << failed << " failed; status " << status
                 << "\n";
    }
    line.out.flush();
    line.err.flush();
    // A failed write to standard output turns any status into 1.
    return line.out ? status : 1;
}

}  // namespace

void add_network_command(CLI::App& app, CommandLine& line) {
    // Shared by the option checks, the callback and the action, so the options outlive this
    // function.
    auto c = std::make_shared<NetworkCommand>();
    CLI::App* cmd = app.add_subcommand(
        "network",
        "Infill every station of a network from its own best neighbours: for each station, up "
        "to --neighbours stations whose monthly anomalies explain its own over at least "
        "--min-overlap common months (chosen one at a time, each lowering most the station's "
        "expected error in the months it is observed, while that is significant, "
        "--significance) form its group, run as 'rainex run' would; only the station's series "
        "is kept. The CSV shapes are those 'rainex import' reads.");
    cmd->add_option("STATIONS", c->csv_files, "The CSV files of the network")->required();
    cmd->add_option("--coords", c->coords,
                    "Coordinates of the stations: a CSV with the header station,lat,lon "
                    "(degrees) or station,x,y; only the --nearest stations are compared")
        ->type_name("COORDS.CSV");
    cmd->add_option("--neighbours", c->search.neighbours, "Most neighbours of a station (1 to 9)")
        ->type_name("N")
        ->check(whole_number(1, 9))
        ->default_val(9);
    cmd->add_option("--min-overlap", c->search.min_overlap,
                    "Fewest months a neighbour and the station both observed")
        ->type_name("M")
        ->check(whole_number(2, 2400))
        ->default_val(120);
    cmd->add_option("--significance", c->search.alpha,
                    "Level of the test a neighbour must pass: each next neighbour is the "
                    "candidate that lowers most the station's expected error of estimation "
                    "(given which neighbours are observed each month), of those whose share of "
                    "the error removed where they are observed is significant at this level "
                    "(Fisher's z, Bonferroni-corrected for the candidates compared); 1 takes "
                    "any that lowers it")
        ->type_name("A")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                // strtod must consume the whole text and give 0 < a <= 1: "0.05" passes, "0",
                // "1.5" and "0.05x" fail.
                char* end = nullptr;
                const double a = std::strtod(text.c_str(), &end);
                if (!text.empty() && end == text.c_str() + text.size() && a > 0.0 && a <= 1.0)
                    return "";
                return "takes a level above 0 and at most 1, such as 0.05, not " +
                       rainex::quoted(text);
            },
            ""))
        ->default_val(0.05);
    cmd->add_option("--nearest", c->search.nearest,
                    "With --coords, the nearest stations compared by correlation")
        ->type_name("K")
        ->check(whole_number(1, std::numeric_limits<int>::max()))
        ->default_val(30);
    cmd->add_option("--out", c->out,
                    "Folder for the patched files, made when missing (default: beside the first "
                    "CSV file); with --shard also the shard's CSV and JSON")
        ->type_name("DIR");
    // No default value: jobs stays 0 and the worker count is taken when the network runs; the help
    // shows the count computed when it is built.
    cmd->add_option("--jobs", c->jobs,
                    "Stations worked at once (default: the number of cores, " +
                        std::to_string(default_jobs()) + " here)")
        ->type_name("J")
        ->check(whole_number(1, std::numeric_limits<int>::max()));
    add_run_options(*cmd, c->options, false);
    cmd->add_option("--seasons", c->seasons,
                    "The seasons, as 'rainex import' takes them (default quarters)")
        ->check([](const std::string& text) -> std::string {
            return parse_seasons(text) ? std::string()
                                       : "takes quarters, months, year, or up to 12 seasons of "
                                         "months 1-12 apart by /, not " +
                                             rainex::quoted(text);
        });
    cmd->add_option("--csv", c->csv, "Write every station's months into this CSV file")
        ->type_name("FILE");
    cmd->add_option("--json", c->json, "Write the network's account into this JSON file")
        ->type_name("FILE");
    cmd->add_option("--report", c->report,
                    "Write a report page of each station and index.html, sorted by quality, into "
                    "this folder")
        ->type_name("DIR");
    cmd->add_option("--shard", c->shard,
                    "Work only shard I of K: station k of the network (from 0, in the order the "
                    "CSV names them) is in shard k mod K + 1. The shard's CSV and JSON go into "
                    "--out as network-shard-I-of-K.csv and .json; 'rainex network-merge' stacks "
                    "them")
        ->type_name("I/K")
        ->check([](const std::string& text) -> std::string {
            int i = 0, k = 0;
            char slash = 0, rest = 0;
            // sscanf returns 3 only when nothing follows K, since any trailing character fills
            // rest: "2/3" passes, "2/3x" and "2-3" fail.
            if (std::sscanf(text.c_str(), "%d%c%d%c", &i, &slash, &k, &rest) == 3 && slash == '/' &&
                k >= 1 && i >= 1 && i <= k && k <= 1000000)
                return "";
            return "takes I/K with 1 <= I <= K, not " + rainex::quoted(text);
        });
    add_quiet_flag(*cmd, c->quiet, "Write nothing but the errors");
    cmd->footer(std::string(kExitStatuses) +
                "\n  network: 1 when a station's group stopped on an error, else 3 when a "
                "station has months that could not be estimated (one with no neighbour "
                "included; not the months --extend or --min-neighbours left), else 0");
    cmd->callback([c, cmd, &line] {
        // Refused in the callback, before any work, so it ends as a usage error with status 2.
        if (c->options.level != 0)
            throw CLI::ValidationError("--level", "a network writes no logs: give level 0");
        if (!c->shard.empty()) {
            // Read again without a test: the option's check has already accepted the text.
            std::sscanf(c->shard.c_str(), "%d/%d", &c->shard_index, &c->shards);
            if (c->out.empty())
                throw CLI::ValidationError("--shard", "a shard needs --out DIR for its outputs");
            if (!c->csv.empty() || !c->json.empty())
                throw CLI::ValidationError(
                    "--shard",
                    "a shard writes its CSV and JSON into --out; give --csv and "
                    "--json to 'rainex network-merge'");
        }
        (void)cmd;
        // Only recorded here; command_line runs it once the whole command line has been parsed.
        line.action = [c, &line] { return run_network(*c, line); };
    });
}

}  // namespace rainex::cli
