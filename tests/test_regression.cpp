// Regression adjustment: fits whose answer is known, the weights, the
// clamps, the posterior-file layout and the step over real sample files.
#include "regression.h"

#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sanitizer.h"
#include "test_support.h"

namespace {

using test_support::read_lines;

double logistic(double a) { return std::exp(a) / (1.0 + std::exp(a)); }

// Rows whose logit values are explained exactly by the statistics:
// logit(v_i) = 0.3 + sum_k slope[k] * s_ik, so every adjusted value is
// logistic(0.3) whatever the weights are.
SampleRows explained_rows(int n, const std::vector<double>& slope, double threshold) {
    const int K = static_cast<int>(slope.size());
    SampleRows rows;
    rows.n = n;
    rows.K = K;
    for (int i = 0; i < n; ++i) {
        double a = 0.3;
        for (int k = 0; k < K; ++k) {
            const float s = static_cast<float>(((i * (3 + 2 * k)) % 11) * 0.02 - 0.1 + 0.001 * k);
            rows.stats.push_back(s);
            a += slope[k] * s;
        }
        rows.value.push_back(logistic(a));
        rows.distance.push_back(static_cast<float>(std::sqrt(threshold) * (i % 7) / 7.0));
    }
    return rows;
}

void expect_all_near(const std::vector<float>& values, double expected, double tolerance) {
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected, tolerance) << "value " << i;
}

TEST(RegressionFit, StatisticsThatExplainTheValuesLeaveTheIntercept) {
    const SampleRows rows = explained_rows(40, {2.0, -1.5}, 0.04);
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.04, adjusted, accepted);
    ASSERT_EQ(adjusted.size(), 40u);
    expect_all_near(adjusted, logistic(0.3), 1e-6);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(accepted[i], static_cast<float>(rows.value[i]));
}

TEST(RegressionFit, LineAtTheThresholdHasNoWeightAndLineAtZeroHasFull) {
    SampleRows rows = explained_rows(40, {2.0}, 0.25);
    rows.distance[0] = 0.0f;
    // A line far off the model, at the threshold's distance: weight 0.
    rows.distance[39] = 0.5f;
    rows.value[39] = 0.9;
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.25, adjusted, accepted);
    for (int i = 0; i < 39; ++i) EXPECT_NEAR(adjusted[i], logistic(0.3), 1e-6) << i;
    // The excluded line keeps its own residual from the fitted plane.
    const double expected = logistic(std::log(0.9 / 0.1) - 2.0 * rows.stats[39]);
    EXPECT_NEAR(adjusted[39], expected, 1e-6);
}

TEST(RegressionFit, StatisticZeroOnEveryLineDoesNotMoveTheValues) {
    SampleRows rows = explained_rows(40, {2.0, 0.0, -1.0}, 0.04);
    for (int i = 0; i < 40; ++i) rows.stats[size_t(i) * 3 + 1] = 0.0f;
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.04, adjusted, accepted);
    expect_all_near(adjusted, logistic(0.3), 1e-6);
}

TEST(RegressionFit, AllStatisticsZeroGivesTheAcceptedValues) {
    SampleRows rows = explained_rows(30, {0.0, 0.0}, 0.04);
    for (float& s : rows.stats) s = 0.0f;
    for (int i = 0; i < 30; ++i) rows.value[i] = 0.05 + 0.03 * i;
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.04, adjusted, accepted);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(adjusted[i], accepted[i], 1e-7) << i;
}

TEST(RegressionFit, ZeroThresholdWeighsEveryLineAlike) {
    SampleRows rows = explained_rows(30, {1.0}, 0.0);
    for (float& d : rows.distance) d = 0.0f;
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.0, adjusted, accepted);
    expect_all_near(adjusted, logistic(0.3), 1e-6);
}

