// The whole program on a sparse input: 2 populations x 200 loci with one
// individual scored per population and locus, the band in about half of
// them and some loci without any band. Most statistics then hold one value
// on every accepted line, so the regression's design is rank-deficient.
// Each run seeds itself afresh; several runs must all give whole, finite
// posterior, statistics and codominant files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace program_run;
using test_support::read_lines;

namespace {

constexpr int RUNS = 4;
constexpr int NB_FINAL = 100;
const std::string input = std::string(ZORVI_FIXTURES_DIR) + "/one-individual-2pops-200loci.txt";

// Every blank-separated word of `line` as a number; a word that does not
// scan whole becomes NaN.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> values;
    for (const std::string& w : words(line)) {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        values.push_back(end != nullptr && *end == '\0' ? v : std::nan(""));
    }
    return values;
}

class PipelineOneIndividual : public testing::Test {
protected:
    void check_regression_file(int run) {
        const auto lines = read_lines(dir / "sparse_regression.txt");
        ASSERT_EQ(lines.size(), size_t(NB_FINAL)) << "run " << run;
        for (const std::string& line : lines) {
            const auto values = numbers_of(line);
            ASSERT_EQ(values.size(), 4u) << "run " << run << ": " << line;
            for (double v : values) {
                EXPECT_TRUE(std::isfinite(v)) << "run " << run << ": " << line;
                EXPECT_GT(v, 0.0) << "run " << run << ": " << line;
                EXPECT_LE(v, 1.0) << "run " << run << ": " << line;
            }
        }
    }

    void check_statistics_file(int run) {
        const auto lines = read_lines(dir / "st.txt");
        ASSERT_EQ(lines.size(), 5u) << "run " << run;
        for (size_t r = 1; r < lines.size(); ++r) {
            std::string fields = lines[r].substr(5);  // after "Fis1 "
            for (char& ch : fields)
                if (ch == '[' || ch == ';' || ch == ']') ch = ' ';
            const auto values = numbers_of(fields);
            ASSERT_EQ(values.size(), 5u) << "run " << run << ": " << lines[r];
            for (double v : values) EXPECT_TRUE(std::isfinite(v)) << "run " << run << ": " << lines[r];
        }
    }

    void check_codominant_file(int run) {
        const auto lines = read_lines(dir / "sparse_codominant.txt");
        ASSERT_EQ(lines.size(), 3u + 5u + 2u * (1u + 200u + 1u)) << "run " << run;
        for (int j = 0; j < 2; ++j) {
            const double F = numbers_of(lines[1 + j].substr(lines[1 + j].find(':') + 1))[0];
            EXPECT_TRUE(F >= 0.0 && F < 1.0) << "run " << run << ": " << lines[1 + j];
            for (int i = 0; i < 200; ++i) {
                const std::string& line = lines[9 + j * 202 + i];
                const auto v = numbers_of(line);
                ASSERT_EQ(v.size(), 5u) << "run " << run << ": " << line;
                EXPECT_EQ(v[1], 1.0) << line;
                EXPECT_TRUE(v[3] >= 0 && v[4] >= 0 && v[3] + v[4] == 1) << "run " << run << ": " << line;
            }
        }
    }

    const test_support::TempDir tmp{"zorvirun-one-individual"};
    const fs::path dir = tmp.path();
};

TEST_F(PipelineOneIndividual, EveryRunGivesFiniteAdjustedValuesInsideZeroOne) {
    const std::vector<std::string> args = {"-n", std::to_string(NB_FINAL), "-nprocs", "4", "-o", "sparse",
                                           "-s", "st.txt", "-convert", input};
    for (int run = 1; run <= RUNS; ++run) {
        const Outcome o = run_program(dir, args);
        ASSERT_FALSE(o.timed_out) << "run " << run;
        ASSERT_EQ(o.status, 0) << "run " << run << ": " << o.err;
        EXPECT_EQ(o.err, "") << "run " << run;
        check_regression_file(run);
        check_statistics_file(run);
        check_codominant_file(run);
    }
}

}  // namespace
