#include "network/group_run.h"

#include <charconv>
#include <cmath>
#include <new>

#include "driver/not_estimated.h"
#include "driver/patched_files.h"
#include "driver/reader.h"
#include "driver/run_period.h"
#include "driver/season_loop.h"
#include "engine/season_engine.h"
#include "export/results_csv.h"
#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"

namespace rainex::network {
namespace {

// The data file of a station as the reader would have read it from import's file: every year of
// its record, a month not given being 0 with the code M.
DataFile data_file(const Network& network, const NetworkStation& s) {
    DataFile f;
    f.name = s.data_file;
    f.Y1 = s.first;
    f.Y2 = s.last;
    f.header = s.header;
    f.years.resize(static_cast<std::size_t>(s.last - s.first + 1));
    for (std::int32_t y = s.first; y <= s.last; ++y) {
        DataFile::Year& year = f.years[static_cast<std::size_t>(y - s.first)];
        for (int m = 1; m <= 12; ++m) {
            year.value[static_cast<std::size_t>(m - 1)] = network.values[network.at(s, y, m)];
            year.code[static_cast<std::size_t>(m - 1)] = network.codes[network.at(s, y, m)];
        }
    }
    return f;
}

// The tables as a new run's: the same memory, every table back to its first state.
void renew(RunTables& t) {
    t.~RunTables();
    ::new (static_cast<void*>(&t)) RunTables();
}

}  // namespace

GroupRunner::GroupRunner() : work_(new_engine_work()) {
    outcome_.tables = std::make_unique<RunTables>();
    outcome_.results = std::make_unique<RunResults>();
}

const RunTables& GroupRunner::fill(const Network& network, std::size_t target,
                                   const std::vector<Neighbour>& neighbours,
                                   const GroupSettings& settings) {
    RunTables& t = *outcome_.tables;
    renew(t);
    t.NG = static_cast<std::int32_t>(neighbours.size() + 1);
    t.NSEAS = static_cast<std::int32_t>(settings.seasons.size());
    for (int s = 1; s <= t.NSEAS; ++s) {
        const std::vector<int>& months = settings.seasons[static_cast<std::size_t>(s - 1)];
        t.MCZN(s) = static_cast<std::int32_t>(months.size());
        for (std::size_t k = 0; k < months.size(); ++k)
            t.LCZN(s, static_cast<int>(k) + 1) = months[k];
    }
    std::vector<DataFile> files;
    files.reserve(static_cast<std::size_t>(t.NG));
    for (int i = 1; i <= t.NG; ++i) {
        const NetworkStation& s =
            network.stations[i == 1 ? target : neighbours[static_cast<std::size_t>(i - 2)].station];
        t.NGAUGE(i) = fixed_text(s.data_file, kNameWidth);
        t.LABEL(i) = gauge_label(s.data_file);
        files.push_back(data_file(network, s));
        t.record_first(i) = s.first;
        t.record_last(i) = s.last;
        t.header_value(i) = s.header;
        t.IYMIN = std::min(t.IYMIN, s.first);
        t.IYMAX = std::max(t.IYMAX, s.last);
    }
    store_data_files(t, settings.run, files);
    fix_run_period(t, settings.run);
    return t;
}

int GroupRunner::run(const Network& network, std::size_t target,
                     const std::vector<Neighbour>& neighbours, const GroupSettings& settings) {
    RunTables& t = *outcome_.tables;
    RunResults& results = *outcome_.results;
    outcome_.settings = settings.run;
    outcome_.keep_fit = settings.keep_fit;
    outcome_.keep_se = true;
    outcome_.seasons_worked = 0;
    try {
        fill(network, target, neighbours, settings);
        results.keep_fit = settings.keep_fit;
        results.keep_se = true;
        if (t.NG == 1) {
            // No neighbour to infill from: the station stays as read, its months not observed
            // not estimated.
            begin_patching(t);
            results.prepare(0);
            results_as_read(t, results);
            // The months outside its record that the run's extension option leaves are left
            // for that reason; the rest could not be estimated. (The fewest neighbours observed
            // does not apply: the station has none, which its account says.)
            const LeaveRule& rule = settings.run.leave;
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                for (int m = 1; m <= 12; ++m) {
                    MonthResult& r = results.month(j, 1, m);
                    if (r.origin != Origin::not_covered) continue;
                    r.origin = Origin::not_estimated;
                    if (!rule.leaves_any()) continue;
                    r.left = left_by_rule(t, rule, j, 1, m, rule.min_neighbours);
                    if (t.NOEST(j, 1, m)) t.LEFT(j, 1, m) = r.left;
                }
            }
            for (int m = 1; m <= 12; ++m) month_statistics(t, m);
        } else {
            NullStream console, printed, plotted;
            const Sinks sinks{console, printed, plotted};
            season_loop(t, settings.run, *work_, sinks, MethodEngine{settings.run.method},
                        &results);
            outcome_.seasons_worked = t.NSEAS;
        }
        annual_figures(t);
        // As a run's: the months the options left do not make the status.
        outcome_.status = gauge_months_not_estimated(t, 1, LeftOut::no) > 0 ? kSomeNotEstimated : 0;
        outcome_.message = "There you go!";
    } catch (const Interrupted&) {
        throw;
    } catch (const RunStop& stop) {
        outcome_.status = stop.status() != 0 ? stop.status() : 1;
        outcome_.message = stop.what();
    } catch (const std::exception& e) {
        outcome_.status = 1;
        outcome_.message = std::string("the group stopped on an unexpected fault: ") + e.what();
    }
    return outcome_.status;
}

GaugeSummary GroupRunner::summary() const {
    return gauge_summary(*outcome_.tables, *outcome_.results, 1);
}

void GroupRunner::write_patched(std::ostream& out, const std::string& FLOUT) const {
    write_patched_lines(out, *outcome_.tables, outcome_.settings, 1, fixed_text(FLOUT, kNameWidth));
}

const std::string& network_csv_header() {
    static const std::string header =
        "station,data_file,year,month,value,estimate,se,code,origin,code_read,neighbours,"
        "season,note\r\n";
    return header;
}

void GroupRunner::append_csv_rows(std::string& out, const std::string& station) const {
    const RunTables& t = *outcome_.tables;
    const RunResults& results = *outcome_.results;
    std::string lead;
    append_csv_field(lead, station);
    lead.push_back(',');
    append_csv_field(lead, trim_right(t.NGAUGE(1)));
    lead.push_back(',');
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& r = results.month(j, 1, m);
            out.append(lead);
            append_month_fields(out, t, r, j, 1, m);
            // Why the run's options left the month without a value.
            if (r.origin == Origin::not_estimated && r.left != LeftOut::no)
                out.append(not_estimated_note(r.left, outcome_.settings.leave.min_neighbours));
            out.append("\r\n");
        }
    }
}

}  // namespace rainex::network
