// MTRand's reals and samplers: exact values on forced words, set-up values,
// method choice and uniforms consumed, moments with fixed seeds, and the
// argument failures (in a child process).
#include "mtrand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Inverse of the generator's tempering, so that a test can choose the words
// that the next draws return.
uint32_t untemper(uint32_t y) {
    y ^= y >> 18;
    uint32_t x = y;
    for (int k = 0; k < 3; ++k) y = x ^ ((y << 15) & 0xefc60000U);
    x = y;
    for (int k = 0; k < 5; ++k) y = x ^ ((y << 7) & 0x9d2c5680U);
    x = y;
    for (int k = 0; k < 3; ++k) y = x ^ (y >> 11);
    return y;
}

// Seeds g and arranges that its next draws return `words`, in order.
void force_words(MTRand& g, const std::vector<uint32_t>& words) {
    g.seed(1U);
    for (size_t k = 0; k < words.size(); ++k) g.state_words[k] = untemper(words[k]);
    g.next_word = g.state_words;
    g.words_left = 624;
}

// Words drawn since force_words (or since seeding), while no regeneration
// has happened.
int words_used(const MTRand& g) { return int(g.next_word - g.state_words); }

constexpr uint32_t HALF = 0x80000000U;      // a uniform of about 0.5
constexpr uint32_t TENTH = 429496730U;      // about 0.1
constexpr uint32_t HUNDREDTH = 42949673U;   // about 0.01
constexpr uint32_t NINETENTHS = 3865470566U;
constexpr uint32_t NINETYNINE = 4252017623U;  // about 0.99

struct Moments {
    double mean, var;
};

Moments moments(int n, const std::function<double()>& draw) {
    double sum = 0, sum2 = 0;
    for (int k = 0; k < n; ++k) {
        const double x = draw();
        sum += x;
        sum2 += x * x;
    }
    const double mean = sum / n;
    return {mean, sum2 / n - mean * mean};
}

}  // namespace

TEST(MTRandReals, ExtremeWords) {
    MTRand g;
    force_words(g, {0U, 0xffffffffU, 0U, 0xffffffffU, 12345U});
    EXPECT_EQ(g.randExc(), 0.0);
    EXPECT_EQ(g.randExc(), 1.0 - 2.3283064365386963e-10);
    EXPECT_EQ(g.randDblExc(), 1.1641532182693481e-10);
    EXPECT_EQ(g.randDblExc(), 0.9999999998835847);
    EXPECT_EQ(g.randInt(), 12345U);  // the forced words come out as chosen
}

// Box-Muller from a (0, 1) uniform for the radius, through 1 - u, then a
// [0, 1) uniform for the angle; one value per call.
TEST(MTRandNormal, DrawOrderOnForcedWords) {
    struct Case {
        uint32_t radius_word, angle_word;
        double mean, sd, expected;
    };
    const double r75 = std::sqrt(-2.0 * std::log(0.25));  // radius word 0.75
    const Case cases[] = {
        {0xc0000000U, 0U, 0.0, 1.0, r75},
        {0xc0000000U, HALF, 0.0, 1.0, -r75},
        {0xc0000000U, 0x40000000U, 0.0, 1.0, 0.0},
        {0xc0000000U, 0U, 2.0, 3.0, 2.0 + 3.0 * r75},
    };
    for (const Case& c : cases) {
        MTRand g;
        force_words(g, {c.radius_word, c.angle_word});
        EXPECT_NEAR(g.randNorm(c.mean, c.sd), c.expected, 1e-8) << c.radius_word << " " << c.angle_word;
        EXPECT_EQ(words_used(g), 2);
    }
    MTRand g;
    g.seed(3U);
    g.randNorm(0.0, 1.0);
    g.randNorm(0.0, 1.0);
    EXPECT_EQ(words_used(g), 4);
}

TEST(MTRandNormal, Moments) {
    MTRand g;
    g.seed(2024U);
    const Moments std_normal = moments(400000, [&] { return g.randNorm(0.0, 1.0); });
    EXPECT_NEAR(std_normal.mean, 0.0, 0.01);
    EXPECT_NEAR(std_normal.var, 1.0, 0.02);
    const Moments shifted = moments(400000, [&] { return g.randNorm(2.0, 3.0); });
    EXPECT_NEAR(shifted.mean, 2.0, 0.03);
    EXPECT_NEAR(shifted.var, 9.0, 0.2);
}