TEST(RegressionFit, ValuesOneAndZeroAreClamped) {
    SampleRows rows = explained_rows(20, {}, 0.04);
    rows.value[0] = 1.0;
    rows.value[1] = 0.0;
    std::vector<float> adjusted, accepted;
    adjust_population(rows, 0.04, adjusted, accepted);
    EXPECT_EQ(accepted[0], 1.0f);
    EXPECT_EQ(accepted[1], static_cast<float>(1e-08));
    EXPECT_TRUE(std::isfinite(adjusted[0]));
    EXPECT_TRUE(std::isfinite(adjusted[1]));
    std::ostringstream text;
    write_posterior_lines(text, {accepted}, {accepted}, 2);
    EXPECT_EQ(text.str(), " 1 1\n 1e-08 1e-08\n");
}

// The rows of explained_rows with a fixed pattern of residuals added to the
// logits, so that the fit has something to get wrong.
SampleRows noisy_rows(int n, const std::vector<double>& slope, double threshold) {
    SampleRows rows = explained_rows(n, slope, threshold);
    for (int i = 0; i < n; ++i) {
        const double a = std::log(rows.value[i] / (1.0 - rows.value[i])) + 0.4 * ((i * 7) % 5 - 2);
        rows.value[i] = logistic(a);
    }
    return rows;
}

// The same rows with statistic column `k` (of the new K + 1) filled by `column`.
SampleRows with_column(const SampleRows& rows, int k, const std::vector<float>& column) {
    SampleRows wider = rows;
    wider.K = rows.K + 1;
    wider.stats.clear();
    for (int i = 0; i < rows.n; ++i)
        for (int c = 0; c <= rows.K; ++c)
            wider.stats.push_back(c == k ? column[i]
                                         : rows.stats[size_t(i) * rows.K + (c < k ? c : c - 1)]);
    return wider;
}

void expect_all_close(const std::vector<float>& values, const std::vector<float>& expected) {
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6 * expected[i]) << "value " << i;
}

// A statistic that holds one value on every weighed line, exactly or up to
// rounding, duplicates the intercept: it must leave every adjusted value
// where the fit without it puts it, whatever its place among the columns.
TEST(RegressionFit, StatisticWithoutInformationDoesNotMoveTheValues) {
    const int n = 400;
    const double threshold = 0.04;
    SampleRows rows = noisy_rows(n, {2.0, -1.5}, threshold);
    // A tenth of the lines beyond the threshold's distance: no weight.
    for (int i = 0; i < n; i += 10) rows.distance[i] = i % 20 == 0 ? 0.3f : 0.2001f;
    std::vector<float> expected, accepted;
    ASSERT_TRUE(adjust_population(rows, threshold, expected, accepted));

    struct Case { const char* what; std::vector<float> column; };
    std::vector<Case> cases = {{"constant 0.7", {}}, {"rounding residues", {}}, {"constant where weighed", {}}};
    for (int i = 0; i < n; ++i) {
        cases[0].column.push_back(0.7f);
        // Residues that follow the residuals, which a fit could chase.
        cases[1].column.push_back(static_cast<float>(-1.1e-16 * ((i * 7) % 5 > 2 ? 1 + i % 2 : 0)));
        cases[2].column.push_back(i % 10 == 0 ? 0.05f * (i % 7) : -0.25f);
    }
    for (const Case& c : cases)
        for (int k : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " as statistic " + std::to_string(k + 1));
            std::vector<float> adjusted;
            EXPECT_TRUE(adjust_population(with_column(rows, k, c.column), threshold, adjusted, accepted));
            expect_all_close(adjusted, expected);
        }
}

// Statistics that repeat one another (neighbouring quantiles of few loci)
// make the design rank-deficient without involving the intercept: the
// adjusted values are those of the fit with each statistic once.
TEST(RegressionFit, RepeatedStatisticsGiveTheValuesOfTheFitWithEachOnce) {
    const int n = 2000;
    const double threshold = 0.04;
    const SampleRows rows = noisy_rows(n, {2.0, -1.5}, threshold);
    std::vector<float> expected, accepted;
    ASSERT_TRUE(adjust_population(rows, threshold, expected, accepted));

    SampleRows repeated = rows;
    std::vector<float> first(n), second(n);
    for (int i = 0; i < n; ++i) {
        first[i] = rows.stats[size_t(i) * 2];
        second[i] = rows.stats[size_t(i) * 2 + 1];
    }
    for (int copy = 0; copy < 3; ++copy) {
        repeated = with_column(repeated, 0, first);
        repeated = with_column(repeated, repeated.K, second);
    }
    ASSERT_EQ(repeated.K, 8);
    std::vector<float> adjusted;
    ASSERT_TRUE(adjust_population(repeated, threshold, adjusted, accepted));
    expect_all_close(adjusted, expected);
}

