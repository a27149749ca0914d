// The network against the groups it was pooled from, on the same hidden values:
//   rainex_network_accuracy GROUP_FOLDER... [--neighbours N] [--min-overlap M] [--alpha A]
// Each group (a folder with its GAUGES.LST and data files) is read as a run reads it; all their
// stations are pooled into one network (as `rainex network` reads a CSV of them), and each
// station's neighbours are found in it. Every observed month of a station that both its original
// group and its network group cover is hidden once, in ten folds (month k of the station's list
// in fold k mod 10), and infilled from the rest by validate's own masked runs, in the original
// group and in the network's group of the station. The table gives, per station, the RMSE (mm)
// of those estimates in each, their change, and the neighbours chosen; both sides estimate the
// very same months from the same values, so the difference is the groups' alone. The column
// "2 se" is the spread of the change as measured: twice the standard error of the mean paired
// difference of squared errors (network less group), over the group's mean squared error, in
// percent of the RMSE (a change of MSE by a fraction f moves the RMSE by about f / 2); a change
// within it is not told apart from the months that happened to be hidden.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "driver/run.h"
#include "import/csv_import.h"
#include "io/sinks.h"
#include "io/text_input.h"
#include "network/group_run.h"
#include "network/neighbours.h"
#include "network/network_data.h"
#include "validate/holdout.h"

namespace fs = std::filesystem;
using namespace rainex;

namespace {

struct Member {
    std::string group;
    std::string station;
    int gauge;  // in its group
};

// The hidden months of a station (calendar year and month) in ten folds.
struct Month {
    int year, m;
};

// The estimates of every month of the station, each hidden in its fold at gauge i of tables t
// (NaN where not estimated).
void fold_estimates(const RunTables& t, const RunSettings& s, int i,
                    const std::vector<Month>& months, std::vector<float>& estimates) {
    estimates.assign(months.size(), NAN);
    for (int fold = 0; fold < 10; ++fold) {
        std::vector<validate::Cell> mask;
        std::vector<std::size_t> at;
        for (std::size_t k = fold; k < months.size(); k += 10) {
            mask.push_back({static_cast<std::int16_t>(months[k].year - t.IYBASE),
                            static_cast<std::int8_t>(i), static_cast<std::int8_t>(months[k].m)});
            at.push_back(k);
        }
        const std::vector<validate::Hidden> hidden = validate::run_repeat(t, s, mask, fold);
        for (std::size_t h = 0; h < hidden.size(); ++h)
            if (hidden[h].estimated) estimates[at[h]] = hidden[h].estimate;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> groups;
    network::NeighbourSearch search;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--neighbours" && a + 1 < argc) {
            search.neighbours = std::atoi(argv[++a]);
        } else if (arg == "--min-overlap" && a + 1 < argc) {
            search.min_overlap = std::atoi(argv[++a]);
        } else if (arg == "--alpha" && a + 1 < argc) {
            search.alpha = std::atof(argv[++a]);
        } else {
            groups.push_back(arg);
        }
    }
    if (groups.empty()) {
        std::fprintf(stderr,
                     "usage: %s GROUP_FOLDER... [--neighbours N] [--min-overlap M] [--alpha A]\n",
                     argv[0]);
        return 2;
    }
    // Every group read as a run reads it, and its stations written as one long CSV.
    cli::RunOptions options;
    std::vector<std::unique_ptr<RunTables>> tables;
    std::vector<RunSettings> settings;
    std::vector<Member> members;
    std::string csv = "station,year,month,value,code\n";
    NullStream quiet;
    for (const std::string& g : groups) {
        const RunRequest request =
            cli::run_request((fs::path(g) / "GAUGES.LST").string(), options, "accuracy");
        tables.push_back(read_given(request, quiet));
        settings.push_back(request.settings);
        const RunTables& t = *tables.back();
        for (int i = 1; i <= t.NG; ++i) {
            std::string name(trim_right(t.NGAUGE(i)));
            name = name.substr(0, name.find('.'));
            members.push_back({fs::path(g).filename().string(), name, i});
            for (int y = t.record_first(i); y <= t.record_last(i); ++y) {
                const int j = y - t.IYBASE;
                if (j < t.IYMIN || j > t.IYMAX) continue;
                for (int m = 1; m <= 12; ++m) {
                    const char c = t.JCODE(j, i, m);
                    csv += name + "," + std::to_string(y) + "," + std::to_string(m) + "," +
                           std::to_string(t.IDATA(j, i, m)) + "," +
                           (c == ' ' ? std::string() : std::string(1, c)) + "\n";
                }
            }
        }
    }
    const fs::path file =
        fs::temp_directory_path() / ("rainex-accuracy-" + std::to_string(getpid()) + ".csv");
    std::ofstream(file) << csv;
    const network::Network net = network::read_network({file.string()});
    fs::remove(file);
    const network::Anomalies anomalies(net);
    network::GroupSettings gs;
    gs.run = settings.front();
    gs.seasons = *parse_seasons("quarters");
    search.seasons = static_cast<int>(gs.seasons.size());
    network::GroupRunner runner;

