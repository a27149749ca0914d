#include "driver/run_results.h"

namespace rainex {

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
    // fills. A second run through the same results reuses them.
    if (NSEAS > capacity_) {
        records_ = std::make_unique_for_overwrite<SeasonRecord[]>(static_cast<std::size_t>(NSEAS));
        capacity_ = NSEAS;
    }
    n_seasons_ = NSEAS;
    for (int s = 1; s <= NSEAS; ++s) season(s).fit_wanted = keep_fit;
}

}  // namespace rainex