// A statistic whose accepted lines differ by little, but by more than
// rounding, carries information: sample files hold 5 significant digits, so
// neighbouring values of one statistic differ by about 1e-5 of it. Here the
// logit follows the statistic exactly, logit(v) = 0.3 + slope * (s - centre):
// the fit must keep the slope, and the adjustment then moves every value to
// logistic(0.3 - slope * centre), where a fit without the statistic would
// leave it near logistic(0.3).
TEST(RegressionFit, SmallRealSpreadKeepsItsCoefficientAndMovesTheValues) {
    struct Case {
        const char* what;
        double centre;  // the statistic's value on the accepted lines
        double step;    // one unit of the fifth significant digit
        double slope;
    };
    const Case cases[] = {
        {"steps of 1e-5 at 0.5", 0.5, 1e-5, 2.0},
        {"steps of 1e-6 at 0.012345", 0.012345, 1e-6, 80.0},
        {"steps of 1e-4 at -3.2145", -3.2145, 1e-4, 0.25},
    };
    const int n = 60;
    const double threshold = 0.04;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleRows rows;
        rows.n = n;
        rows.K = 1;
        for (int i = 0; i < n; ++i) {
            const float s = static_cast<float>(c.centre + c.step * ((i * 3) % 5 - 2));
            rows.stats.push_back(s);
            rows.value.push_back(logistic(0.3 + c.slope * (double(s) - c.centre)));
            rows.distance.push_back(static_cast<float>(std::sqrt(threshold) * (i % 7) / 7.0));
        }
        std::vector<float> adjusted, accepted;
        ASSERT_TRUE(adjust_population(rows, threshold, adjusted, accepted));
        expect_all_near(adjusted, logistic(0.3 - c.slope * c.centre), 1e-6);
    }
}

// Two statistics that nearly repeat one another: the second is the first
// plus a small independent part, about 1e-6 of it, so that the smallest
// singular value of the design is about 1e-6 of the largest. That part is
// real, and here it explains most of the spread of the logits: the fit must
// keep the design's full rank, and every adjusted value is then logistic(0.3).
TEST(RegressionFit, NearlyRepeatedStatisticsKeepTheFullRank) {
    const int n = 400;
    const double threshold = 0.04;
    const double scale = 4e6;  // slope of the small part
    SampleRows rows;
    rows.n = n;
    rows.K = 2;
    for (int i = 0; i < n; ++i) {
        const float s1 = static_cast<float>(0.05 * ((i * 7) % 13 - 6));
        const float s2 = static_cast<float>(double(s1) + 1.5e-7 * ((i * 5) % 9 - 4));
        rows.stats.push_back(s1);
        rows.stats.push_back(s2);
        rows.value.push_back(logistic(0.3 + 0.5 * double(s1) + scale * (double(s2) - double(s1))));
        rows.distance.push_back(static_cast<float>(std::sqrt(threshold) * (i % 11) / 11.0));
    }
    std::vector<float> adjusted, accepted;
    ASSERT_TRUE(adjust_population(rows, threshold, adjusted, accepted));
    expect_all_near(adjusted, logistic(0.3), 1e-5);
}

// GSL's fit, reporting a failure after it has filled the coefficients: a fit
// that does not converge, say. Its coefficients are finite.
int fit_that_fails(const gsl_matrix* X, const gsl_vector* w, const gsl_vector* y, double tol, gsl_vector* c,
                   gsl_matrix* cov, double* chisq, size_t* rank, gsl_multifit_linear_workspace* work) {
    gsl_multifit_wlinear_tsvd(X, w, y, tol, c, cov, chisq, rank, work);
    return GSL_EMAXITER;
}

TEST(RegressionFit, FitThatReportsAFailureIsReported) {
    const SampleRows rows = explained_rows(40, {2.0, -1.5}, 0.04);
    std::vector<float> adjusted, accepted;
    EXPECT_FALSE(adjust_population(rows, 0.04, adjusted, accepted, fit_that_fails));
    // The values themselves are finite: the status alone tells the failure.
    expect_all_near(adjusted, logistic(0.3), 1e-6);
}

