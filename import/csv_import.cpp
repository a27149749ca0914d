#include "import/csv_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "import/csv_rows.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/limits.h"
#include "io/output_plan.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNothing = "; nothing was written.";

// One file the import writes: where, what, and the line the report gives it.
struct Output {
    std::string what;  // "data file", "gauge list"
    std::string path;
    std::string text;
    std::string report;
};

// The months of one season written out: "12 1 2" or "12,1,2".
std::optional<std::vector<int>> season_months(std::string_view text) {
    std::vector<int> months;
    std::size_t k = 0;
    while (k < text.size()) {
        if (text[k] == ' ' || text[k] == ',') {
            ++k;
            continue;
        }
        int v = 0;
        std::size_t digits = 0;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && digits < 3) {
            v = v * 10 + (text[k++] - '0');
            ++digits;
        }
        if (digits == 0 || (k < text.size() && text[k] != ' ' && text[k] != ',')) return {};
        if (v < 1 || v > 12) return {};
        months.push_back(v);
    }
    if (months.empty() || months.size() > static_cast<std::size_t>(kMaxMonths)) return {};
    return months;
}

std::string season_list(const SeasonTable& seasons) {
    std::string text;
    for (std::size_t s = 0; s < seasons.size(); ++s) {
        if (s > 0) text += " /";
        for (int m : seasons[s]) text += " " + std::to_string(m);
    }
    return text;
}

// The message of a file that could not be made, ending with what the import leaves behind.
RunStop import_stop(const RunStop& stop, const std::string& tail) {
    std::string message = stop.what();
    const std::string run_end = "; the run stops here.";
    if (message.size() >= run_end.size() &&
        message.compare(message.size() - run_end.size(), run_end.size(), run_end) == 0)
        message.erase(message.size() - run_end.size());
    return RunStop(message + tail);
}

// Writes every output under a temporary name of its own, then puts each in place; a failure
// removes the temporary files and ends the import.
void write_all(const std::vector<Output>& outputs) {
    std::vector<std::unique_ptr<OutputFile>> files;
    try {
        for (const Output& o : outputs) {
            files.push_back(std::make_unique<OutputFile>(o.what));
            files.back()->create_temporary(o.path);
            files.back()->stream() << o.text;
            files.back()->close();
            // Between files, and after the last before any is put in place.
            stop_if_interrupted("import-write", [] { return "while the files were written"; });
        }
    } catch (const Interrupted&) {
        throw;  // the temporary files go with files; the command says what was not written
    } catch (const RunStop& stop) {
        throw import_stop(stop, kNothing);
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        try {
            files[k]->put_in_place();
        } catch (const RunStop& stop) {
            throw import_stop(stop, k == 0 ? std::string(kNothing)
                                           : "; the files before it were written, the rest "
                                             "were not.");
        }
    }
}

}  // namespace

