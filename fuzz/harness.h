// The fuzzed entry points, shared by the libFuzzer targets and by the test that replays the
// corpus: the reading of a gauge list and its data files, a whole run, and the CSV import.
//
// An input is split into sections at each line "%%". For the reader: the gauge list, then the
// data files, taken in turn by the gauges. For a whole run: the console answers, the gauge list
// (written as G.LST), then up to ten data files written as A.DAT, B.DAT ... J.DAT. For the
// import: up to four CSV files.
//
// Each returns 0 when the program behaved (it ended with a result or a clear message) and aborts
// on a broken promise: a NaN or an infinity in an output, a patched file left by a failed run, an
// input file changed, a run period or count outside the tables, an imported file that reads back
// otherwise than its CSV.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rainex::fuzz {

int read_one(const std::uint8_t* data, std::size_t size);
int run_one(const std::uint8_t* data, std::size_t size);
// The CSV import: up to four CSV files, split at each line "%%"; what the import would write is
// read back by the run's reader and must give every month the CSV gave.
int import_one(const std::uint8_t* data, std::size_t size);

// True when the text shows a NaN or an infinity as a word of its own, in any case ("nan",
// "-inf", "Infinity"); words such as "infilled" do not count.
inline bool has_nan_or_inf(std::string_view text) {
    auto letter = [&](std::size_t k) {
        return k < text.size() && std::isalpha(static_cast<unsigned char>(text[k])) != 0;
    };
    auto lower_at = [&](std::size_t k, std::string_view word) {
        if (k + word.size() > text.size()) return false;
        for (std::size_t c = 0; c < word.size(); ++c)
            if (std::tolower(static_cast<unsigned char>(text[k + c])) != word[c]) return false;
        return true;
    };
    for (std::string_view word : {"nan", "inf"}) {
        for (std::size_t k = 0; k + 3 <= text.size(); ++k) {
            if (!lower_at(k, word) || (k > 0 && letter(k - 1))) continue;
            if (!letter(k + 3) || lower_at(k + 3, "inity")) return true;
        }
    }
    return false;
}

}  // namespace rainex::fuzz
