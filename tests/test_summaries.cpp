// Posterior summaries: calculate_stats on samples whose summaries are known,
// minindex, and the statistics file.
#include "summaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// One case for calculate_stats: the sample, the HPD mass and the expected results; a NAN variance
// means the result must be NaN, while a NAN mode means the loop below does not check the mode.
struct StatsCase {
    const char* label;
    std::vector<float> sample;
    double hpd_mass;
    double mean, variance, lower, upper, mode;  // NAN for "not a number"
};

// NaN never compares equal, so an expected NaN demands a NaN result; otherwise the tolerance is
// relative, 1e-9 scaled by 1 + |expected|, so large and small values are held to the same number
// of digits.
void expect_same(double actual, double expected, const char* what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_NEAR(actual, expected, 1e-9 * (1.0 + std::fabs(expected))) << what;
}

TEST(SummariesCalculateStats, KnownSamples) {
    // The expected bounds match a window of floor(mass·n)+1 sorted values. For 1..10 at 0.8 that
    // is 9 values: [1;9] and [2;10] are equally wide and the first is kept. For {0,1,2,3,10} at
    // 0.6 it is 4 values, giving [0;3]. Mass 0 keeps one value. A mass of 1 or more keeps the
    // whole range. The variance uses n−1, so a single value yields NaN.
    const std::vector<StatsCase> cases = {
        {"1..10 at 0.8: equal widths, first wins", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.8, 5.5,
         82.5 / 9, 1, 9, 5.5},
        {"unsorted input, narrowest window", {10, 0, 3, 1, 2}, 0.6, 3.2, 15.7, 0, 3, NAN},
        {"all equal", {0.25f, 0.25f, 0.25f, 0.25f}, 0.95, 0.25, 0.0, 0.25, 0.25, 0.25},
        {"single value", {0.4f}, 0.95, 0.4f, NAN, 0.4f, 0.4f, 0.4f},
        {"mass 0: smallest", {3, 1, 2, 5}, 0.0, 2.75, 35.0 / 12, 1, 1, NAN},
        {"mass 1: whole range", {3, 1, 2, 5}, 1.0, 2.75, 35.0 / 12, 1, 5, NAN},
        {"mass above 1: whole range", {3, 1, 2, 5}, 1.5, 2.75, 35.0 / 12, 1, 5, NAN},
        {"huge mass: whole range", {3, 1, 2, 5}, 1e30, 2.75, 35.0 / 12, 1, 5, NAN},
        {"infinite mass: whole range", {3, 1, 2, 5}, INFINITY, 2.75, 35.0 / 12, 1, 5, NAN},
    };
    for (const StatsCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<float> sample = c.sample;
        double mean, variance, lower, upper, mode;
        calculate_stats(sample.data(), c.hpd_mass, static_cast<int>(sample.size()), &mean,
                        &variance, &lower, &upper, &mode);
        expect_same(mean, c.mean, "mean");
        expect_same(variance, c.variance, "variance");
        expect_same(lower, c.lower, "lower");
        expect_same(upper, c.upper, "upper");
        if (!std::isnan(c.mode)) expect_same(mode, c.mode, "mode");
        // calculate_stats sorts the sample in place, so the caller's buffer comes back in
        // ascending order.
        EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
    }
}

TEST(SummariesCalculateStats, ModeFollowsTheDensityPeak) {
    // Most of the mass near 0.2, a thin tail up to 0.9.
    std::vector<float> sample;
    // 200 values are packed within 0.01 of 0.2. The 20 values spread to 0.87 pull the mean above
    // the mode without moving the density peak.
    for (int i = 0; i < 200; ++i) sample.push_back(0.2f + 0.0005f * (i % 21));
    for (int i = 0; i < 20; ++i) sample.push_back(0.3f + 0.03f * i);
    double mean, variance, lower, upper, mode;
    calculate_stats(sample.data(), 0.95, static_cast<int>(sample.size()), &mean, &variance, &lower,
                    &upper, &mode);
    EXPECT_NEAR(mode, 0.205, 0.01);
    EXPECT_GT(mean, mode);
    EXPECT_LE(lower, upper);
}

// The density is evaluated on 200 points from the minimum, a two-hundredth
// of the range apart. This sample peaks between 0.14 and 0.15: its mode is
// point 29, 0.145, which a coarser grid does not hold.
TEST(SummariesCalculateStats, ModeIsAPointOfTheTwoHundredPointGrid) {
    // The range is 0 to 1, so the grid step is 0.005 and grid point 29 is 0.145.
    std::vector<float> sample = {1.0f, 0.25f, 0.0f, 0.2f, 0.1f};
    double mean, variance, lower, upper, mode;
    calculate_stats(sample.data(), 0.95, 5, &mean, &variance, &lower, &upper, &mode);
    EXPECT_DOUBLE_EQ(mode, 29.0 / 200.0);
}

TEST(SummariesCalculateStats, DefaultMassKeeps4750Of5000Values) {
    std::vector<float> sample(5000);
    for (int i = 0; i < 5000; ++i) sample[i] = static_cast<float>(i);
    double mean, variance, lower, upper, mode;
    // 0.95f widened to double is just below 0.95, so mass·n lies just under 4750 and the window
    // holds 4750 values. That leaves 5000−4750+1 = 251 windows of width 4749.
    calculate_stats(sample.data(), static_cast<double>(0.95f), 5000, &mean, &variance, &lower,
                    &upper, &mode);
    // 251 windows of 4750 values: all equally wide, the first wins.
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 4749.0);
}