std::optional<SeasonTable> parse_seasons(std::string_view text) {
    if (text == "quarters") return SeasonTable{{12, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
    if (text == "months") {
        SeasonTable t;
        for (int m = 1; m <= 12; ++m) t.push_back({m});
        return t;
    }
    if (text == "year") return SeasonTable{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    SeasonTable t;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        const auto months = season_months(text.substr(start, slash - start));
        if (!months) return {};
        t.push_back(*months);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (t.size() > static_cast<std::size_t>(kMaxSeasons)) return {};
    return t;
}

std::string data_file_name(const std::string& station) {
    // Letters of the Latin alphabet with marks, U+00C0-U+017F, as the capitals they are written
    // with in plain ASCII ("-": no letter).
    static const std::vector<std::string> kLatin = [] {
        const char* text =
            "A A A A A A AE C E E E E I I I I D N O O O O O - O U U U U Y TH SS "
            "A A A A A A AE C E E E E I I I I D N O O O O O - O U U U U Y TH Y "
            "A A A A A A C C C C C C C C D D D D E E E E E E E E E E G G G G G G G G H H H H "
            "I I I I I I I I I I IJ IJ J J K K K L L L L L L L L L L N N N N N N N N N "
            "O O O O O O OE OE R R R R R R S S S S S S S S T T T T T T "
            "U U U U U U U U U U U U W W Y Y Y Z Z Z Z Z Z S";
        std::vector<std::string> t;
        std::string word;
        for (const char* c = text;; ++c) {
            if (*c == ' ' || *c == '\0') {
                t.push_back(word == "-" ? std::string() : word);
                word.clear();
                if (*c == '\0') break;
            } else {
                word += *c;
            }
        }
        return t;
    }();
    const std::string name = utf8_text(station);
    std::string stem;
    for (std::size_t i = 0; i < name.size() && stem.size() < 8;) {
        const std::size_t n = utf8_valid_size(name, i);
        const char32_t c = utf8_code_point(name, i);
        i += n;
        if (c < 0x80) {
            if (std::isalnum(static_cast<int>(c)))
                stem += static_cast<char>(std::toupper(static_cast<int>(c)));
        } else if (c >= 0xC0 && c - 0xC0 < kLatin.size()) {
            stem += kLatin[c - 0xC0];
        }
    }
    stem.resize(std::min<std::size_t>(stem.size(), 8));
    return stem.empty() ? stem : stem + ".DAT";
}

void read_csv(std::istream& in, const std::string& path, StationRecords& records) {
    // Messages give the name in UTF-8, whatever bytes the command line gave it.
    const std::string name = utf8_text(path);
    records.begin_file(name, fs::path(path).stem().string());
    read_csv_rows(
        in, name, [&](const CsvRow& row, char delimiter) { records.add_row(row, delimiter); },
        [&](const std::string& fault) { records.csv_fault(fault); });
    records.end_file();
}

ImportPlan plan_import(StationRecords& records, const SeasonTable& seasons) {
    const std::vector<Station>& stations = records.stations();
    Faults& faults = records.faults();
    auto where = [](const Station& s) {
        return s.source + ", line " + std::to_string(s.first_line) +
               (s.first_column > 0 ? ", column " + std::to_string(s.first_column) : "");
    };
    // Each station's own stem; a stem two stations share is numbered for the later one, apart
    // from every stem a station gives of itself.
    std::vector<std::string> stems;
    std::set<std::string> own;
    for (const Station& s : stations) {
        const std::string name = data_file_name(s.name);
        stems.push_back(name.empty() ? name : name.substr(0, name.size() - 4));
        if (!name.empty()) own.insert(stems.back());
    }
    std::set<std::string> taken;
    std::vector<std::size_t> first_of(stations.size());  // the station whose stem it shares
    for (std::size_t k = 0; k < stations.size(); ++k) {
        std::string& stem = stems[k];
        if (stem.empty() || taken.insert(stem).second) {
            first_of[k] = k;
            continue;
        }
        for (std::size_t j = 0; j < k; ++j)
            if (stems[j] == stem) first_of[k] = j;
        for (int n = 2;; ++n) {
            const std::string digits = std::to_string(n);
            const std::string numbered =
                stem.substr(0, std::min(stem.size(), 8 - digits.size())) + digits;
            if (own.count(numbered) == 0 && taken.insert(numbered).second) {
                stem = numbered;
                break;
            }
        }
    }

    ImportPlan plan;
    std::vector<GaugeEntry> gauges;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const Station& s = stations[k];
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!observed_years(s, first, last)) {
            if (s.at_fault) continue;  // its faults are said
            faults.add(where(s) + ": the station " + quoted_name(s.name) +
                       " has no value (every month empty or NA); leave it out or give its "
                       "values");
            continue;
        }
        if (last - first + 1 > kMaxYears) {
            const MonthEntry* at = nullptr;
            for (const MonthEntry& e : s.years.find(last)->second)
                if (e.given && !e.empty && (at == nullptr || e.line < at->line)) at = &e;
            faults.add(records.file(at->file) + ", line " + std::to_string(at->line) +
                       ": station " + quoted_name(s.name) + " runs from " + std::to_string(first) +
                       " to " + std::to_string(last) + ", " + std::to_string(last - first + 1) +
                       " years; a station may have at most " + std::to_string(kMaxYears) +
                       " years");
            continue;
        }
        if (stems[k].empty()) {
            const bool other_script = std::any_of(s.name.begin(), s.name.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            });
            faults.add(where(s) + ": the station " + quoted_name(s.name) +
                       (other_script
                            ? " has no letter of the Latin alphabet or digit to name its data "
                              "file (a data file is named in A-Z and 0-9, and letters of "
                              "other scripts are not transliterated): give it a name with "
                              "Latin letters"
                            : " has no letter or digit to name its data file"));
            continue;
        }
        const std::string name = stems[k] + ".DAT";
        int missing = 0;
        for (std::int32_t y = first; y <= last; ++y) {
            const auto found = s.years.find(y);
            for (int m = 0; m < 12; ++m)
                if (found == s.years.end() || !found->second[static_cast<std::size_t>(m)].given ||
                    found->second[static_cast<std::size_t>(m)].code == 'M')
                    ++missing;
        }
        const std::string numbered =
            first_of[k] == k ? std::string()
                             : " (numbered: " + stems[first_of[k]] + ".DAT is the station " +
                                   shown_name(stations[first_of[k]].name) + ")";
        plan.data_files.push_back(
            {name, data_file_text(s, stems[k]),
             ": station " + shown_name(s.name) +
                 (s.latin1 ? " (not UTF-8 in the CSV: read as Latin-1)" : "") + numbered + ", " +
                 std::to_string(first) + "-" + std::to_string(last) + ", " +
                 (needs_wide_layout(s) ? "wide" : "narrow") + " layout, " +
                 std::to_string(missing) + (missing == 1 ? " month" : " months") +
                 " missing (code M)"});
        gauges.push_back({name, s.name});
    }
    plan.gauge_list = gauge_list_text(gauges, seasons);
    return plan;
}

