#include "plots/ppnd.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rainex {
namespace {

// The defining property: Phi(ppnd(p)) = p. Phi is taken from the complementary error function
// in double, independent of the approximation under test.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

TEST(Ppnd, InvertsTheNormalDistributionAcrossTheUnitInterval) {
    for (float p : {0.0001f, 0.001f, 0.01f, 0.05f, 0.08f, 0.0801f, 0.2f, 0.4f, 0.5f, 0.6f, 0.8f,
                    0.9199f, 0.92f, 0.95f, 0.99f, 0.999f, 0.9998f, 0.9999f}) {
        std::int32_t ifault = -7;
        const float z = ppnd(p, ifault);
        EXPECT_EQ(ifault, 0) << p;
        // Within the published accuracy: about 1e-7 in the centre, a few 1e-7 in p in the tails.
        EXPECT_NEAR(phi(z), p, 2e-6) << p;
    }
}

TEST(Ppnd, KnownPointsToSinglePrecision) {
    struct Case {
        float p;
        float z;
    };
    const Case cases[] = {
        {0.975f, 1.95996f}, {0.025f, -1.95996f}, {0.9999f, 3.71898f}, {0.92f, 1.40507f}};
    for (const Case& c : cases) {
        std::int32_t ifault = -7;
        EXPECT_NEAR(ppnd(c.p, ifault), c.z, 2e-5f) << c.p;
        EXPECT_EQ(ifault, 0);
    }
    std::int32_t ifault = -7;
    EXPECT_EQ(ppnd(0.5f, ifault), 0.0f);
    EXPECT_EQ(ifault, 0);
    // The tails are one formula in r = min(p, 1 - p): p and its exact complement give exact
    // negatives. (The float nearest 0.025 is not the complement of the float nearest 0.975, so
    // those two differ in the seventh digit.)
    for (float p : {0.975f, 0.99f, 0.9999f, 0.7f}) {
        EXPECT_EQ(ppnd(p, ifault), -ppnd(1.0f - p, ifault)) << p;
    }
}

// The normal quantile of p in double, by bisection on phi: independent of the approximation.
double quantile(double p) {
    double lo = -10.0, hi = 10.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (phi(mid) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST(Ppnd, TailValuesAgreeWithTheQuantiles) {
    // Beyond the split (|p - 0.5| > 0.42) the tail formula holds; the published accuracy there is
    // about 1e-6 in z at single precision, so any slip in a tail constant's leading digits shows.
    for (float p : {0.92f, 0.95f, 0.975f, 0.99f, 0.999f, 0.9999f, 0.08f, 0.01f, 0.0001f}) {
        std::int32_t ifault = -7;
        const double z = ppnd(p, ifault);
        EXPECT_EQ(ifault, 0) << p;
        EXPECT_NEAR(z, quantile(p), 2e-6 * (1.0 + std::fabs(z))) << p;
    }
}

TEST(Ppnd, ProbabilitiesOutsideTheOpenIntervalAreFaults) {
    for (float p : {0.0f, 1.0f, -0.1f, 1.5f, NAN}) {
        std::int32_t ifault = 0;
        EXPECT_EQ(ppnd(p, ifault), 0.0f) << p;
        EXPECT_EQ(ifault, 1) << p;
    }
}

}  // namespace
}  // namespace rainex
