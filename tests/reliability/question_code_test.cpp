// A data file's own code "?": a code like any other, which marks the value missing and is kept.
// A month that has no value (not observed, and no season could estimate it) is written with "?"
// too, but that is the run's own state, never read from the code: a group whose data files use
// "?" among their codes must come out exactly as the same group with "M" in its place, but for
// the code characters themselves, in every output of the dialogue and of `rainex run`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "generated_runs.h"
#include "run_folder.h"

namespace rainex::reliability {
namespace {

// The group with every code "from" of its data files' monthly records turned into "to" (the
// code columns of the narrow or the wide layout, as the header's last field says).
Generated with_code(const Generated& g, char from, char to) {
    Generated out = g;
    for (auto& [name, text] : out.files) {
        std::istringstream in(text);
        std::string line, result;
        bool header = true, wide = false;
        while (std::getline(in, line)) {
            if (header) {
                const auto last = line.find_last_not_of(' ');
                wide = last != std::string::npos && line[line.find_last_of(' ', last) + 1] == 'L';
                header = false;
            } else {
                for (int m = 1; m <= 12; ++m) {
                    const std::size_t at = wide ? 19 + 6 * (m - 1) : 18 + 5 * (m - 1);
                    if (at < line.size() && line[at] == from) line[at] = to;
                }
            }
            result += line + "\n";
        }
        text = result;
    }
    return out;
}

struct Outputs {
    int dialogue_status = -1, command_status = -1;
    std::map<std::string, std::string> files;  // by "dialogue/NAME" and "run/NAME"
};

// The level the generated answers ask for.
int level_of(const Generated& g) {
    std::istringstream in(g.answers);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    return std::stoi(line);
}

// Every output of the group: the dialogue with its answers, then `rainex run` at the same level
// with the CSV, the JSON and the report, each in a folder of its own.
Outputs run_both(const Generated& g) {
    Outputs o;
    const auto place = [&g](const RunFolder& folder) {
        folder.write("GAUGES.LST", g.list);
        for (const auto& [name, text] : g.files) folder.write(name, text);
    };
    const auto outputs = [&g, &o](const RunFolder& folder, const std::string& kind) {
        for (const auto& [name, text] : folder.files())
            if (name != "GAUGES.LST" && !g.files.count(name)) o.files[kind + "/" + name] = text;
    };
    {
        RunFolder folder;
        place(folder);
        const Outcome r = folder.run_binary(g.answers);
        o.dialogue_status = r.status;
        o.files["dialogue/console"] = r.console;
        outputs(folder, "dialogue");
    }
    {
        RunFolder folder;
        place(folder);
        const std::string command = "cd '" + folder.path().string() + "' && timeout 60 '" +
                                    RAINEX_BINARY + "' run GAUGES.LST --level " +
                                    std::to_string(level_of(g)) +
                                    " --label codes --csv R.CSV --json R.JSON --report R.HTML"
                                    " > .console 2>&1";
        const int raw = std::system(command.c_str());
        o.command_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outputs(folder, "run");
        // The report names the time it was made.
        std::string& page = o.files["run/R.HTML"];
        const auto made = page.find("<th class=\"t\">made</th>");
        if (made != std::string::npos) page.erase(made, page.find("</tr>", made) - made);
    }
    return o;
}

// Where the two texts differ, and how: empty when they differ only where the first has "M" and
// the second "?".
std::string differs_but_for_codes(const std::string& m, const std::string& q) {
    if (m.size() != q.size())
        return "lengths " + std::to_string(m.size()) + " and " + std::to_string(q.size());
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (m[k] == q[k] || (m[k] == 'M' && q[k] == '?')) continue;
        const std::size_t from = k < 120 ? 0 : k - 120;
        return "at byte " + std::to_string(k) + ":\n" + m.substr(from, 240) + "\n---\n" +
               q.substr(from, 240);
    }
    return "";
}

// Months written with a value and the code "?" in the patched files: the estimates of months
// read with "?" (a month with no value is written as blanks and "?").
int estimated_question_marks(const Outputs& o) {
    int n = 0;
    for (const auto& [name, text] : o.files) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".PAT") continue;
        for (std::size_t k = 1; k < text.size(); ++k)
            n += text[k] == '?' && text[k - 1] >= '0' && text[k - 1] <= '9' ? 1 : 0;
    }
    return n;
}

