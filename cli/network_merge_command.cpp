// rainex network-merge DIR... [--csv FILE] [--json FILE] [--report DIR]: the shards of a network
// (`rainex network --shard I/K`), each found in one of the folders by its network-shard-I-of-K
// CSV and JSON, stacked into the whole network's CSV, JSON and report index: the files a run of
// the whole network on one machine writes. Every shard of one network must be there, once.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/export_options.h"
#include "cli/network_index.h"
#include "io/files.h"
#include "io/output_plan.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "network/account.h"
#include "network/group_run.h"
#include "report/page.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;

// The parsed command line, shared between the option bindings and the callback. An empty csv or
// json means a default path in the first folder, and an empty report means no index is written.
struct MergeCommand {
    std::vector<std::string> dirs;
    std::string csv, json, report;
};

// One shard found on disk: the index from its file name, its JSON and sibling CSV paths, and the
// parsed JSON account.
struct Shard {
    int index = 0;
    std::string json_path, csv_path;
    nlohmann::json doc;
};

// Whether file is named network-shard-I-of-K.json, and I and K.
bool shard_name(const std::string& file, int& index, int& of) {
    const std::string head = "network-shard-", middle = "-of-", tail = ".json";
    // At least one character must sit between head and tail, and the name must start with head and
    // end with tail.
    if (file.size() <= head.size() + tail.size() || file.compare(0, head.size(), head) != 0 ||
        file.compare(file.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string numbers = file.substr(head.size(), file.size() - head.size() - tail.size());
    const std::size_t at = numbers.find(middle);
    if (at == std::string::npos) return false;
    const std::string i = numbers.substr(0, at), k = numbers.substr(at + middle.size());
    auto digits = [](const std::string& t) {
        // Each number must be 1 to 7 digits, which keeps std::stoi within int. Leading zeros are
        // accepted, so network-shard-02-of-5.json gives index 2 of 5.
        return !t.empty() && t.size() <= 7 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(i) || !digits(k)) return false;
    index = std::stoi(i);
    of = std::stoi(k);
    return true;
}

// The shards in the folders, by their index; every fault is a RunStop.
std::vector<Shard> find_shards(const std::vector<std::string>& dirs) {
    std::vector<Shard> shards;
    for (const std::string& dir : dirs) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec)
            throw RunStop("The folder " + rainex::quoted(dir) + " cannot be read (" + ec.message() +
                          ")");
        for (const fs::directory_entry& e : it) {
            int index = 0, of = 0;
            // Files not named like a shard's JSON are skipped silently.
            if (!shard_name(e.path().filename().string(), index, of)) continue;
            Shard s;
            s.index = index;
            s.json_path = e.path().string();
            // The CSV path is derived next to the JSON with network::shard_file; it is only opened
            // later, in merge.
            s.csv_path = (e.path().parent_path() / network::shard_file(index, of, "csv")).string();
            std::ifstream in;
            std::string reason;
            if (!open_input(in, s.json_path, &reason))
                throw RunStop(s.json_path + " cannot be read (" + reason + ")");
            // Parsing without exceptions yields a discarded value on malformed input, which is
            // reported by the check below.
            s.doc = nlohmann::json::parse(in, nullptr, false);
            if (s.doc.is_discarded() || !s.doc.contains("network") ||
                !s.doc["network"].contains("shard") || !s.doc.contains("stations"))
                throw RunStop(s.json_path + " is not the JSON account of a network's shard");
            shards.push_back(std::move(s));
        }
    }
    if (shards.empty()) throw RunStop("No network-shard-I-of-K.json in the folders given");
    // The first shard's network header, without shard and label, is the reference that every shard
    // must match exactly.
    nlohmann::json head = shards.front().doc["network"];
    const int of = head["shard"]["of"].get<int>();
    head.erase("shard");
    head.erase("label");
    std::map<int, std::size_t> by_index;
    for (std::size_t k = 0; k < shards.size(); ++k) {
        nlohmann::json h = shards[k].doc["network"];
        const int index = h["shard"]["index"].get<int>();
        // The count in each JSON must match the first shard's, and the index inside the JSON must
        // match the one in its file name.
        if (h["shard"]["of"].get<int>() != of || index != shards[k].index)
            throw RunStop(shards[k].json_path + " is a shard of " +
                          std::to_string(h["shard"]["of"].get<int>()) + ", not of " +
                          std::to_string(of));
        h.erase("shard");
        h.erase("label");
        if (h != head)
            throw RunStop(shards[k].json_path +
                          " is a shard of another network, or of the same "
                          "worked with other settings, than " +
                          shards.front().json_path);
        // emplace fails on a repeated index, and the message then names both files.
        if (!by_index.emplace(index, k).second)
            throw RunStop("The shard " + std::to_string(index) + " of " + std::to_string(of) +
                          " is there twice: " + shards[by_index[index]].json_path + " and " +
                          shards[k].json_path);
    }
    std::string missing;
    // Collects every index from 1 to of that was not found; with of = 4 and only 1 and 3 present,
    // the message reads "The shards 2, 4 of 4 are missing".
    for (int i = 1; i <= of; ++i)
        if (by_index.count(i) == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(i);
    if (!missing.empty())
        throw RunStop("The shards " + missing + " of " + std::to_string(of) + " are missing");
    std::vector<Shard> ordered;
    // A std::map iterates by ascending key, so the shards come out in index order.
    for (const auto& [index, k] : by_index) ordered.push_back(std::move(shards[k]));
    return ordered;
}

// Finds and checks the shards, places each station entry by its network index and checks the
// output plan. It then writes the CSV and JSON through temporary files and finally the report
// index. Each failure up to the placing of the files prints its reason followed by kNothing.
int merge(const MergeCommand& c, CommandLine& line) {
    constexpr const char* kNothing = "; nothing was written.";
    std::vector<Shard> shards;
    try {
        shards = find_shards(c.dirs);
    } catch (const RunStop& stop) {
        line.err << stop.what() << kNothing << '\n';
        return 1;
    }
    // Every station once, from its shard, in the network's order.
    nlohmann::json head = shards.front().doc["network"];
    // The label stays in head, where it later feeds the index page; only the shard entry is
    // dropped from the merged header.
    head.erase("shard");
    const std::size_t total = head["stations"].get<std::size_t>();
    std::vector<nlohmann::json> entries(total);
    std::vector<int> from(total, -1);
    for (std::size_t s = 0; s < shards.size(); ++s) {
        for (nlohmann::json& e : shards[s].doc["stations"]) {
            const std::size_t k = e["index"].get<std::size_t>();
            // A station index at or beyond total, or one already filled by an earlier entry, stops
            // the merge.
            if (k >= total || from[k] >= 0) {
                line.err << shards[s].json_path << " holds the station "
                         << e["station"].get<std::string>() << " twice or out of the network"
                         << kNothing << '\n';
                return 1;
            }
            from[k] = static_cast<int>(s);
            entries[k] = std::move(e);
        }
    }
    // Every network index must be filled by some shard.
    for (std::size_t k = 0; k < total; ++k) {
        if (from[k] < 0) {
            line.err << "No shard holds the station " << k << " of the network" << kNothing << '\n';
            return 1;
        }
    }
    const std::string csv =
        c.csv.empty() ? (fs::path(c.dirs.front()) / "network.csv").string() : c.csv;
    const std::string json =
        c.json.empty() ? (fs::path(c.dirs.front()) / "network.json").string() : c.json;
    const std::string index =
        c.report.empty() ? std::string() : (fs::path(c.report) / "index.html").string();
    // Lists every read and write so plan_sound can refuse the run before any file is created.
    OutputPlan plan;
    for (const Shard& s : shards) {
        plan.reads(s.json_path, "JSON file " + rainex::quoted(s.json_path));
        plan.reads(s.csv_path, "CSV file " + rainex::quoted(s.csv_path));
    }
    plan.writes(csv, "CSV file " + rainex::quoted(csv));
    plan.writes(json, "JSON file " + rainex::quoted(json));
    if (!index.empty()) {
        plan.writes_into(c.report, "report folder " + rainex::quoted(c.report));
        plan.writes(index, "report index " + rainex::quoted(index));
    }
    if (!plan_sound(plan, kNothing, line.err)) return 1;

    OutputFile csv_file("CSV file"), json_file("JSON file");
    try {
        // The shards' CSV files are read in step: each holds its stations in the network's order.
        std::vector<std::unique_ptr<std::ifstream>> in;
        // Every shard's CSV is opened and its header checked before the output's temporary file is
        // created.
        for (const Shard& s : shards) {
            auto f = std::make_unique<std::ifstream>();
            std::string reason, header;
            if (!open_input(*f, s.csv_path, &reason))
                throw RunStop(s.csv_path + " cannot be read (" + reason + ")");
            std::getline(*f, header);
            if (header + "\n" != network::network_csv_header())
                throw RunStop(s.csv_path + " is not the CSV of a network's shard");
            in.push_back(std::move(f));
        }
        csv_file.create_temporary(csv);
        csv_file.stream() << network::network_csv_header();
        std::string row;
        // Stations are taken in network order, and each copies its csv_rows lines from its own
        // shard's stream. If station 0 has 3 rows in shard A and station 1 has 2 rows in shard B,
        // three lines are read from A, then two from B.
        for (std::size_t k = 0; k < total; ++k) {
            std::ifstream& f = *in[static_cast<std::size_t>(from[k])];
            const std::size_t rows = entries[k]["csv_rows"].get<std::size_t>();
            for (std::size_t r = 0; r < rows; ++r) {
                if (!std::getline(f, row))
                    throw RunStop(shards[static_cast<std::size_t>(from[k])].csv_path +
                                  " ends before the rows of the station " +
                                  entries[k]["station"].get<std::string>());
                csv_file.stream() << row << '\n';
            }
        }
        json_file.create_temporary(json);
        json_file.stream() << network::account_text(head, entries);
        // Both files are written and closed before either is put in place.
        csv_file.close();
        json_file.close();
        csv_file.put_in_place();
        json_file.put_in_place();
    } catch (const RunStop& stop) {
        line.err << stop.what() << kNothing << '\n';
        return 1;
    }
    const int status = network_status(entries);
    if (!index.empty()) {
        std::error_code ec;
        // An error creating the folder is ignored here; write_page reports the failure if the
        // index cannot be written.
        fs::create_directories(c.report, ec);
        std::string why;
        if (!report::write_page(
                index, network_index(entries, head["label"].get<std::string>(), status), why)) {
            line.err << why << '\n';
            return 1;
        }
    }
    line.out << " " << shards.size() << " shards of " << total << " stations merged into " << csv
             << " and " << json << (index.empty() ? "" : " and " + index) << "; status " << status
             << "\n";
    line.out.flush();
    // The exit code is the network status (0, 1 or 3), or 1 if writing the summary failed.
    return line.out ? status : 1;
}

}  // namespace

// The options bind into a shared MergeCommand that the lambdas keep alive. The callback only
// stores the merge in line.action, so the merge runs after parsing rather than during it.
void add_network_merge_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<MergeCommand>();
    CLI::App* cmd = app.add_subcommand(
        "network-merge",
        "Stack the shards of a network ('rainex network --shard I/K') into the whole network's "
        "CSV, JSON and report index, as one run of the whole network writes them.");
    cmd->add_option("DIR", c->dirs, "The folders holding the shards' outputs (their --out)")
        ->required();
    cmd->add_option("--csv", c->csv, "The network's CSV (default: network.csv in the first DIR)")
        ->type_name("FILE");
    cmd->add_option("--json", c->json,
                    "The network's JSON account (default: network.json in the first DIR)")
        ->type_name("FILE");
    cmd->add_option("--report", c->report,
                    "Write index.html into this folder, linking the pages the shards wrote there")
        ->type_name("DIR");
    cmd->footer(kExitStatuses);
    cmd->callback([c, &line] { line.action = [c, &line] { return merge(*c, line); }; });
}

}  // namespace rainex::cli
