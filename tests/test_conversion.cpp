// Codominant conversion: round2, the allele counts, the line fields, the
// whole file and the Fis values used.
#include "conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(ConversionRound2, HalvesGoAwayFromZero) {
    const struct { double x; int expected; } cases[] = {
        {7.5, 8}, {7.4999, 7}, {-0.3, 0}, {-0.5, -1}, {2.5, 3},
        {-2.5, -3}, {0.5, 1}, {0.0, 0}, {7.3205, 7}, {-7.6, -8},
    };
    for (const auto& c : cases) EXPECT_EQ(round2(c.x), c.expected) << c.x;
}

TEST(CodominantCount, KnownLoci) {
    const struct { int n, b; double F; int k; } cases[] = {
        {20, 15, 0.5, 7},   // q = sqrt(0.75) - 0.5, n q = 7.32
        {20, 15, 0.0, 10},  // q = sqrt(0.25)
        {20, 20, 0.0, 0},   // x = 0: every individual shows the band
        {20, 20, 0.7, 0},
        {20, 0, 0.0, 20},   // x = 1: none shows it
        {19, 0, 0.5, 19},
        {18, 9, 0.2, 12},   // q = (sqrt(0.04 + 1.6) - 0.2) / 1.6 = 0.6754, n q = 12.16
    };
    for (const auto& c : cases)
        EXPECT_EQ(codominant_count(c.n, c.b, c.F), c.k) << c.n << " " << c.b << " " << c.F;
}

// As F nears 1 the root q tends to x, so k tends to n - b. F = 1 - 2^-53 is
// what a posterior mean of 1 is kept at.
TEST(CodominantCount, FisNearOne) {
    for (double F : {std::nextafter(1.0, 0.0), 1.0 - 1e-12, 1.0 - 1e-13})
        for (int b = 0; b <= 20; ++b)
            EXPECT_EQ(codominant_count(20, b, F), 20 - b) << "b " << b << " F 1 - " << 1.0 - F;
}

// Over F in [0, 1) the count is that of the quadratic's root, checked here
// through the root's defining equation (1 - F) q^2 + F q = x.
TEST(CodominantCount, CountOfTheRootForEveryF) {
    for (int F_step = 0; F_step < 100; ++F_step) {
        const double F = F_step / 100.0;
        for (int n : {1, 7, 20, 333})
            for (int b = 0; b <= n; ++b) {
                const double x = static_cast<double>(n - b) / n;
                const int k = codominant_count(n, b, F);
                ASSERT_GE(k, 0);
                ASSERT_LE(k, n);
                // n q lies within half a count of k: the equation's left side,
                // increasing on [0, 1], brackets x at q = (k -/+ 0.5) / n.
                auto lhs = [&](double q) { return (1 - F) * q * q + F * q; };
                EXPECT_LE(lhs(std::max(0.0, (k - 0.5) / n)), x + 1e-12) << n << " " << b << " " << F;
                EXPECT_GE(lhs(std::min(1.0, (k + 0.5) / n)), x - 1e-12) << n << " " << b << " " << F;
            }
    }
}

TEST(CodominantLine, FieldWidths) {
    EXPECT_EQ(codominant_line(1, 20, 7), "  1  20  2   13 7");
    EXPECT_EQ(codominant_line(12, 5, 5), " 12  5  2    0 5");
    EXPECT_EQ(codominant_line(1000, 1500, 0), "1000  1500  2  1500 0");
}

TEST(ConversionFisConvert, MeansKeptBelowOne) {
    const std::vector<double> F = fis_convert_from_means({0.3, 1.0, 0.0});
    ASSERT_EQ(F.size(), 3u);
    EXPECT_EQ(F[0], 0.3);
    EXPECT_LT(F[1], 1.0);
    EXPECT_EQ(F[1], std::nextafter(1.0, 0.0));
    EXPECT_EQ(F[2], 0.0);
    // The largest F still converts to finite counts within 0 .. n.
    const int k = codominant_count(20, 15, F[1]);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 20);
}

TEST(ConversionFisConvert, MeansThatAreNotFiniteArePassedOn) {
    const std::vector<double> F =
        fis_convert_from_means({std::nan(""), HUGE_VAL, -HUGE_VAL, 0.4});
    EXPECT_TRUE(std::isnan(F[0]));
    for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::isfinite(F[j])) << j;
    EXPECT_EQ(F[3], 0.4);
}

ObservedData two_populations_three_loci() {
    ObservedData data;
    data.I = 3;
    data.J = 2;
    const int counts[2][3][2] = {{{20, 15}, {20, 20}, {19, 0}}, {{18, 9}, {20, 20}, {20, 1}}};
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i) {
            data.at(p, i).nb_indiv = counts[p][i][0];
            data.at(p, i).nb_band = counts[p][i][1];
        }
    return data;
}

TEST(CodominantFile, WholeLayout) {
    std::ostringstream text;
    write_codominant(text, two_populations_three_loci(), {0.5, 0.2});
    EXPECT_EQ(text.str(),
              "#value of Fis used to convert from dominant data: \n"
              "#Population 1: 0.5\n"
              "#Population 2: 0.2\n"
              "\n"
              "[loci]=3\n"
              "\n"
              "[populations]=2\n"
              "\n"
              "[pop]=1\n"
              "  1  20  2   13 7\n"
              "  2  20  2   20 0\n"
              "  3  19  2    0 19\n"
              "\n"
              "[pop]=2\n"
              "  1  18  2    6 12\n"
              "  2  20  2   20 0\n"
              "  3  20  2    1 19\n"
              "\n");
}

TEST(CodominantFile, FileThatCannotBeCreatedIsReported) {
    OutputNames names;
    names.odir = "/nonexistent-zorvi-dir/";
    names.file_prefix = "p";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(conversion_step(two_populations_three_loci(), names, {0.5, 0.2}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent-zorvi-dir/p_codominant.txt"),
              std::string::npos);
}

TEST(CodominantFileDeathTest, FisThatIsNotFiniteNamesFileAndPopulation) {
    const test_support::TempDir dir("zorvi_conversion");
    const OutputNames names{dir.prefix(), "p", "in.txt"};
    EXPECT_EXIT(conversion_step(two_populations_three_loci(), names, {0.5, std::nan("")}),
                ::testing::ExitedWithCode(1),
                "Input file \"in.txt\": the Fis of population 2 to convert with is not finite");
    // Nothing was written from it: the file was not even created.
    EXPECT_FALSE(std::ifstream(names.odir + "p_codominant.txt").good());
}

}  // namespace