TEST(MTRandBeta, SetUpAndMethodChoice) {
    struct Case {
        double aa, bb;
        bool use_bb;
        double a, b, alpha, beta, gamma, delta, k1, k2;  // gamma for BB; delta, k1, k2 for BC
    };
    const Case cases[] = {
        {2, 3, true, 2, 3, 5, 0.654654, 3.527525, 0, 0, 0},
        {3, 2, true, 2, 3, 5, 0.654654, 3.527525, 0, 0, 0},
        {0.5, 2, false, 2, 0.5, 2.5, 2, 0, 2.5, 0.0269397, 0.55},
        {2, 0.5, false, 2, 0.5, 2.5, 2, 0, 2.5, 0.0269397, 0.55},
        {1, 1, false, 1, 1, 2, 1, 0, 1, 0.2500005, 1.0},  // two shapes of 1 take BC
        {1.0000001, 5, true, 1.0000001, 5, 6.0000001, 0.9999999, 2.0000002, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const MTRand::BetaSetUp s = MTRand::betaSetUp(c.aa, c.bb);
        SCOPED_TRACE(testing::Message() << "randBeta(" << c.aa << ", " << c.bb << ")");
        ASSERT_EQ(s.use_bb, c.use_bb);
        EXPECT_DOUBLE_EQ(s.a, c.a);
        EXPECT_DOUBLE_EQ(s.b, c.b);
        EXPECT_DOUBLE_EQ(s.alpha, c.alpha);
        EXPECT_NEAR(s.beta, c.beta, 5e-6);
        if (c.use_bb) {
            EXPECT_NEAR(s.gamma, c.gamma, 5e-6);
        } else {
            EXPECT_DOUBLE_EQ(s.delta, c.delta);
            EXPECT_NEAR(s.k1, c.k1, 5e-7);
            EXPECT_NEAR(s.k2, c.k2, 1e-12);
        }
    }
}

// Two (0, 1) uniforms per attempt, u1 first; the result has first shape aa
// whichever shape the method calls a.
TEST(MTRandBeta, AttemptsOnForcedWords) {
    struct Case {
        double aa, bb;
        std::vector<uint32_t> words;
        double expected;
        int used;
    };
    const Case cases[] = {
        {2, 3, {HALF, HALF}, 0.4, 2},                         // BB, quick acceptance
        {3, 2, {HALF, HALF}, 0.6, 2},                         // BB, complement
        {2, 3, {HUNDREDTH, NINETYNINE, HALF, HALF}, 0.4, 4},  // BB, one rejection
        {0.5, 2, {HALF, HALF}, 0.2, 2},                       // BC, z <= 0.25
        {2, 0.5, {HALF, HALF}, 0.8, 2},
        {1, 1, {HALF, HALF}, 0.5, 2},
        {0.5, 2, {TENTH, NINETENTHS, HALF, HALF}, 0.2, 4},    // BC, u1 < 0.5 rejected
    };
    for (const Case& c : cases) {
        MTRand g;
        force_words(g, c.words);
        SCOPED_TRACE(testing::Message() << "randBeta(" << c.aa << ", " << c.bb << ")");
        EXPECT_NEAR(g.randBeta(c.aa, c.bb), c.expected, 1e-8);
        EXPECT_EQ(words_used(g), c.used);
    }
}

TEST(MTRandBeta, MomentsOnBothSidesOfOne) {
    const double shapes[][2] = {{2, 3}, {3, 2}, {20, 1.5}, {1.5, 20}, {0.5, 2}, {2, 0.5},
                                {1, 1}, {0.3, 0.3}, {0.05, 0.3}, {0.3, 0.05}, {0.08, 0.08}};
    MTRand g;
    g.seed(77U);
    for (const auto& s : shapes) {
        const double a = s[0], b = s[1];
        const double mean = a / (a + b);
        const double var = a * b / ((a + b) * (a + b) * (a + b + 1));
        double lo = 1, hi = 0;
        const Moments m = moments(200000, [&] {
            const double x = g.randBeta(a, b);
            lo = std::fmin(lo, x);
            hi = std::fmax(hi, x);
            return x;
        });
        SCOPED_TRACE(testing::Message() << "randBeta(" << a << ", " << b << ")");
        EXPECT_NEAR(m.mean, mean, 0.01);
        EXPECT_NEAR(m.var, var, 0.01 + 0.05 * var);
        EXPECT_GE(lo, 0.0);
        EXPECT_LE(hi, 1.0);
    }
}

// Small shapes round a noticeable share of draws to exactly 1.
TEST(MTRandBeta, SmallShapesGiveExactOnes) {
    MTRand g;
    g.seed(5U);
    int ones = 0;
    for (int k = 0; k < 100000; ++k) ones += g.randBeta(0.02, 0.02) == 1.0;
    EXPECT_GT(ones, 1000);
}

TEST(MTRandBinomial, ImmediateResultsDrawNothing) {
    struct Case {
        int32_t n;
        double p;
        int32_t expected;
    };
    const Case cases[] = {{0, 0.3, 0}, {0, 1.5, 0}, {0, -2.0, 0}, {5, 0.0, 0}, {5, 1.0, 5}, {7, 1.0, 7}};
    for (const Case& c : cases) {
        MTRand g;
        g.seed(9U);
        EXPECT_EQ(g.Binomial(c.n, c.p), c.expected) << c.n << ", " << c.p;
        EXPECT_EQ(words_used(g), 0);
    }
}

// The method is chosen on n * p of the p passed; the methods get the folded
// p, and a folded draw is returned as n minus the method's result.
TEST(MTRandBinomial, MethodChoice) {
    enum Method { Poisson, Inversion, RatioOfUniforms };
    struct Case {
        int32_t n;
        double p;
        Method method;
    };
    const Case cases[] = {
        {20, 0.3, Inversion},        {100, 0.99, RatioOfUniforms}, {1000, 1e-10, Poisson},
        {200, 0.02, Inversion},      {30, 0.9, Inversion},         {40, 0.9, RatioOfUniforms},
        {100, 0.4, RatioOfUniforms}, {1, 5e-7, Poisson},           {69, 0.5, Inversion},
        {70, 0.5, RatioOfUniforms},
    };
    for (const Case& c : cases) {
        MTRand g, twin;
        g.seed(31U);
        twin.seed(31U);
        const bool inv = c.p > 0.5;
        const double folded = inv ? 1.0 - c.p : c.p;
        for (int k = 0; k < 300; ++k) {
            int32_t y = 0;
            switch (c.method) {
            case Poisson: y = twin.PoissonLow(c.n * c.p); break;
            case Inversion: y = twin.BinomialInver(c.n, folded); break;
            case RatioOfUniforms: y = twin.BinomialRatioOfUniforms(c.n, folded); break;
            }
            ASSERT_EQ(g.Binomial(c.n, c.p), inv ? c.n - y : y) << c.n << ", " << c.p << " draw " << k;
        }
        EXPECT_EQ(g.randInt(), twin.randInt()) << "uniforms consumed differ for " << c.n << ", " << c.p;
    }
}

TEST(MTRandBinomial, PoissonLowOnForcedWords) {
    const double L = 1e-7;  // sqrt(L) is about 3.16e-4
    struct Case {
        std::vector<uint32_t> words;
        int32_t expected;
        int used;
    };
    const Case cases[] = {
        {{0xffffffffU}, 0, 1},          // first uniform above sqrt(L) decides
        {{0U, 0xffffffffU}, 0, 2},      // r above L (1 - L)
        {{0U, 429497U}, 1, 2},          // r about 3.2e-8
        {{0U, 0U}, 2, 2},
    };
    for (const Case& c : cases) {
        MTRand g;
        force_words(g, c.words);
        EXPECT_EQ(g.PoissonLow(L), c.expected);
        EXPECT_EQ(words_used(g), c.used);
    }
}

// The three-valued approximation can give 2; with one trial the count is
// capped at 1, drawing the same uniforms.
TEST(MTRandBinomial, SingleTrialNeverExceedsOne) {
    MTRand g;
    force_words(g, {0U, 0U});
    EXPECT_EQ(g.Binomial(1, 5e-7), 1);
    EXPECT_EQ(words_used(g), 2);
}

TEST(MTRandBinomial, PoissonLowFrequencies) {
    const double L = 0.1;
    MTRand g;
    g.seed(11U);
    const int n = 400000;
    int count[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const int32_t x = g.PoissonLow(L);
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 2);
        ++count[x];
    }
    EXPECT_NEAR(count[0] / double(n), 1 - L * (1 - L), 0.003);
    EXPECT_NEAR(count[1] / double(n), L * (1 - L) * (1 - L / 2), 0.003);
    EXPECT_NEAR(count[2] / double(n), L * L * (1 - L) / 2, 0.001);
}