TEST(QuestionMarkCode, AGroupComesOutAsWithTheCodeMButForTheCodes) {
    struct Plan {
        Kind kind;
        int runs;
    } plans[] = {
        {Kind::mixture, 14},
        {Kind::empty_gauge, 3},  // months really not estimated beside the
                                 // file's "?"
        {Kind::one_present, 2},
        {Kind::month_in_every_season, 2},
        {Kind::wide_large, 2},
    };
    std::mt19937 rng(26011);
    int estimated = 0, groups = 0, status3 = 0;
    for (const Plan& plan : plans) {
        for (int n = 0; n < plan.runs; ++n) {
            const Generated g = with_code(generate(plan.kind, rng), '?', 'M');
            const Generated q = with_code(g, 'M', '?');
            SCOPED_TRACE(std::string(kind_name(plan.kind)) + ", run " + std::to_string(n) +
                         "; answers:\n" + g.answers + "gauge list:\n" + g.list);
            const Outputs with_m = run_both(g);
            const Outputs with_q = run_both(q);
            ++groups;
            EXPECT_EQ(with_q.dialogue_status, with_m.dialogue_status);
            EXPECT_EQ(with_q.command_status, with_m.command_status);
            EXPECT_TRUE(with_m.dialogue_status == 0 || with_m.dialogue_status == 3);
            status3 += with_m.dialogue_status == 3 ? 1 : 0;
            ASSERT_EQ(with_q.files.size(), with_m.files.size());
            for (const auto& [name, text] : with_m.files) {
                const auto other = with_q.files.find(name);
                ASSERT_NE(other, with_q.files.end()) << name;
                EXPECT_EQ(differs_but_for_codes(text, other->second), "") << name;
            }
            estimated += estimated_question_marks(with_q);
        }
    }
    // The groups hold months read with "?" that were estimated, and runs with months really not
    // estimated: both states are met.
    EXPECT_GT(estimated, 50);
    EXPECT_GT(status3, 0);
    std::printf("groups: %d; estimates of months read with \"?\": %d; runs ending 3: %d\n", groups,
                estimated, status3);
}

// The fields of a CSV row with no quoted comma (codes are quoted only when blank).
std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> out(1);
    for (char c : row) {
        if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// The CSV row of a gauge, year and month.
std::vector<std::string> csv_row(const std::string& csv, const std::string& gauge, int year,
                                 int month) {
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = fields(line);
        if (f.size() > 4 && f[1] == gauge && f[3] == std::to_string(year) &&
            f[4] == std::to_string(month))
            return f;
    }
    return {};
}

// The counts of the summary line of gauge i: observed, infilled, extended, not estimated.
std::vector<int> summary_counts(const std::string& console, int i) {
    std::istringstream in(console);
    std::string line;
    bool after = false;
    while (std::getline(in, line)) {
        if (line.find(" gauge  observed  infilled") == 0) after = true;
        if (!after) continue;
        std::istringstream words(line);
        int number = 0;
        std::vector<int> counts(4);
        if (words >> number && number == i &&
            words >> counts[0] >> counts[1] >> counts[2] >> counts[3])
            return counts;
    }
    return {};
}