TEST(SummariesMinindex, FirstOfTheSmallest) {
    const double values[] = {3.0, 1.0, 2.0, 1.0};
    // Ties go to the first index, 1 rather than 3. With n = 1 only index 0 is looked at.
    EXPECT_EQ(minindex(values, 4), 1);
    EXPECT_EQ(minindex(values, 1), 0);
    const double rising[] = {0.5, 0.6, 0.7};
    EXPECT_EQ(minindex(rising, 3), 0);
}

TEST(SummariesHpdiPercentage, SinglePrecisionMassRoundsToNearest) {
    EXPECT_EQ(hpdi_percentage(0.95f), 95.0);
    // 0.955f is stored just below 0.955, so it rounds to 95. 0.975f and 0.925f are stored just
    // above their decimals, so they round up.
    EXPECT_EQ(hpdi_percentage(0.955f), 95.0);
    EXPECT_EQ(hpdi_percentage(0.975f), 98.0);
    EXPECT_EQ(hpdi_percentage(0.925f), 93.0);
    EXPECT_EQ(hpdi_percentage(1.0f), 100.0);
}

// Two populations of ten values each. Fst1 holds Fis1's values in reverse order, so both summarise
// alike; the second population of each is constant, which gives a variance of 0.
PosteriorTables two_population_tables() {
    PosteriorTables tables;
    tables.fis_adjusted = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    tables.fst_adjusted = {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f, 0.123456f}};
    return tables;
}

// The statistics are printed to three significant digits: 82.5/9 = 9.1666… prints as 9.17 and
// 0.123456 as 0.123. The header's percentage comes from the mass.
const char* const expected_block =
    "      mean  mode variance 80% HPDI\n"
    "Fis1 5.5 5.5 9.17 [1;9]\n"
    "Fis2 0.5 0.5 0 [0.5;0.5]\n"
    "Fst1 5.5 5.5 9.17 [1;9]\n"
    "Fst2 0.123 0.123 0 [0.123;0.123]\n";

TEST(SummariesStatisticsFile, HeaderAndLinesOfEveryPopulation) {
    const PosteriorTables tables = two_population_tables();
    const PosteriorSummaries summaries = summarise_posterior(tables, 0.8f, 10, 2);
    std::ostringstream text;
    write_statistics(text, 0.8f, summaries);
    EXPECT_EQ(text.str(), expected_block);
    const std::vector<double> fis_mean = fis_means(summaries);
    ASSERT_EQ(fis_mean.size(), 2u);
    EXPECT_DOUBLE_EQ(fis_mean[0], 5.5);
    EXPECT_DOUBLE_EQ(fis_mean[1], 0.5);
    // The first Fst1 value is still 10, so summarise_posterior left the caller's tables unsorted.
    EXPECT_EQ(tables.fst_adjusted[0].front(), 10.0f);  // the summaries sort copies
}

TEST(SummariesStatisticsFile, DefaultHeader) {
    std::ostringstream text;
    write_statistics(text, 0.95f, summarise_posterior(two_population_tables(), 0.95f, 10, 2));
    EXPECT_EQ(text.str().substr(0, text.str().find('\n')), "      mean  mode variance 95% HPDI");
}

// Each test gets its own temporary directory, and the statistics file lies under it at
// stats_prefix.
class SummariesStatisticsStep : public ::testing::Test {
protected:
    void SetUp() override {
        names.odir = dir.prefix();
        settings.stats_given = true;
        settings.stats_prefix = "stats.txt";
        settings.nb_final = 10;
        settings.hpdi_pc = 0.8f;
    }
    std::string contents() const { return test_support::read_file(names.odir + settings.stats_prefix); }
    const test_support::TempDir dir{"zorvi_summaries"};
    OutputNames names;
    RunSettings settings;
};

TEST_F(SummariesStatisticsStep, FirstFileTruncatesLaterFilesAppend) {
    std::ofstream(names.odir + "stats.txt") << "left from an earlier run\n";
    const PosteriorSummaries summaries = summarise_posterior(two_population_tables(), settings.hpdi_pc, 10, 2);
    // true starts a new file, discarding what was there; false appends a second block after the
    // first.
    EXPECT_TRUE(statistics_step(settings, names, summaries, true));
    EXPECT_EQ(contents(), expected_block);
    EXPECT_TRUE(statistics_step(settings, names, summaries, false));
    EXPECT_EQ(contents(), std::string(expected_block) + expected_block);
}

TEST_F(SummariesStatisticsStep, FileThatCannotBeCreatedIsReported) {
    // The subdirectory does not exist, so the file cannot be opened. statistics_step returns false
    // and names the file on stderr instead of ending the process.
    settings.stats_prefix = "missing/stats.txt";
    const PosteriorSummaries summaries = summarise_posterior(two_population_tables(), settings.hpdi_pc, 10, 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(statistics_step(settings, names, summaries, true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing/stats.txt"), std::string::npos);
}

}  // namespace
