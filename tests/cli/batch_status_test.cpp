// The status a batch ends with: a group that stopped on an error is never hidden behind a group
// whose months could not all be estimated.
#include <gtest/gtest.h>

#include <vector>

#include "cli/batch.h"

namespace rainex::cli {
namespace {

TEST(BatchStatus, AStopOutranksMonthsNotEstimated) {
    struct Case {
        std::vector<int> groups;
        int batch;
    } cases[] = {
        {{}, 0},     {{0}, 0},    {{0, 0, 0}, 0}, {{0, 3}, 3},
        {{3, 3}, 3}, {{0, 1}, 1}, {{3, 1}, 1},    {{1, 3, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<GroupResult> results(c.groups.size());
        for (std::size_t k = 0; k < c.groups.size(); ++k) results[k].status = c.groups[k];
        EXPECT_EQ(batch_status(results), c.batch) << ::testing::PrintToString(c.groups);
    }
}

}  // namespace
}  // namespace rainex::cli