TEST(MTRandBinomial, InversionBound) {
    EXPECT_EQ(MTRand::inversionBound(60, 0.05), 33);
    EXPECT_EQ(MTRand::inversionBound(20, 0.3), 20);  // 44, capped at n
    EXPECT_EQ(MTRand::inversionBound(1000, 0.001), 23);
    // n + 1 does not fit 32 bits for the largest n.
    EXPECT_EQ(MTRand::inversionBound(INT32_MAX, 1e-8), 83);
    MTRand g;
    g.seed(5489U);
    for (int k = 0; k < 100; ++k) {
        const int32_t x = g.Binomial(INT32_MAX, 1e-8);
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 83);
    }
}

TEST(MTRandBinomial, RatioOfUniformsSetUpIsCachedByPair) {
    MTRand g;
    g.seed(4U);
    EXPECT_EQ(g.rou_last_n, -1);
    EXPECT_EQ(g.rou_last_p, -1.0);
    g.BinomialRatioOfUniforms(100, 0.4);
    EXPECT_EQ(g.rou_last_n, 100);
    EXPECT_EQ(g.rou_last_p, 0.4);
    EXPECT_EQ(g.rou_mode, 40);
    EXPECT_DOUBLE_EQ(g.rou_centre, 40.5);
    EXPECT_NEAR(g.rou_width, 9.390345, 5e-7);
    EXPECT_EQ(g.rou_bound, 96);
    EXPECT_NEAR(g.rou_log_odds, std::log(0.4 / 0.6), 1e-15);
    EXPECT_NEAR(g.rou_lnf_mode, std::lgamma(41.0) + std::lgamma(61.0), 1e-9);

    g.rou_mode = 41;  // a marker (still a workable set-up): the same pair must not recompute
    g.BinomialRatioOfUniforms(100, 0.4);
    EXPECT_EQ(g.rou_mode, 41);
    g.BinomialRatioOfUniforms(100, 0.45);
    EXPECT_EQ(g.rou_mode, 45);
    EXPECT_EQ(g.rou_last_p, 0.45);

    g.seed(5U);  // seeding leaves the set-up alone
    EXPECT_EQ(g.rou_last_n, 100);
    EXPECT_EQ(g.rou_mode, 45);
}