// The weights that the last fit through recording_fit was given.
std::vector<double>& recorded_weights() {
    static std::vector<double> weights;
    return weights;
}

// GSL's fit, keeping the weights it is given.
int recording_fit(const gsl_matrix* X, const gsl_vector* w, const gsl_vector* y, double tol, gsl_vector* c,
                  gsl_matrix* cov, double* chisq, size_t* rank, gsl_multifit_linear_workspace* work) {
    recorded_weights().assign(w->size, 0.0);
    for (size_t i = 0; i < w->size; ++i) recorded_weights()[i] = gsl_vector_get(w, i);
    return gsl_multifit_wlinear_tsvd(X, w, y, tol, c, cov, chisq, rank, work);
}

// A line at distance d from the observed statistics, with the population's
// threshold t (a squared distance), weighs 1 - d^2 / t: 1 at distance 0,
// 0 where d^2 reaches t, below zero beyond it (the fit then ignores it).
TEST(RegressionFit, EachLineWeighsOneMinusItsSquaredDistanceOverTheThreshold) {
    struct Case {
        double threshold;
        std::vector<float> distance;
        std::vector<double> weight;
    };
    const Case cases[] = {
        {0.25, {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f}, {1.0, 0.96, 0.75, 0.36, 0.0, -0.44}},
        {0.04, {0.0f, 0.1f, 0.05f, 0.2f, 0.02f}, {1.0, 0.75, 0.9375, 0.0, 0.99}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("threshold " + std::to_string(k.threshold));
        SampleRows rows = explained_rows(40, {2.0}, k.threshold);
        const size_t m = k.distance.size();
        for (size_t i = 0; i < 40; ++i) rows.distance[i] = k.distance[i % m];
        std::vector<float> adjusted, accepted;
        recorded_weights().clear();
        ASSERT_TRUE(adjust_population(rows, k.threshold, adjusted, accepted, recording_fit));
        ASSERT_EQ(recorded_weights().size(), 40u);
        for (size_t i = 0; i < 40; ++i)
            EXPECT_NEAR(recorded_weights()[i], k.weight[i % m], 1e-6) << "distance " << k.distance[i % m];
    }
}

// GSL's fit reporting that it ran out of memory, as it does with the error
// handler off when an allocation inside it fails.
int fit_out_of_memory(const gsl_matrix*, const gsl_vector*, const gsl_vector*, double, gsl_vector*, gsl_matrix*,
                      double*, size_t*, gsl_multifit_linear_workspace*) {
    GSL_ERROR("failed to allocate space for the fit", GSL_ENOMEM);
}

TEST(RegressionFit, FitOutOfMemoryThrowsBadAlloc) {
    const SampleRows rows = explained_rows(40, {2.0, -1.5}, 0.04);
    std::vector<float> adjusted, accepted;
    EXPECT_THROW(adjust_population(rows, 0.04, adjusted, accepted, fit_out_of_memory), std::bad_alloc);
}

// With the address space capped a little above what the process uses, GSL
// cannot allocate a design matrix of 32 MB (the other objects of the fit
// take 2.4 MB): the handler leaves that to the regression, which throws
// std::bad_alloc (the driver's memory message with the input file) instead
// of ending with GSL's reason.
TEST(RegressionFitDeathTest, AllocationThatGslCannotMakeThrowsBadAlloc) {
#ifdef ZORVI_UNDER_SANITIZER
    GTEST_SKIP() << "address-space caps do not work under sanitizers";
#endif
    const SampleRows rows = explained_rows(100'000, std::vector<double>(39, 0.1), 0.04);
    std::vector<float> adjusted, accepted;
    EXPECT_EXIT(
        {
            install_gsl_error_handler();
            test_support::cap_address_space(8u << 20);
            try {
                adjust_population(rows, 0.04, adjusted, accepted);
            } catch (const std::bad_alloc&) {
                std::fputs("bad_alloc", stderr);
                std::exit(3);
            }
        },
        ::testing::ExitedWithCode(3), "^bad_alloc$");
}

TEST(RegressionFit, ValuesThatAreNotFiniteAreReported) {
    const double nan = std::nan("");
    std::vector<float> adjusted, accepted;
    SampleRows rows = explained_rows(30, {1.0}, 0.04);
    EXPECT_TRUE(adjust_population(rows, 0.04, adjusted, accepted));
    rows.value[4] = nan;
    EXPECT_FALSE(adjust_population(rows, 0.04, adjusted, accepted));
    rows = explained_rows(30, {1.0}, 0.04);
    rows.stats[7] = static_cast<float>(nan);
    EXPECT_FALSE(adjust_population(rows, 0.04, adjusted, accepted));
}

// The back-transform gives, bit for bit, what e^a / (1 + e^a) gives wherever
// that is finite (every |a| < 700 and beyond), and 1 where e^a overflows.
TEST(RegressionBackTransform, SameValuesAsTheLogisticAndFiniteBeyondIt) {
    auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::vector<double> table = {0.0, -0.0, 1e-300, -1e-300, 5e-324, 0.5, -0.5, 36.7368005696771, 37.0, -37.0,
                                 699.999, -699.999, 709.78, 709.782712893384, -745.0, -745.2};
    for (int k = 0; k <= 1400000; ++k) table.push_back(-700.0 + k * 0.001 + 1.7e-7 * (k % 13));
    int differing = 0;
    for (double a : table)
        if (bits(inverse_logit(a)) != bits(logistic(a)) && ++differing <= 5)
            ADD_FAILURE() << "a = " << a << ": " << inverse_logit(a) << " against " << logistic(a);
    EXPECT_EQ(differing, 0);

    const double huge[] = {709.79, 710.0, 800.0, 1e10, 1e300, std::numeric_limits<double>::max()};
    for (double a : huge) {
        EXPECT_TRUE(std::isnan(logistic(a))) << a;
        EXPECT_EQ(inverse_logit(a), 1.0) << a;
        EXPECT_EQ(static_cast<float>(inverse_logit(-a)), 0.0f) << -a;
    }
    EXPECT_TRUE(std::isnan(inverse_logit(std::nan(""))));
}

// A line outside the threshold is left out of the fit but still adjusted:
// with a statistic far from the others its logit can pass e^a's range, above
// as below, and its value is then 1 or 0, a finite fit.
TEST(RegressionFit, LogitBeyondTheExponentialsRangeGivesOneOrZero) {
    const double threshold = 0.04;
    for (const float stat : {-400.0f, 400.0f}) {
        SCOPED_TRACE(stat);
        SampleRows rows = explained_rows(30, {2.0}, threshold);
        rows.distance.back() = static_cast<float>(10 * std::sqrt(threshold));
        rows.stats.back() = stat;
        rows.value.back() = 0.5;
        std::vector<float> adjusted, accepted;
        ASSERT_TRUE(adjust_population(rows, threshold, adjusted, accepted));
        EXPECT_EQ(adjusted.back(), stat < 0 ? 1.0f : 0.0f);
        adjusted.pop_back();
        expect_all_near(adjusted, logistic(0.3), 1e-5);
    }
}

TEST(RegressionPosteriorFile, LayoutFisOfEveryPopulationThenFst) {
    const std::vector<std::vector<float>> fis = {{0.5f, 0.123456789f}, {0.25f, 1.0f}};
    const std::vector<std::vector<float>> fst = {{0.125f, 0.00001f}, {0.0625f, 0.0001f}};
    std::ostringstream text;
    write_posterior_lines(text, fis, fst, 2);
    EXPECT_EQ(text.str(), " 0.5 0.25 0.125 0.0625\n 0.123457 1 1e-05 0.0001\n");
}

// A temporary output directory with sample files of two populations.
class RegressionStep : public ::testing::Test {
protected:
    void SetUp() override {
        names.odir = dir.prefix();
        names.file_prefix = "p";
        names.file_name = "in.txt";
        settings.nb_final = n;
        settings.nb_class_fis = 2;
        settings.nb_class_fst = 1;
        for (int j = 1; j <= 2; ++j) {
            write_sample(path("_Fis", j), explained_rows(n, {2.0, -1.0}, 0.04));
            write_sample(path("_Fst", j), explained_rows(n, {0.5}, 0.04));
        }
    }
    std::string path(const std::string& kind, int j) const {
        return names.odir + names.file_prefix + kind + std::to_string(j) + ".txt";
    }
    static void write_sample(const std::string& name, const SampleRows& rows) {
        std::ofstream out(name);
        for (int i = 0; i < rows.n; ++i) {
            out << ' ' << rows.distance[i] << ' ' << rows.value[i];
            out.precision(5);
            for (int k = 0; k < rows.K; ++k) out << ' ' << rows.stats[size_t(i) * rows.K + k];
            out << '\n';
        }
    }
    static bool exists(const std::string& name) { return std::ifstream(name).good(); }

    bool run() {
        return regression_step(settings, 2, names, {0.04, 0.04}, {0.04, 0.04}, tables);
    }

    static constexpr int n = 30;
    const test_support::TempDir dir{"zorvi_regression"};
    OutputNames names;
    RunSettings settings;
    PosteriorTables tables;
};

TEST_F(RegressionStep, WritesPosteriorFilesAndRemovesSampleFiles) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(run());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nPerforming regression... \nFis: population 1, 2, \nFst: population 1, 2, ");
    for (const char* suffix : {"_regression.txt", "_no_regression.txt"}) {
        const auto lines = read_lines(names.odir + "p" + suffix);
        ASSERT_EQ(lines.size(), size_t(n)) << suffix;
        for (const auto& line : lines) {
            std::istringstream fields(line);
            double v;
            int count = 0;
            while (fields >> v) {
                EXPECT_GT(v, 0.0);
                EXPECT_LE(v, 1.0);
                ++count;
            }
            EXPECT_EQ(count, 4);
            EXPECT_EQ(line[0], ' ');
            EXPECT_NE(line.back(), ' ');
        }
    }
    ASSERT_EQ(tables.fis_adjusted.size(), 2u);
    expect_all_near(tables.fis_adjusted[1], logistic(0.3), 1e-3);
    expect_all_near(tables.fst_adjusted[0], logistic(0.3), 1e-3);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_FALSE(exists(path("_Fis", j)));
        EXPECT_FALSE(exists(path("_Fst", j)));
    }
}

