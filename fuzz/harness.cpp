// The fuzzed entry points. A whole run works in a folder of its own under the system's temporary
// folder; every "/" in the answers and the gauge list becomes "_", so that each name the run can
// be given stays inside that folder.
#include "fuzz/harness.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reader.h"
#include "driver/run.h"
#include "driver/run_period.h"
#include "driver/run_tables.h"
#include "io/files.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sections(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts(1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "%%") {
            parts.emplace_back();
        } else {
            parts.back().append(text.substr(at, end - at));
            if (!last) parts.back() += '\n';
        }
        at = last ? end : end + 1;
    }
    return parts;
}

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

bool mentions_nan_or_inf(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder of one whole run: made empty for the input and removed with everything in it
// when the input is done, so that no state passes from one input to the next.
class WorkFolder {
public:
    WorkFolder() {
        std::string templ = (fs::temp_directory_path() / "rainex-fuzz-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) broken("no temporary folder");
        path_ = templ;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The files the run reads, found as the run finds them: the first answer line that names an
// existing file is the gauge list, and its data file names follow its head.
std::vector<std::string> inputs_of(const std::string& answers) {
    std::vector<std::string> inputs;
    std::istringstream in(answers);
    std::string line;
    std::string list;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string name = file_name(fixed_text(line, kNameWidth));
        if (file_exists(name)) {
            list = name;
            break;
        }
    }
    if (list.empty()) return inputs;
    inputs.push_back(list);
    std::ifstream file;
    if (!open_input(file, list)) return inputs;
    LineSource src(file, list);
    const auto t = std::make_unique<RunTables>();
    try {
        read_gauge_list_head(src, *t);
    } catch (const RunStop&) {
        return inputs;
    }
    for (int i = 1; i <= t->NG && src.next(line); ++i)
        inputs.push_back(file_name(fixed_text(line, kNameWidth)));
    return inputs;
}

}  // namespace

int read_one(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = sections(data, size);
    const auto t = std::make_unique<RunTables>();  // afresh for every input
    std::istringstream list_in(parts[0]);
    LineSource list(list_in, "G.LST");
    std::ostringstream console;
    try {
        read_gauge_list_head(list, *t);
        if (!t->counts_in_tables()) broken("counts or season table outside the tables");
        if (parts.size() < 2) return 0;
        std::string line;
        std::vector<DataFile> files;
        for (int i = 1; i <= t->NG; ++i) {
            const auto g = static_cast<std::size_t>(i - 1);
            if (list.next(line)) {
                t->NGAUGE(i) = fixed_text(line, kNameWidth);
                t->LABEL(i) = gauge_label(t->NGAUGE(i));
            }
            std::istringstream in(parts[1 + g % (parts.size() - 1)]);
            LineSource file(in, "D.DAT");
            files.push_back(read_data_file(file, t->LABEL(i), console));
            t->IYMIN = std::min(t->IYMIN, files.back().Y1);
            t->IYMAX = std::max(t->IYMAX, files.back().Y2);
        }
        RunSettings s;
        s.ANS = 'N';
        store_data_files(*t, s, files);
        fix_run_period(*t, s);
        if (t->IYMIN < 1 || t->IYMAX > kMaxYears || t->NYR != t->IYMAX - t->IYMIN + 1)
            broken("run period outside the tables");
    } catch (const RunStop& stop) {
        if (std::string_view(stop.what()).empty()) broken("a stop without a message");
    }
    return 0;
}

int run_one(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts = sections(data, size);
    if (parts.size() > 12) parts.resize(12);
    for (std::size_t k = 0; k < 2 && k < parts.size(); ++k)
        std::replace(parts[k].begin(), parts[k].end(), '/', '_');

    const WorkFolder work;
    const fs::path& folder = work.path();
    std::error_code ec;
    std::map<std::string, std::string> written;
    if (parts.size() > 1) written["G.LST"] = parts[1];
    for (std::size_t k = 2; k < parts.size(); ++k)
        written[std::string(1, static_cast<char>('A' + (k - 2))) + ".DAT"] = parts[k];
    for (const auto& [name, text] : written) std::ofstream(folder / name, std::ios::binary) << text;

    const fs::path before = fs::current_path();
    fs::current_path(folder);
    std::istringstream in(parts[0]);
    std::ostringstream out;
    const int status = run(in, out);
    const std::vector<std::string> inputs = inputs_of(parts[0]);
    fs::current_path(before);
    const std::string console = out.str();

    // Every input is as it was.
    for (const std::string& name : inputs) {
        const auto it = written.find(name);
        if (it != written.end() && read_file(folder / name) != it->second)
            broken("input file " + name + " changed");
    }
    // A run that stopped leaves no patched file, and says why on its last line. A completed run
    // ends "There you go!" with status 0, or 3 when it gave an account of months not estimated.
    const bool completed = status == 0 || status == 3;
    bool mentions = false;
    for (const auto& part : parts) mentions = mentions || mentions_nan_or_inf(part);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (written.count(name) || !entry.is_regular_file()) continue;
        // A patched file is known by its first line (a log may have any name at levels 3 and 4).
        const std::string text = read_file(entry.path());
        if (!completed && text.starts_with(" OUTPUT FROM THE INFILLING/EXTENSION PROGRAM"))
            broken("patched file " + name + " left by a failed run");
        if (!mentions && has_nan_or_inf(text)) broken("NaN or infinity in " + name);
    }
    if (!mentions && has_nan_or_inf(console)) broken("NaN or infinity on the console");
    if (completed && !console.ends_with("There you go!\n"))
        broken("a completed run without the end");
    if ((status == 3) !=
        (completed && console.find("\n Months not estimated") != std::string::npos))
        broken("status 3 without the account of months not estimated, or the account without it");
    if (!completed && (console.empty() || console.back() != '\n'))
        broken("a stop without its message");
    return 0;
}

}  // namespace rainex::fuzz