// Three gauges; season 1 January and February, season 2 July. BETA's January 2003 is read with
// the code "?" and estimated from the others; GAMMA observed no July, so its Julys (one read with
// "?") cannot be estimated. Every output must tell the two apart the same way.
TEST(QuestionMarkCode, TheOutputsAndTheStatusAgreeOnWhatWasEstimated) {
    const auto gauge = [](int shift) {
        Gauge g;
        g.y1 = 2001;
        g.y2 = 2006;
        for (int y = g.y1; y <= g.y2; ++y)
            for (int m = 1; m <= 12; ++m) g.cells[{y, m}] = {10 + 3 * m + 7 * (y % 5) + shift, ' '};
        return g;
    };
    Gauge alpha = gauge(0), beta = gauge(5), gamma = gauge(9);
    beta.cells[{2003, 1}] = {0, '?'};
    for (int y = 2001; y <= 2006; ++y) gamma.cells[{y, 7}] = {0, 'M'};
    gamma.cells[{2004, 7}] = {0, '?'};
    RunFolder folder;
    folder.write("GAUGES.LST", "3 2\n2 1\n1 2\n7\nALPHA.DAT\nBETA.DAT\nGAMMA.DAT\n");
    folder.write("ALPHA.DAT", data_file("ALPHA", alpha));
    folder.write("BETA.DAT", data_file("BETA", beta));
    folder.write("GAMMA.DAT", data_file("GAMMA", gamma));
    const std::string command = "cd '" + folder.path().string() + "' && timeout 60 '" +
                                RAINEX_BINARY +
                                "' run GAUGES.LST --label codes --csv R.CSV --json R.JSON"
                                " > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    const std::string console = folder.read("console.txt");
    // Some month was not estimated (GAMMA's Julys): status 3 and the account, naming GAMMA only.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 3) << console;
    const auto account = console.find("Months not estimated");
    ASSERT_NE(account, std::string::npos) << console;
    const std::string rest = console.substr(account);
    EXPECT_NE(rest.find("GAMMA: 6 months"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("BETA:"), std::string::npos) << rest;
    // Months of the run period, 72 a gauge: the observed ones in no season count as observed.
    EXPECT_EQ(summary_counts(console, 2), (std::vector<int>{71, 1, 0, 0})) << console;
    EXPECT_EQ(summary_counts(console, 3), (std::vector<int>{66, 0, 0, 6})) << console;

    // The CSV: the estimate of the month read with "?" has its value and keeps its code; the
    // month not estimated has none.
    const std::string csv = folder.read("R.CSV");
    const auto beta_jan = csv_row(csv, "BETA", 2003, 1);
    ASSERT_GE(beta_jan.size(), 13u) << csv.substr(0, 400);
    EXPECT_NE(beta_jan[5], "");  // value
    EXPECT_NE(beta_jan[6], "");  // estimate
    EXPECT_EQ(beta_jan[8], "?");
    EXPECT_EQ(beta_jan[9], "infilled");
    EXPECT_EQ(beta_jan[10], "?");
    const auto gamma_jul = csv_row(csv, "GAMMA", 2004, 7);
    ASSERT_GE(gamma_jul.size(), 13u);
    EXPECT_EQ(gamma_jul[5], "");
    EXPECT_EQ(gamma_jul[6], "");
    EXPECT_EQ(gamma_jul[8], "?");
    EXPECT_EQ(gamma_jul[9], "not_estimated");
    EXPECT_EQ(gamma_jul[10], "?");

    // The JSON lists GAMMA's six Julys alone.
    const std::string json = folder.read("R.JSON");
    const auto listed = json.find("\"not_estimated\": [");
    ASSERT_NE(listed, std::string::npos) << json.substr(json.size() - 600);
    const std::string list =
        json.substr(listed, json.find(']', json.find("\"years\"", listed)) - listed);
    EXPECT_NE(list.find("\"GAMMA\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"months\": 6"), std::string::npos) << list;
    EXPECT_EQ(list.find("\"BETA\""), std::string::npos) << list;

    // BETA's patched file: January 2003 with its value and "?", and the year with its total.
    const std::string pat = folder.read("BETA.PAT");
    const auto year = pat.find("     BETA 2003 ");
    ASSERT_NE(year, std::string::npos) << pat;
    const std::string line = pat.substr(year, pat.find('\n', year) - year);
    ASSERT_EQ(line.size(), 82u) << line;
    EXPECT_EQ(line[19], '?') << line;
    EXPECT_NE(line[18], ' ') << line;
    EXPECT_NE(line[80], ' ') << line;  // the annual total's last digit
    EXPECT_NE(line[81], '?') << line;
}

}  // namespace
}  // namespace rainex::reliability
