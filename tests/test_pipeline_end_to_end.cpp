// The whole program on the bundled example (3 loci, 2 populations) with the
// statistics file and the codominant conversion, small settings so that it
// runs in a moment; every output file is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::read_lines;

// Tells only whether the file opens for reading.
bool exists(const std::string& name) { return std::ifstream(name).good(); }

// Stops at the first word that is not a number, so " 0.2 x 0.3" gives {0.2}.
std::vector<double> numbers_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
}

class PipelineEndToEnd : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp skips the test body, so a missing binary gives one clear message.
    void SetUp() override { ASSERT_TRUE(exists(ZORVIRUN_PATH)) << "zorvirun is not built"; }

    // Runs zorvirun in the temporary directory; returns its exit status and
    // keeps its standard streams in `console` and `errors`.
    int run(const std::string& extra) {
        // "-n 50" is why each posterior and sample file is expected to hold 50 lines. stats.txt is
        // a relative name, so it lands in the temporary directory.
        std::vector<std::string> args = program_run::words("-n 50 -ar 0.1 -s stats.txt -convert " + extra);
        args.push_back(std::string(ZORVI_EXAMPLES_DIR) + "/alleles.txt");
        const program_run::Outcome outcome = program_run::run_program(tmp.path(), args);
        console = outcome.out;
        errors = outcome.err;
        EXPECT_FALSE(outcome.timed_out);
        return outcome.status;
    }

    // Per population, the mean of the posterior file's column.
    std::vector<double> check_posterior_file(const std::string& name) {
        const auto lines = read_lines(dir + name);
        EXPECT_EQ(lines.size(), 50u) << name;
        std::vector<double> sums(4, 0.0);
        for (const auto& line : lines) {
            EXPECT_EQ(line.front(), ' ') << name;
            EXPECT_NE(line.back(), ' ') << name;
            const auto values = numbers_of(line);
            EXPECT_EQ(values.size(), 4u) << name << ": " << line;
            // The bound c < 4 keeps a line with extra numbers from writing past sums; the count
            // check above already reports it.
            for (size_t c = 0; c < values.size() && c < 4; ++c) {
                EXPECT_GT(values[c], 0.0) << name << ": " << line;
                EXPECT_LE(values[c], 1.0) << name << ": " << line;
                sums[c] += values[c];
            }
        }
        // Every line is expected to hold 4 values, so the divisor is the expected line count of
        // 50.
        for (double& s : sums) s /= 50.0;
        return sums;
    }

    // Per line of the statistics file (Fis1, Fis2, Fst1, Fst2), the mean.
    std::vector<double> check_statistics_file() {
        const auto lines = read_lines(dir + "stats.txt");
        EXPECT_EQ(lines.size(), 5u);
        // Returning empty lets the caller's size check stop the test instead of indexing missing
        // lines.
        if (lines.size() != 5u) return {};
        EXPECT_EQ(lines[0], "      mean  mode variance 95% HPDI");
        const char* labels[] = {"Fis1 ", "Fis2 ", "Fst1 ", "Fst2 "};
        std::vector<double> means;
        for (int r = 0; r < 4; ++r) {
            const std::string& line = lines[r + 1];
            EXPECT_EQ(line.rfind(labels[r], 0), 0u) << line;
            double mean = 0, mode = 0, variance = 0, lower = 0, upper = 0;
            char label[8] = {};
            // %7s leaves room for the terminator in label[8]. The expected line is a label, mean,
            // mode, variance and an interval written as [lower;upper].
            const int scanned = std::sscanf(line.c_str(), "%7s %lf %lf %lf [%lf;%lf]", label,
                                            &mean, &mode, &variance, &lower, &upper);
            EXPECT_EQ(scanned, 6) << line;
            EXPECT_LE(lower, upper) << line;
            EXPECT_GE(variance, 0.0) << line;
            EXPECT_GT(mean, 0.0) << line;
            EXPECT_LE(mean, 1.0) << line;
            means.push_back(mean);
        }
        return means;
    }

    // The expected layout is 3 header lines, 5 lines for the loci and population counts, then 5
    // per population: "[pop]=j", 3 locus lines and a blank, which gives 8 + 2 × 5 = 18.
    void check_codominant_file(const std::vector<double>& fis_means) {
        const auto lines = read_lines(dir + "alleles_codominant.txt");
        ASSERT_EQ(lines.size(), 18u);
        EXPECT_EQ(lines[0], "#value of Fis used to convert from dominant data: ");
        for (int j = 0; j < 2; ++j) {
            const std::string head = "#Population " + std::to_string(j + 1) + ": ";
            ASSERT_EQ(lines[1 + j].rfind(head, 0), 0u) << lines[1 + j];
            const double F = std::stod(lines[1 + j].substr(head.size()));
            EXPECT_GE(F, 0.0);
            EXPECT_LT(F, 1.0);
            EXPECT_NEAR(F, fis_means[j], 0.006);  // the statistics file shows 3 digits
        }
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "[loci]=3");
        EXPECT_EQ(lines[5], "");
        EXPECT_EQ(lines[6], "[populations]=2");
        EXPECT_EQ(lines[7], "");
        // The scored counts and band counts of the bundled example, per population and locus.
        const int scored[2][3] = {{20, 20, 19}, {18, 20, 20}};
        const int band[2][3] = {{5, 17, 0}, {9, 20, 1}};
        for (int j = 0; j < 2; ++j) {
            const int head = 8 + 5 * j;
            EXPECT_EQ(lines[head], "[pop]=" + std::to_string(j + 1));
            for (int i = 0; i < 3; ++i) {
                // The five columns are the locus number, the individuals scored, 2, and two counts
                // that sum to the scored count.
                const auto v = numbers_of(lines[head + 1 + i]);
                ASSERT_EQ(v.size(), 5u) << lines[head + 1 + i];
                EXPECT_EQ(v[0], i + 1);
                EXPECT_EQ(v[1], scored[j][i]);
                EXPECT_EQ(v[2], 2);
                EXPECT_EQ(v[3] + v[4], scored[j][i]);
                // The locus number is right-aligned in three characters.
                EXPECT_EQ(lines[head + 1 + i].substr(0, 3), "  " + std::to_string(i + 1));
            }
            // Every individual shows the band: no allele without it.
            if (band[j][1] == scored[j][1]) {
                EXPECT_EQ(numbers_of(lines[head + 2])[4], 0);
            }
            // No individual shows the band: every allele without it.
            if (band[j][2] == 0) {
                EXPECT_EQ(numbers_of(lines[head + 3])[3], 0);
            }
            EXPECT_EQ(lines[head + 4], "");
        }
    }

    // tmp is declared before dir, so it is built first and prefix() is valid when dir is
    // initialised.
    const test_support::TempDir tmp{"zorvi_pipeline"};
    const std::string dir = tmp.prefix();
    std::string console, errors;
};

