// The run-wide tables: every value and code read, the season definitions, the gauges' names and
// labels, the season matrix exchanged with the season engine and the statistics of the patched
// files. One RunTables lives for the whole run (allocate it once: it is about 1.4 MB with the
// season matrices of the lanes); nothing in it grows. Tables are column-major and indexed from 1,
// years by index = calendar year - IYBASE, the year base being the year before the run period, so
// any 200 consecutive years fit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/left_out.h"
#include "engine/em_infill.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/table.h"
#include "io/table_memory.h"

namespace rainex {

// The answers of the set-up dialogue.
struct RunSettings {
    std::string FNAMES = std::string(kNameWidth, ' ');     // gauge list file, 40 characters
    std::string FTIME = std::string(kRunLabelWidth, ' ');  // run label, 65 characters
    std::int32_t IDIAG = 0;                                // diagnostics level 0..4
    std::string FOUT = std::string(kNameWidth, ' ');       // printed-output log, 40 characters
    std::string FPLOT = std::string(kNameWidth, ' ');      // plotted-output log, 40 characters
    char ANS = 'N';                                        // period question: 'Y', 'N' or 'n'
    std::int32_t IFYEAR = 0;                               // first and last year to patch,
    std::int32_t ILYEAR = 0;                               // set only when ANS is 'Y'
    // How the seasons are infilled; a command may choose EM, the dialogue never does.
    InfillMethod method = InfillMethod::regression;
    // The months a command asks to be left not estimated; the dialogue leaves none.
    LeaveRule leave;
};

// Code characters of the monthly values.
constexpr char kObserved = ' ';      // an observed value: the only kind that enters the regression
constexpr char kNotRead = '@';       // no value read for the year-month; kept by extended values
constexpr char kLowered = '*';       // the patched value is below the value held before
constexpr char kFromFile = '+';      // only ever read from a data file
constexpr char kNotEstimated = '?';  // written for a month with no value (NOEST); a data file
                                     // may also use it as a code of its own, kept as any other

// The most seasons a run works at once (driver/season_workers.h).
inline constexpr int kMaxSeasonLanes = 6;

struct RunTables {
    static constexpr int kYears = kMaxYears;
    static constexpr int kGauges = kMaxGauges;
    static constexpr int kMonths = 12;

    // A region of its own, on huge pages where the system has them (io/table_memory.h).
    static void* operator new(std::size_t n) { return allocate_table_memory(n); }
    static void operator delete(void* p, std::size_t n) { free_table_memory(p, n); }

    RunTables() {
        IDATA_.fill(0);
        JCODE_.fill(kNotRead);
        IREAD_.fill(0);
        KREAD_.fill(kNotRead);
        NOEST_.fill(false);
        LEFT_.fill(LeftOut::no);
        NOSTAT_.fill(false);
        YCODE_.fill(' ');
        ISUMA_.fill(0);
        for (auto& n : NGAUGE_) n.assign(kNameWidth, ' ');
        LABEL_.fill(blank_label());
        MCZN_.fill(0);
        LCZN_.fill(0);
        PTCHIN_.fill(kMissing);
        PTCHOT_.fill(0.0f);
        XM_.fill(0);
        SD_.fill(0);
        XSD_.fill(0.0f);
        JCOUNT_.fill(0);
    }