TEST_F(RegressionStep, KeepLeavesSampleFilesInPlace) {
    settings.keep = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(run());
    testing::internal::GetCapturedStdout();
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(read_lines(path("_Fis", j)).size(), size_t(n));
        EXPECT_EQ(read_lines(path("_Fst", j)).size(), size_t(n));
    }
}

TEST_F(RegressionStep, PosteriorFileThatCannotBeCreatedIsReported) {
    ASSERT_EQ(mkdir((names.odir + "p_regression.txt").c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("p_regression.txt"), std::string::npos);
    EXPECT_EQ(read_lines(names.odir + "p_no_regression.txt").size(), size_t(n));
}

using RegressionStepDeathTest = RegressionStep;

TEST_F(RegressionStepDeathTest, MissingSampleFileEndsWithStatusOne) {
    std::remove(path("_Fst", 2).c_str());
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
}

TEST_F(RegressionStepDeathTest, ShortSampleFileIsNamed) {
    std::ofstream(path("_Fis", 2)) << " 0.1 0.5 0.01 0.02\n";
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "p_Fis2.txt");
}

TEST_F(RegressionStepDeathTest, NumberThatDoesNotScanIsNamed) {
    std::ofstream out(path("_Fst", 1));
    for (int i = 0; i < n; ++i) out << " 0.1 " << (i == 3 ? "x" : "0.5") << " 0.01\n";
    out.close();
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "p_Fst1.txt");
}

