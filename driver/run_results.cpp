#include "driver/run_results.h"

namespace rainex {
namespace {

constexpr std::size_t kSeTable = static_cast<std::size_t>(kMaxRows) * kMaxGauges;

}  // namespace

const char* origin_name(Origin o) {
    switch (o) {
        case Origin::observed:
            return "observed";
        case Origin::infilled:
            return "infilled";
        case Origin::extended:
            return "extended";
        case Origin::not_estimated:
            return "not_estimated";
        case Origin::not_covered:
            return "not_covered";
    }
    return "not_covered";
}

RunResults::RunResults() { months_.fill(MonthResult{}); }

void RunResults::prepare(int NSEAS) {
    // The records are made without touching their lists: a season costs memory only for what it
    // fills. A second run through the same results reuses them. The standard errors of all
    // seasons are one block of table memory (io/table_memory): on huge pages it is brought in by
    // one fault, where each record's own table took 24.
    // Without the standard errors no block is made.
    if (NSEAS > capacity_) {
        records_ = std::make_unique_for_overwrite<SeasonRecord[]>(static_cast<std::size_t>(NSEAS));
        capacity_ = NSEAS;
        se_capacity_ = 0;
    }
    if (keep_se && NSEAS > se_capacity_) {
        const std::size_t bytes = static_cast<std::size_t>(NSEAS) * kSeTable * sizeof(float);
        se_tables_ = std::unique_ptr<float[], TableMemoryRelease>(
            static_cast<float*>(allocate_table_memory(bytes)), TableMemoryRelease{bytes});
        se_capacity_ = NSEAS;
    }
    n_seasons_ = NSEAS;
    for (int s = 1; s <= NSEAS; ++s) {
        season(s).fit_wanted = keep_fit;
        season(s).se_wanted = keep_se;
        season(s).skill_wanted = keep_skill;
        season(s).lend_se(keep_se ? se_tables_.get() + static_cast<std::size_t>(s - 1) * kSeTable
                                  : nullptr);
    }
}

}  // namespace rainex