void import_csv(const ImportSettings& settings, std::ostream& report) {
    StationRecords records;
    for (const std::string& name : settings.csv_files) {
        // Between files a signal stops the import (io/interruption.h): nothing is written yet.
        stop_if_interrupted("import",
                            [&] { return "before " + rainex::quoted(name) + " was read"; });
        std::ifstream in;
        std::string reason;
        if (!open_input(in, name, &reason)) {
            records.faults().add(utf8_text(name) + " cannot be read (" + reason + ")");
            continue;
        }
        read_csv(in, name, records);
        if (const std::string shape = records.shape_text(); !shape.empty())
            report << " Read " << utf8_text(name) << ": " << shape << "\n";
    }
    const ImportPlan files = plan_import(records, settings.seasons);
    if (records.faults().any()) throw RunStop(records.faults().message());

    const fs::path folder = fs::path(settings.gauge_list).parent_path();
    std::vector<Output> outputs;
    for (const PlannedDataFile& d : files.data_files) {
        const std::string path = (folder / d.name).string();
        outputs.push_back({"data file", path, d.text, path + d.report});
    }
    outputs.push_back({"gauge list", settings.gauge_list, files.gauge_list,
                       settings.gauge_list + ": " + std::to_string(files.data_files.size()) +
                           (files.data_files.size() == 1 ? " gauge, " : " gauges, ") +
                           std::to_string(settings.seasons.size()) +
                           (settings.seasons.size() == 1 ? " season:" : " seasons:") +
                           season_list(settings.seasons)});

    // No output may replace an input or another output, nor anything a file must not replace:
    // checked once for every file, before anything is written (a --list naming a folder, a CSV
    // file or one of the data files included).
    OutputPlan plan;
    for (const std::string& csv : settings.csv_files)
        plan.reads(csv, "CSV file " + rainex::quoted(csv));
    for (const Output& o : outputs) plan.writes(o.path, o.what + " " + rainex::quoted(o.path));
    if (const std::string fault = plan.fault(); !fault.empty()) throw RunStop(fault + kNothing);

    // The folder of the gauge list is made when it is missing, once everything has been checked.
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            throw RunStop("The folder " + folder.string() + " cannot be made (" + ec.message() +
                          ")" + kNothing);
        }
    }
    // From here to the last rename no other import, and no run writing its patched files, writes
    // into the folder: the gauge list and the data files put in place are all of one import.
    FolderLocks locks;
    try {
        locks.lock(plan.written(), "gauge list", [&report](const std::string& f) {
            report << " Another import or run is writing files in the folder " << rainex::quoted(f)
                   << "; this import waits until it has finished.\n";
            report.flush();
        });
    } catch (const RunStop& stop) {
        throw import_stop(stop, kNothing);
    }
    // Unless asked, no file that exists is replaced; what exists is known only under the lock.
    for (const Output& o : outputs) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(o.path, ec);
        if (fs::exists(st) && !fs::is_regular_file(st))
            throw RunStop(o.path + " is not a plain file and cannot be replaced" + kNothing);
        if (!settings.replace && fs::exists(st)) {
            throw RunStop(o.path + " already exists (give --replace to replace it)" + kNothing);
        }
    }
    write_all(outputs);
    for (const Output& o : outputs) report << " Wrote " << o.report << "\n";
}

}  // namespace rainex
