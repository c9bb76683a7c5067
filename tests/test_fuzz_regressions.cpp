// Inputs that the fuzz targets (tests/fuzz) found to break the reader or the
// settings checks, kept with the answer they must give now. Under the
// sanitizer build each of them also proves that no undefined arithmetic is
// left on its path.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "anyoption.h"
#include "command_line.h"
#include "reader.h"
#include "settings.h"

namespace {

// The settings check of an argument vector, as the engine runs it at start-up.
std::string settings_refusal(std::vector<std::string> words) {
    words.insert(words.begin(), "zorvirun");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    AnyOption opt;
    declare_command_line(opt);
    opt.processCommandArgs(static_cast<int>(argv.size()), argv.data());
    RunSettings settings;
    apply_options(opt, settings);
    return check_settings(settings);
}

// The reader's checks of one file, in the engine's order; empty when the
// file is accepted (its statistics are then computed).
std::string reader_refusal(const std::string& text, ObservedData& obs, const RunSettings& settings = {}) {
    std::istringstream in(text);
    std::ostringstream check;
    const ParseResult parsed = parse_input(in, obs, check);
    const InputRefusal refusal = first_refusal(obs, parsed, settings);
    if (!refusal) compute_observed_stats(obs, settings);
    return refusal.reason;
}

}  // namespace

// A number of statistics clamped to the largest int made "statistics + 1"
// overflow in the check against -n.
TEST(FuzzRegressions, LargestStatisticsCountsAreRefusedWithoutOverflow) {
    EXPECT_EQ(settings_refusal({"i-27u-o", "-nfis", "99999999999@"}),
              "-n 5000: at least one more accepted value than statistics of each kind is needed");
    EXPECT_EQ(settings_refusal({"-n", "2147483647", "-nfst", "2147483647", "a.txt"}),
              "-n \"2147483647\": at least one more accepted value than statistics of each kind is needed");
}

// Counts that each fit 32 bits but whose sum over the populations does not
// overflowed the per-locus totals of the statistics (and of the simulation).
TEST(FuzzRegressions, LocusTotalsBeyondThirtyTwoBitsAreRefused) {
    ObservedData obs;
    EXPECT_EQ(reader_refusal("[loci]=1\n[populations]=2\n[pop]=1\n1 2147483647 1\n[pop]=2\n1 2147483647 1\n", obs),
              "locus 1: 4294967294 individuals scored in all, more than the 2147483647 a count can hold");

    ObservedData fits;
    EXPECT_EQ(reader_refusal("[loci]=1\n[populations]=2\n[pop]=1\n1 2147483646 2147483646\n[pop]=2\n1 1 1\n", fits),
              "");
    EXPECT_EQ(fits.target_fis[0], 1.0);
    EXPECT_EQ(fits.target_fst[0], 0.0);
}

// A block read before "[loci]" grew left loci that no line of the file set;
// in a later input file they held the earlier file's counts, which then
// passed every check as this file's data.
TEST(FuzzRegressions, BlocksShorterThanTheFinalLociCountAreRefused) {
    ObservedData obs;
    ASSERT_EQ(reader_refusal("[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n3 19 0\n"
                             "[pop]=2\n1 18 9\n2 20 20\n3 20 1\n",
                             obs),
              "");
    EXPECT_EQ(reader_refusal("[loci]=2\n[populations]=2\n[pop]=1\n1 10 1\n2 10 2\n[loci]=3\n"
                             "[pop]=2\n1 10 3\n2 10 4\n3 10 5\n",
                             obs),
              "the \"[pop]=\" block of population 1 gives 2 loci, fewer than the 3 of \"[loci]=\"");

    // A repeated block counts with its longest reading, and a smaller final
    // count is fine.
    ObservedData again;
    EXPECT_EQ(reader_refusal("[loci]=2\n[populations]=1\n[pop]=1\n1 10 1\n2 10 2\n[loci]=1\n[pop]=1\n1 10 3\n"
                             "[loci]=2\n",
                             again),
              "");
}
