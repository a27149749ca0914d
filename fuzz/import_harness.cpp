// The fuzzed CSV import: the CSV files are read and checked as `rainex import` reads them, and
// the data files and gauge list it would write are read back by the program's own reader.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reader.h"
#include "driver/run_tables.h"
#include "fuzz/harness.h"
#include "import/csv_import.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex::fuzz {
namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

// The input's sections, split at each line "%%" (a line end of any kind is kept in a section,
// so that bare carriage returns reach the reader).
std::vector<std::string> csv_sections(std::string_view text) {
    std::vector<std::string> parts(1);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find("\n%%\n", at), text.size());
        parts.back().append(text.substr(at, end - at + (end < text.size() ? 1 : 0)));
        if (end >= text.size()) break;
        parts.emplace_back();
        at = end + 4;
    }
    return parts;
}

}  // namespace

int import_one(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts =
        csv_sections(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parts.size() > 4) parts.resize(4);
    // The first file is named as a station (its stem names the station of a wide file).
    const char* names[] = {"Ål Fell.csv", "b.csv", "C\xE9.csv", "d.csv"};
    StationRecords records;
    try {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::istringstream in(parts[k]);
            read_csv(in, names[k], records);
        }
    } catch (const RunStop& stop) {
        const std::string_view message = stop.what();
        if (!message.ends_with("; nothing was written.")) broken("a message without its end");
        if (message.find('\n') != std::string_view::npos) broken("a message of two lines");
        if (!utf8_valid(message)) broken("a message that is not UTF-8");
        return 0;
    }
    const std::vector<Station>& stations = records.stations();
    if (stations.empty() || stations.size() > static_cast<std::size_t>(kMaxGauges))
        broken("a number of stations outside 1-10");

    // The files the import would write, read back by the run's own reader.
    std::vector<std::string> files;
    std::vector<std::string> texts;
    for (const Station& s : stations) {
        if (!utf8_valid(s.name)) broken("a station name that is not UTF-8");
        const std::int32_t first = s.years.begin()->first;
        const std::int32_t last = s.years.rbegin()->first;
        if (last - first + 1 > kMaxYears) return 0;  // refused by the import
        const std::string name = data_file_name(s.name);
        if (name.empty()) return 0;  // refused by the import
        if (name.size() > 12 || !name.ends_with(".DAT")) broken("a data file name " + name);
        for (char c : name.substr(0, name.size() - 4))
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                broken("a data file name " + name);
        for (const std::string& f : files)
            if (f == name) return 0;  // refused by the import
        files.push_back(name);
        texts.push_back(data_file_text(s, name.substr(0, name.size() - 4)));
    }
    std::istringstream list_in(gauge_list_text(files, *parse_seasons("quarters")));
    LineSource list(list_in, "GAUGES.LST");
    const auto t = std::make_unique<RunTables>();
    std::ostringstream console;
    try {
        read_gauge_list_head(list, *t);
        if (t->NG != static_cast<int>(files.size())) broken("the gauge list's count");
        std::string line;
        for (std::size_t k = 0; k < files.size(); ++k) {
            if (!list.next(line) || line != files[k]) broken("the gauge list's names");
            std::istringstream in(texts[k]);
            LineSource file(in, files[k]);
            const DataFile d = read_data_file(file, gauge_label(files[k]), console);
            const Station& s = stations[k];
            if (d.Y1 != s.years.begin()->first || d.Y2 != s.years.rbegin()->first)
                broken("the years of " + files[k]);
            for (const auto& [year, months] : s.years) {
                const DataFile::Year& y = d.years[static_cast<std::size_t>(year - d.Y1)];
                for (std::size_t m = 0; m < 12; ++m) {
                    if (months[m].given &&
                        (y.value[m] != months[m].value || y.code[m] != months[m].code))
                        broken("a month of " + files[k] + " read back otherwise");
                }
            }
        }
    } catch (const RunStop& stop) {
        broken(std::string("an imported file the reader refuses: ") + stop.what());
    }
    return 0;
}

}  // namespace rainex::fuzz