TEST_F(RegressionStepDeathTest, ValueThatIsNotFiniteNamesFilePopulationAndParameter) {
    SampleRows rows = explained_rows(n, {2.0, -1.0}, 0.04);
    rows.value[5] = std::nan("");
    write_sample(path("_Fis", 2), rows);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "Input file \"in.txt\": the regression of Fis for population 2 failed or gave "
                "values that are not finite");
    EXPECT_TRUE(read_lines(names.odir + "p_regression.txt").empty());
}

TEST_F(RegressionStepDeathTest, ReadErrorNamesTheFileAndKeepsTheSampleFiles) {
    // Reading a directory opened as a file fails with the system's EISDIR.
    std::remove(path("_Fst", 2).c_str());
    ASSERT_EQ(mkdir(path("_Fst", 2).c_str(), 0700), 0);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "Sample file \"" + path("_Fst", 2) + "\": read error: Is a directory");
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(read_lines(path("_Fis", j)).size(), size_t(n));
        EXPECT_TRUE(exists(path("_Fst", j)));
    }
}

// A sample file's text as a stream whose reads fail with EIO once `fail_at`
// bytes have been delivered, as a failing disk does: bytes before it come in
// reads that stop there, every read from it on fails.
class FailingStream {
public:
    FailingStream(std::string text, size_t fail_at) : text_(std::move(text)), fail_at_(fail_at) {
        cookie_io_functions_t io{};
        io.read = &FailingStream::read;
        file_ = fopencookie(this, "r", io);
    }
    ~FailingStream() { std::fclose(file_); }
    FailingStream(const FailingStream&) = delete;
    FailingStream& operator=(const FailingStream&) = delete;
    std::FILE* file() const { return file_; }

private:
    static ssize_t read(void* cookie, char* buffer, size_t size) {
        auto* self = static_cast<FailingStream*>(cookie);
        if (self->position_ >= self->fail_at_) {
            errno = EIO;
            return -1;
        }
        const size_t end = std::min({self->text_.size(), self->fail_at_, self->position_ + size});
        std::memcpy(buffer, self->text_.data() + self->position_, end - self->position_);
        const size_t count = end - self->position_;
        self->position_ = end;
        return static_cast<ssize_t>(count);
    }