    // REQUIRES (every accessor): each index within its table: year index j in 1..kYears, gauge i
    // in 1..kGauges, calendar month m in 1..12 (1..13 for XM, SD and NOSTAT), season s in
    // 1..kMaxSeasons, month slot k in 1..kMaxMonths. A checked build aborts on any other,
    // naming the table and the index (io/contract.h).
    // IDATA(j, i, m): the value of gauge i in year index j, calendar month m.
    std::int32_t& IDATA(int j, int i, int m) { return IDATA_[cell("IDATA", j, i, m)]; }
    std::int32_t IDATA(int j, int i, int m) const { return IDATA_[cell("IDATA", j, i, m)]; }
    // JCODE(j, i, m): the code character of that value.
    char& JCODE(int j, int i, int m) { return JCODE_[cell("JCODE", j, i, m)]; }
    char JCODE(int j, int i, int m) const { return JCODE_[cell("JCODE", j, i, m)]; }
    // The value and code of a month as the data file gave them (0 and "@" outside the file),
    // kept when the season loop begins: the "*" rule compares with the value as read, and an
    // estimate keeps the code its month was read with.
    std::int32_t& IREAD(int j, int i, int m) { return IREAD_[cell("IREAD", j, i, m)]; }
    std::int32_t IREAD(int j, int i, int m) const { return IREAD_[cell("IREAD", j, i, m)]; }
    char& KREAD(int j, int i, int m) { return KREAD_[cell("KREAD", j, i, m)]; }
    char KREAD(int j, int i, int m) const { return KREAD_[cell("KREAD", j, i, m)]; }
    // NOEST(j, i, m): the month has no value: it was not observed and no season has estimated
    // it. The season loop sets it, never the code: a month read with the code "?" and estimated
    // holds its value and keeps "?" as it would any other code. A month with no value is written
    // as blanks followed by "?" (JCODE holds "?" for it).
    bool& NOEST(int j, int i, int m) { return NOEST_[cell("NOEST", j, i, m)]; }
    bool NOEST(int j, int i, int m) const { return NOEST_[cell("NOEST", j, i, m)]; }
    // LEFT(j, i, m): why a month with no value (NOEST) has none: no when no season could
    // estimate it, else the run's options left it (outside the record, too few neighbours).
    LeftOut& LEFT(int j, int i, int m) { return LEFT_[cell("LEFT", j, i, m)]; }
    LeftOut LEFT(int j, int i, int m) const { return LEFT_[cell("LEFT", j, i, m)]; }
    // True when some month of gauge i in year index j has no value: the year has no total.
    bool year_not_estimated(int j, int i) const {
        for (int m = 1; m <= kMonths; ++m)
            if (NOEST(j, i, m)) return true;
        return false;
    }
    // YCODE(j, i), ISUMA(j, i): the year code and annual total of gauge i in year index j.
    char& YCODE(int j, int i) { return YCODE_[yg("YCODE", j, i)]; }
    char YCODE(int j, int i) const { return YCODE_[yg("YCODE", j, i)]; }
    std::int32_t& ISUMA(int j, int i) { return ISUMA_[yg("ISUMA", j, i)]; }
    std::int32_t ISUMA(int j, int i) const { return ISUMA_[yg("ISUMA", j, i)]; }
    // LCZN(s, k): the calendar month of the k-th month slot of season s.
    std::int32_t& LCZN(int s, int k) { return LCZN_[sk(s, k)]; }
    std::int32_t LCZN(int s, int k) const { return LCZN_[sk(s, k)]; }
    // XM(i, m), SD(i, m): mean and standard deviation of gauge i, month m (13 = annual total).
    std::int32_t& XM(int i, int m) { return XM_[gm("XM", i, m)]; }
    std::int32_t& SD(int i, int m) { return SD_[gm("SD", i, m)]; }
    std::int32_t XM(int i, int m) const { return XM_[gm("XM", i, m)]; }
    std::int32_t SD(int i, int m) const { return SD_[gm("SD", i, m)]; }
    // NOSTAT(i, m): XM(i, m) and SD(i, m) were formed over no year, every year of the run period
    // having no value for them; they are then shown as not estimated.
    bool& NOSTAT(int i, int m) { return NOSTAT_[gm("NOSTAT", i, m)]; }
    bool NOSTAT(int i, int m) const { return NOSTAT_[gm("NOSTAT", i, m)]; }

    // NGAUGE(i): the data file name of gauge i, 40 characters.
    std::string& NGAUGE(int i) { return NGAUGE_[g("NGAUGE", i)]; }
    const std::string& NGAUGE(int i) const { return NGAUGE_[g("NGAUGE", i)]; }
    // station(i): the name of gauge i in every output that is not a fixed-width layout: the
    // station's name from column 41 on of its gauge list line, else its data file's name as the
    // gauge list gives it, trimmed; valid UTF-8 (bytes that are not are read as Latin-1). The
    // dialogue's outputs never show it.
    // Tables whose reader gave no name (empty) name the gauge by its data file's name.
    std::string station(int i) const {
        const std::string& name = station_[g("station", i)];
        if (!name.empty()) return name;
        const std::string& file = NGAUGE_[g("NGAUGE", i)];
        const std::size_t first = file.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return file.substr(first, file.find_last_not_of(' ') - first + 1);
    }
    void set_station(int i, std::string name) { station_[g("station", i)] = std::move(name); }
    // LABEL(i): the label of gauge i, blank to start with.
    Label& LABEL(int i) { return LABEL_[g("LABEL", i)]; }
    const Label& LABEL(int i) const { return LABEL_[g("LABEL", i)]; }
    // MCZN(s): the number of months in season s.
    std::int32_t& MCZN(int s) { return MCZN_[season(s)]; }
    std::int32_t MCZN(int s) const { return MCZN_[season(s)]; }
    // XSD(i): the squared deviations of gauge i's annual totals from their truncated mean, summed.
    float& XSD(int i) { return XSD_[g("XSD", i)]; }
    float XSD(int i) const { return XSD_[g("XSD", i)]; }
    // JCOUNT(i): the prescreening flags of gauge i, over all seasons so far.
    std::int32_t& JCOUNT(int i) { return JCOUNT_[g("JCOUNT", i)]; }
    std::int32_t JCOUNT(int i) const { return JCOUNT_[g("JCOUNT", i)]; }
    // What the data file of gauge i said in its header record: its first and last year and the
    // value in columns 21-28, which the program only echoes.
    std::int32_t& record_first(int i) { return record_first_[g("record_first", i)]; }
    std::int32_t record_first(int i) const { return record_first_[g("record_first", i)]; }
    std::int32_t& record_last(int i) { return record_last_[g("record_last", i)]; }
    std::int32_t record_last(int i) const { return record_last_[g("record_last", i)]; }
    float& header_value(int i) { return header_value_[g("header_value", i)]; }
    float header_value(int i) const { return header_value_[g("header_value", i)]; }
    // The calendar year of year index j.
    int calendar_year(int j) const { return j + IYBASE; }

