// Regression adjustment of the accepted simulations and the two posterior
// files. For every population, Fis first and then Fst, the accepted lines of
// the sample file are read back, the logit of the accepted value is regressed
// (weighted least squares, Epanechnikov weights) on the line's centred
// statistics, and each value is moved by what the regression attributes to
// its statistics departing from the observed ones.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include <gsl/gsl_multifit.h>

#include "output_names.h"
#include "settings.h"

// The posterior sample of one input file: one row per population, nb_final
// single-precision values per row; value i comes from line i of the
// population's sample file.
struct PosteriorTables {
    std::vector<std::vector<float>> fis_adjusted;
    std::vector<std::vector<float>> fst_adjusted;
    std::vector<std::vector<float>> fis_accepted;
    std::vector<std::vector<float>> fst_accepted;
};

// The rows of one sample file as scanned: the distance and the K statistics
// in single precision, the parameter value in double precision.
struct SampleRows {
    int n = 0;                  // rows
    int K = 0;                  // statistics per row
    std::vector<float> distance;
    std::vector<double> value;
    std::vector<float> stats;   // statistic k of row i at i * K + k
};

// Replaces GSL's aborting error handler by one that prints GSL's reason on
// standard error and ends the run with status 1. An allocation that failed
// (GSL_ENOMEM) it leaves to the regression, which throws std::bad_alloc.
// Called once at start-up.
void install_gsl_error_handler();

// The logistic function e^a / (1 + e^a), finite for every a but NaN: 1 for
// a logit so large that e^a overflows, 0 for one so small that it
// underflows.
double inverse_logit(double a);

// Scans n rows of 2 + K numbers (distance, value, K statistics) from `file`.
// A read error (with the system's reason), a file that ends early or a
// number that does not scan ends the run with a message naming `name`.
SampleRows read_sample_rows(std::FILE* file, const std::string& name, int n, int K);

// The weighted least-squares fit by truncated singular value decomposition,
// with the signature of GSL's gsl_multifit_wlinear_tsvd, which the run uses;
// its result is GSL's status.
using WeightedFit = int (*)(const gsl_matrix* X, const gsl_vector* w, const gsl_vector* y, double tol,
                            gsl_vector* c, gsl_matrix* cov, double* chisq, size_t* rank,
                            gsl_multifit_linear_workspace* work);

// Fits the weighted regression of one population and parameter and fills
// `adjusted` and `accepted` (n values each). `threshold` is the population's
// acceptance threshold, a squared distance. A statistic that holds one value
// (up to rounding) on every line with a positive weight carries no
// information there and does not move the values. Returns false when the
// fit reports a failure or an adjusted logit or value is not finite. Throws
// std::bad_alloc when an allocation or the fit runs out of memory. `fit`
// is GSL's fit but in tests, which can make it report a failure.
bool adjust_population(const SampleRows& rows, double threshold,
                       std::vector<float>& adjusted, std::vector<float>& accepted,
                       WeightedFit fit = gsl_multifit_wlinear_tsvd);

// Writes the n posterior lines: for each population " " and its Fis value of
// the row, then for each population " " and its Fst value, then a line end.
void write_posterior_lines(std::ostream& out, const std::vector<std::vector<float>>& fis,
                           const std::vector<std::vector<float>>& fst, int n);

// The whole step for the current input file: console lines, the two
// posterior files, the Fis pass, the Fst pass, the posterior lines, and,
// unless settings.keep, removal of the sample files. Returns false when a
// posterior file could not be created or written (reported on standard
// error; the rest of the step is still done). The sample files are then
// kept, with a message that says so, as the run's accepted values would
// otherwise be lost.
bool regression_step(const RunSettings& settings, int J, const OutputNames& names,
                     const std::vector<double>& quantile_fis,
                     const std::vector<double>& quantile_fst, PosteriorTables& out);
