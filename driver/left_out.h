// What a command may ask to be left not estimated: months outside a gauge's record (no
// extension, or none before or after the record) and months whose row has too few other gauges
// observed. The dialogue asks for neither: every month a season can estimate is estimated.
#pragma once

#include <cstdint>
#include <string_view>

namespace rainex {

// Which months outside a gauge's record are estimated: all (extension over the whole run
// period), none (no month the data file gave no value for: the years before and after its
// record and the months it gives with the code "@"), inside (the months inside the years of
// its record, "@" included; none before its first or after its last year).
enum class ExtendMode : std::uint8_t { all, none, inside };

// Why the run's options left a month without a value: not left (no), outside the record, or
// fewer other gauges observed in its row than asked for.
enum class LeftOut : std::uint8_t { no, outside_record, few_neighbours };

// What a run leaves not estimated; by default nothing.
struct LeaveRule {
    ExtendMode extend = ExtendMode::all;
    std::int32_t min_neighbours = 0;  // fewer other gauges observed in the row: left
    bool leaves_any() const { return extend != ExtendMode::all || min_neighbours > 0; }
};

// The option's word for a mode, "all", "none" or "inside"; and the mode of a word (false for
// any other).
const char* extend_name(ExtendMode mode);
bool parse_extend(std::string_view word, ExtendMode& mode);

}  // namespace rainex