TEST_F(PipelineEndToEnd, BundledExampleWithStatisticsAndConversion) {
    ASSERT_EQ(run(""), 0) << errors;
    EXPECT_EQ(errors, "");

    EXPECT_NE(console.find("\n\nPerforming regression... \nFis: population 1, 2, \n"
                           "Fst: population 1, 2, done!\n\nJob made in "),
              std::string::npos)
        << console;

    // The check file's content is not compared, only that something was written.
    EXPECT_FALSE(read_file(dir + "alleles_check-input.txt").empty());
    const std::vector<double> adjusted_means = check_posterior_file("alleles_regression.txt");
    check_posterior_file("alleles_no_regression.txt");
    const std::vector<double> stats_means = check_statistics_file();
    ASSERT_EQ(stats_means.size(), 4u);
    // The regression file's column means must match the statistics file's means within the
    // rounding of its 3 printed digits.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(stats_means[c], adjusted_means[c], 0.006) << c;
    check_codominant_file(stats_means);

    // Without -keep, the per-population Fis and Fst sample files must be gone when the run ends.
    for (const char* kind : {"_Fis", "_Fst"})
        for (int j = 1; j <= 2; ++j)
            EXPECT_FALSE(exists(dir + "alleles" + kind + std::to_string(j) + ".txt"));
}

// Every input file adds its block to the statistics file, in the order of
// the command line: the example's 2 populations, then the 10 of the larger
// file, each block a header and one line per population and parameter.
TEST_F(PipelineEndToEnd, StatisticsFileHoldsTheBlockOfEveryInputFileInOrder) {
    // The stale line checks that the file is rewritten, not appended to. The line count below
    // leaves no room for it.
    std::ofstream(dir + "stats.txt") << "left from an earlier run\n";
    std::vector<std::string> args = program_run::words("-n 50 -ar 0.1 -s stats.txt");
    args.push_back(std::string(ZORVI_EXAMPLES_DIR) + "/alleles.txt");
    args.push_back(std::string(ZORVI_EXAMPLES_DIR) + "/medium-10pops-200loci.txt");
    const program_run::Outcome outcome = program_run::run_program(tmp.path(), args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    std::vector<std::string> heads;
    // The expected lines are a header plus 2 × J parameter lines per input, so 5 + 21 = 26 in all.
    for (const int J : {2, 10}) {
        heads.push_back("      mean  mode variance 95% HPDI");
        for (const char* parameter : {"Fis", "Fst"})
            for (int j = 1; j <= J; ++j) heads.push_back(parameter + std::to_string(j) + " ");
    }
    const auto lines = read_lines(dir + "stats.txt");
    ASSERT_EQ(lines.size(), heads.size());
    for (size_t r = 0; r < lines.size(); ++r)
        EXPECT_EQ(lines[r].rfind(heads[r], 0), 0u) << "line " << r + 1 << ": " << lines[r];
}

TEST_F(PipelineEndToEnd, KeepLeavesTheSampleFiles) {
    // With -keep, each sample file stays and holds one line per final sample.
    ASSERT_EQ(run("-keep"), 0) << errors;
    for (const char* kind : {"_Fis", "_Fst"})
        for (int j = 1; j <= 2; ++j)
            EXPECT_EQ(read_lines(dir + "alleles" + kind + std::to_string(j) + ".txt").size(), 50u);
}

}  // namespace
