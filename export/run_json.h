// The JSON account of a finished run: the settings, each gauge, each season as the season engine
// recorded it (passes, coefficients, statistics, prescreening list, potential outliers, and the
// standard errors and skill where they have been computed), the prescreening totals, the months
// that could not be estimated and the exit status. README.md ("The JSON account of a run")
// documents every field.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/run.h"

namespace rainex {

// JSON with 32-bit reals, written as the shortest text that reads back as the same float, and
// members kept in the order they were added.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

// What the account says about where the run's files were.
struct RunPaths {
    std::string gauge_list;
    std::string printed_log;     // empty: none made
    std::string plotted_log;     // empty: none made
    std::string patched_folder;  // empty: beside the data files
};

// The account of a run that ended "There you go!" (outcome.tables and outcome.results set).
Json run_json(const std::string& group, const RunPaths& paths, const RunOutcome& outcome);

// Makes every text of an account valid UTF-8: a name, label or message that is not (a Latin-1
// gauge list) is given as read in Latin-1 (io/utf8.h), and the account says so in a member
// "text_note". A JSON file can hold nothing else.
void make_texts_utf8(Json& account);

// The text of a JSON document, indented by one blank a level; bytes that are still not UTF-8
// become U+FFFD rather than end the program.
std::string json_text(const Json& doc);

}  // namespace rainex