    std::string text_;
    size_t fail_at_;
    size_t position_ = 0;
    std::FILE* file_ = nullptr;
};

// Three rows of 2 + 2 numbers; the last number has several digits, so that a
// read failing inside it would leave a shorter number that scans.
const std::string three_rows = " 0.1 0.5 0.01 0.02\n 0.2 0.25 -0.03 0.04\n 0.15 0.125 0.05 -0.0625\n";

TEST(RegressionReadBack, WholeStreamGivesEveryRow) {
    const FailingStream stream(three_rows, three_rows.size());
    const SampleRows rows = read_sample_rows(stream.file(), "in_Fst2.txt", 3, 2);
    EXPECT_EQ(rows.value, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(rows.stats.back(), -0.0625f);
}

TEST(RegressionReadBackDeathTest, ReadErrorAtAnyByteNamesTheFileAndTheReason) {
    const size_t last = three_rows.size();
    for (size_t fail_at : {size_t(0), size_t(1), size_t(7), last / 2, last - 4, last - 3, last - 2, last - 1}) {
        EXPECT_EXIT(
            {
                const FailingStream stream(three_rows, fail_at);
                read_sample_rows(stream.file(), "in_Fst2.txt", 3, 2);
            },
            ::testing::ExitedWithCode(1), "^Sample file \"in_Fst2.txt\": read error: Input/output error\n$")
            << "read failing at byte " << fail_at << " of " << last;
    }
}

TEST(RegressionReadBackDeathTest, FileThatEndsEarlyKeepsItsMessage) {
    const std::string two_rows = three_rows.substr(0, three_rows.find("0.15"));
    for (const std::string& text : {two_rows, two_rows + " 0.15 0.125"}) {
        EXPECT_EXIT(
            {
                const FailingStream stream(text, text.size() + 1);
                read_sample_rows(stream.file(), "in_Fst2.txt", 3, 2);
            },
            ::testing::ExitedWithCode(1), "^Sample file in_Fst2.txt ends on row 3 of 3\n$")
            << text;
    }
}

TEST(RegressionGslErrorHandlerDeathTest, PrintsTheReasonAndEndsWithStatusOne) {
    install_gsl_error_handler();
    EXPECT_EXIT(gsl_error("matrix too small", __FILE__, __LINE__, GSL_EINVAL),
                ::testing::ExitedWithCode(1), "matrix too small");
}

}  // namespace