    // The season matrix and the infilled matrix, 2400 by 10.
    Table2<float> PTCHIN() { return {PTCHIN_.data(), kMaxRows, kMaxGauges, "PTCHIN"}; }
    Table2<const float> PTCHIN() const { return {PTCHIN_.data(), kMaxRows, kMaxGauges, "PTCHIN"}; }
    Table2<float> PTCHOT() { return {PTCHOT_.data(), kMaxRows, kMaxGauges, "PTCHOT"}; }
    Table2<const float> PTCHOT() const { return {PTCHOT_.data(), kMaxRows, kMaxGauges, "PTCHOT"}; }
    // The season matrix and the infilled matrix of lane n when seasons are worked at once: lane 0
    // works in PTCHIN and PTCHOT, lanes 1..kMaxSeasonLanes-1 in tables of their own, which are
    // not filled (a season fills its matrix before the engine reads it). They stand in the run
    // tables' region, whose huge page has room for them.
    // REQUIRES: 0 <= n < kMaxSeasonLanes.
    Table2<float> lane_PTCHIN(int n) {
        return n == 0 ? PTCHIN()
                      : Table2<float>{LANE_IN_[lane(n)].data(), kMaxRows, kMaxGauges, "PTCHIN"};
    }
    Table2<float> lane_PTCHOT(int n) {
        return n == 0 ? PTCHOT()
                      : Table2<float>{LANE_OT_[lane(n)].data(), kMaxRows, kMaxGauges, "PTCHOT"};
    }
    Table2<const float> lane_PTCHIN(int n) const {
        return n == 0
                   ? PTCHIN()
                   : Table2<const float>{LANE_IN_[lane(n)].data(), kMaxRows, kMaxGauges, "PTCHIN"};
    }
    // The season table, the labels and the prescreening counts as the engine takes them.
    Table2<const std::int32_t> lczn_table() const {
        return {LCZN_.data(), kMaxSeasons, kMaxMonths, "LCZN"};
    }
    Table1<const Label> labels() const { return {LABEL_.data(), kMaxGauges, "LABEL"}; }
    Table1<std::int32_t> jcount() { return {JCOUNT_.data(), kMaxGauges, "JCOUNT"}; }

    std::int32_t IYBASE = kYearBase;  // year index = calendar year - IYBASE; the reader sets it
                                      // to the year before the run period
    std::int32_t NG = 0;              // gauges in use
    std::int32_t NSEAS = 0;           // seasons in use
    std::int32_t IYMIN = kLatestYear + 1;  // earliest first year (calendar) until the run
                                           // period is fixed,
    std::int32_t IYMAX = 0;                // then the run period's first and last year index
    std::int32_t NYR = 0;                  // years in the run period