TEST(MTRandBinomial, MeansAndVariancesPerMethod) {
    struct Case {
        int32_t n;
        double p;
    };
    // Inversion, ratio of uniforms, and both with p above 0.5.
    const Case cases[] = {{20, 0.3}, {50, 0.02}, {200, 0.02}, {30, 0.9}, {100, 0.4},
                          {1000, 0.5}, {50, 0.9}, {100, 0.99}, {3000, 0.7}};
    MTRand g;
    g.seed(123U);
    const int draws = 100000;
    for (const Case& c : cases) {
        const double mean = c.n * c.p, var = c.n * c.p * (1 - c.p);
        int32_t lo = c.n, hi = 0;
        const Moments m = moments(draws, [&] {
            const int32_t x = g.Binomial(c.n, c.p);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            return double(x);
        });
        SCOPED_TRACE(testing::Message() << "Binomial(" << c.n << ", " << c.p << ")");
        EXPECT_NEAR(m.mean, mean, 6 * std::sqrt(var / draws) + 1e-9);
        EXPECT_NEAR(m.var, var, 0.05 * var);
        EXPECT_GE(lo, 0);
        EXPECT_LE(hi, c.n);
    }
}

TEST(MTRandLnFac, Values) {
    MTRand g;
    EXPECT_EQ(g.LnFac(0), 0.0);
    EXPECT_EQ(g.LnFac(1), 0.0);
    EXPECT_EQ(g.lnfac_ready, 0);  // 0 and 1 need no table
    double sum = 0;
    for (int i = 1; i <= 1023; ++i) sum += std::log(double(i));
    EXPECT_EQ(g.LnFac(1023), sum);
    EXPECT_EQ(g.lnfac_ready, 1);
    EXPECT_NEAR(g.LnFac(1023), 6071.280413, 1e-6);
    EXPECT_NEAR(g.LnFac(1024), 6078.211885, 1e-6);  // the series
    EXPECT_NEAR(g.LnFac(1024) - g.LnFac(1023), std::log(1024.0), 1e-9);
    for (int n : {2, 3, 10, 100, 500, 1022, 1500, 5000, 100000})
        EXPECT_NEAR(g.LnFac(n), std::lgamma(n + 1.0), 1e-9 * std::lgamma(n + 1.0)) << n;
}

// Invalid arguments end the process with status 1: the beta sampler with
// its message, the others silently.
TEST(MTRandFailure, BetaShapeNotPositive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string head = "^ AA or BB <= 0 in GENBET - Abort! AA: ";
    MTRand g;
    g.seed(1U);
    EXPECT_EXIT(g.randBeta(0.0, 1.0), testing::ExitedWithCode(1),
                head + "    0\\.000000E\\+00 BB     1\\.000000E\\+00\n$");
    EXPECT_EXIT(g.randBeta(1.0, -2.5), testing::ExitedWithCode(1),
                head + "    1\\.000000E\\+00 BB    -2\\.500000E\\+00\n$");
    EXPECT_EXIT(g.randBeta(-1e-300, 0.5), testing::ExitedWithCode(1),
                head + "  -1\\.000000E-300 BB     5\\.000000E-01\n$");
}

TEST(MTRandFailure, BinomialAndLnFacStopSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MTRand g;
    g.seed(1U);
    EXPECT_EXIT(g.Binomial(-3, 0.4), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(g.Binomial(10, 1.5), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(g.Binomial(10, -0.2), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(g.LnFac(-1), testing::ExitedWithCode(1), "^$");
}