    std::printf("%-10s %-11s %6s %9s %9s %7s %6s  %s\n", "station", "group", "months", "group mm",
                "network", "change", "2 se", "neighbours (correlation)");
    std::size_t g = 0, first_of_group = 0;
    double sum_before = 0, sum_after = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        while (members[k].gauge == 1 && k > first_of_group) {
            ++g;
            first_of_group = k;
        }
        const RunTables& orig = *tables[g];
        const int i = members[k].gauge;
        const network::NeighbourChoice choice = network::find_neighbours(net, anomalies, k, search);
        const RunTables& mine = runner.fill(net, k, choice.chosen, gs);
        std::vector<Month> months;
        for (int y = orig.calendar_year(orig.IYMIN); y <= orig.calendar_year(orig.IYMAX); ++y) {
            const int jo = y - orig.IYBASE, jn = y - mine.IYBASE;
            if (jn < mine.IYMIN || jn > mine.IYMAX) continue;
            for (int m = 1; m <= 12; ++m)
                if (orig.JCODE(jo, i, m) == ' ' && mine.JCODE(jn, 1, m) == ' ')
                    months.push_back({y, m});
        }
        std::vector<float> before, after;
        fold_estimates(orig, settings[g], i, months, before);
        fold_estimates(mine, gs.run, 1, months, after);
        double sb = 0, sa = 0, sd = 0, sdd = 0;
        int n = 0;
        for (std::size_t q = 0; q < months.size(); ++q) {
            if (std::isnan(before[q]) || std::isnan(after[q])) continue;
            const double truth = orig.IDATA(months[q].year - orig.IYBASE, i, months[q].m);
            const double eb = (before[q] - truth) * (before[q] - truth);
            const double ea = (after[q] - truth) * (after[q] - truth);
            sb += eb;
            sa += ea;
            sd += ea - eb;
            sdd += (ea - eb) * (ea - eb);
            ++n;
        }
        const double rb = std::sqrt(sb / n), ra = std::sqrt(sa / n);
        // The standard error of the mean paired difference of squared errors.
        const double mean_d = sd / n;
        const double se_d = n > 1 ? std::sqrt((sdd / n - mean_d * mean_d) / (n - 1)) : NAN;
        // Two of them, over the MSE, halved for the RMSE.
        const double spread = 100.0 * se_d / (sb / n);
        sum_before += sb;
        sum_after += sa;
        std::string names;
        char r[16];
        for (const network::Neighbour& nb : choice.chosen) {
            std::snprintf(r, sizeof r, " (%.2f)", static_cast<double>(nb.r));
            names += (names.empty() ? "" : ", ") + net.stations[nb.station].name + r;
        }
        std::printf("%-10s %-11s %6d %9.2f %9.2f %6.1f%% %5.1f%%  %s\n", members[k].station.c_str(),
                    members[k].group.c_str(), n, rb, ra, 100.0 * (ra - rb) / rb, spread,
                    names.c_str());
        std::fflush(stdout);
    }
    return 0;
}