    // True when the counts and the season table lie within the tables: NG gauges and NSEAS
    // seasons, each of 1 to 12 calendar months. The reader refuses anything else.
    bool counts_in_tables() const {
        if (NG < 1 || NG > kMaxGauges || NSEAS < 1 || NSEAS > kMaxSeasons) return false;
        for (int s = 1; s <= NSEAS; ++s) {
            if (MCZN(s) < 1 || MCZN(s) > kMaxMonths) return false;
            for (int k = 1; k <= MCZN(s); ++k)
                if (LCZN(s, k) < 1 || LCZN(s, k) > 12) return false;
        }
        return true;
    }

private:
    // The flattened places of the tables' cells; each index is checked against its extent
    // (io/contract.h), and a broken one reports the table's name.
    // REQUIRES: 1 <= j <= kYears, 1 <= i <= kGauges, 1 <= m <= kMonths.
    static std::size_t cell(const char* table, int j, int i, int m) {
        RAINEX_REQUIRE_INDEX(table, "j", j, kYears);
        RAINEX_REQUIRE_INDEX(table, "i", i, kGauges);
        RAINEX_REQUIRE_INDEX(table, "m", m, kMonths);
        return static_cast<std::size_t>((j - 1) + (i - 1) * kYears + (m - 1) * kYears * kGauges);
    }
    // REQUIRES: 1 <= j <= kYears, 1 <= i <= kGauges.
    static std::size_t yg(const char* table, int j, int i) {
        RAINEX_REQUIRE_INDEX(table, "j", j, kYears);
        RAINEX_REQUIRE_INDEX(table, "i", i, kGauges);
        return static_cast<std::size_t>((j - 1) + (i - 1) * kYears);
    }
    // REQUIRES: 1 <= i <= kGauges, 1 <= m <= 13 (13: the annual total).
    static std::size_t gm(const char* table, int i, int m) {
        RAINEX_REQUIRE_INDEX(table, "i", i, kGauges);
        RAINEX_REQUIRE_INDEX(table, "m", m, 13);
        return static_cast<std::size_t>((i - 1) + (m - 1) * kGauges);
    }
    // REQUIRES: 1 <= i <= kGauges.
    static std::size_t g(const char* table, int i) {
        RAINEX_REQUIRE_INDEX(table, "i", i, kGauges);
        return static_cast<std::size_t>(i - 1);
    }
    // REQUIRES: 1 <= s <= kMaxSeasons, 1 <= k <= kMaxMonths.
    static std::size_t sk(int s, int k) {
        RAINEX_REQUIRE_INDEX("LCZN", "s", s, kMaxSeasons);
        RAINEX_REQUIRE_INDEX("LCZN", "k", k, kMaxMonths);
        return static_cast<std::size_t>((s - 1) + (k - 1) * kMaxSeasons);
    }
    // REQUIRES: 1 <= s <= kMaxSeasons.
    static std::size_t season(int s) {
        RAINEX_REQUIRE_INDEX("MCZN", "s", s, kMaxSeasons);
        return static_cast<std::size_t>(s - 1);
    }
    // REQUIRES: 1 <= n < kMaxSeasonLanes (lane 0 works in PTCHIN and PTCHOT).
    static std::size_t lane(int n) {
        RAINEX_REQUIRE_INDEX("season lane", "n", n, kMaxSeasonLanes - 1);
        return static_cast<std::size_t>(n - 1);
    }

    std::array<std::string, kMaxGauges> NGAUGE_;
    std::array<std::string, kMaxGauges> station_;
    std::array<Label, kMaxGauges> LABEL_;
    std::array<std::int32_t, kMaxSeasons> MCZN_;
    std::array<float, kMaxGauges> XSD_;
    std::array<std::int32_t, kMaxGauges> JCOUNT_;
    std::array<std::int32_t, kMaxGauges> record_first_{};
    std::array<std::int32_t, kMaxGauges> record_last_{};
    std::array<float, kMaxGauges> header_value_{};

    std::array<std::int32_t, kYears * kGauges * kMonths> IDATA_;
    std::array<char, kYears * kGauges * kMonths> JCODE_;
    std::array<std::int32_t, kYears * kGauges * kMonths> IREAD_;
    std::array<char, kYears * kGauges * kMonths> KREAD_;
    std::array<bool, kYears * kGauges * kMonths> NOEST_;
    std::array<LeftOut, kYears * kGauges * kMonths> LEFT_;
    std::array<char, kYears * kGauges> YCODE_;
    std::array<std::int32_t, kYears * kGauges> ISUMA_;
    std::array<std::int32_t, kMaxSeasons * kMaxMonths> LCZN_;
    std::array<float, kMaxRows * kMaxGauges> PTCHIN_;
    std::array<float, kMaxRows * kMaxGauges> PTCHOT_;
    using SeasonMatrix = std::array<float, kMaxRows * kMaxGauges>;
    std::array<SeasonMatrix, kMaxSeasonLanes - 1> LANE_IN_;
    std::array<SeasonMatrix, kMaxSeasonLanes - 1> LANE_OT_;
    std::array<std::int32_t, kMaxGauges * 13> XM_;
    std::array<std::int32_t, kMaxGauges * 13> SD_;
    std::array<bool, kMaxGauges * 13> NOSTAT_;
};

}  // namespace rainex
