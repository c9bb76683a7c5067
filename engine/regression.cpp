#include "regression.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include "failure.h"
#include "output_file.h"
#include "output_names.h"

namespace {

// An allocation that GSL could not make (GSL_ENOMEM) is left to the caller,
// which gets a null object or that status back and throws std::bad_alloc:
// the run then ends with the memory message that names the input file.
void gsl_failure(const char* reason, const char* /*file*/, int /*line*/, int gsl_errno) {
    if (gsl_errno == GSL_ENOMEM) return;
    fail(std::string("GSL error: ") + reason);
}

// Frees the GSL objects of the fit, also when the fit ends by throwing.
struct GslFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
    void operator()(gsl_multifit_linear_workspace* work) const { gsl_multifit_linear_free(work); }
};
template <typename T>
using GslOwner = std::unique_ptr<T, GslFree>;

// `object` as GSL allocated it, which is null when GSL ran out of memory.
template <typename T>
GslOwner<T> allocated(T* object) {
    if (object == nullptr) throw std::bad_alloc();
    return GslOwner<T>(object);
}

// Scans one number with `format` ("%f" or "%lf") into `target`; a read
// error, a file that ends early or a number that does not scan ends the run.
// The stream is asked after every number: a read that fails inside a number
// leaves its digits so far scanned as a whole number, and one that fails
// before it looks like the end of the file.
template <typename T>
void scan_number(std::FILE* file, const char* format, T* target, const std::string& name,
                 int row, int n) {
    const int result = std::fscanf(file, format, target);
    const int error = errno;
    if (std::ferror(file))
        fail("Sample file \"" + name + "\": read error: " + std::strerror(error));
    if (result == EOF)
        fail("Sample file " + name + " ends on row " + std::to_string(row + 1) + " of " +
             std::to_string(n));
    if (result != 1)
        fail("Sample file " + name + ": a number on row " + std::to_string(row + 1) +
             " does not scan");
}

// Epanechnikov weight 1 - d^2 / t, not clamped (the fit counts a negative
// weight as zero). With a zero threshold every accepted line lies at
// distance 0 and the ratio would be 0 / 0: every line then weighs the same.
double kernel_weight(float d, double threshold) {
    if (threshold == 0.0) return 1.0;
    const float d2 = d * d;
    return 1.0 - d2 / threshold;
}

// A value printed as 1 or 0 would have an infinite logit.
double clamp_value(double v) {
    if (v == 1.0) v = 0.99999999;
    if (v == 0.0) v = 1e-08;
    return v;
}

// Fills the design (intercept in column 0, the statistics after it), the
// weights and the logit responses, and keeps the clamped accepted values.
void fill_design(const SampleRows& rows, double threshold, gsl_matrix* X, gsl_vector* w,
                 gsl_vector* y, std::vector<float>& accepted) {
    const int K = rows.K;
    for (int i = 0; i < rows.n; ++i) {
        gsl_matrix_set(X, i, 0, 1.0);
        gsl_vector_set(w, i, kernel_weight(rows.distance[i], threshold));
        const double v = clamp_value(rows.value[i]);
        gsl_vector_set(y, i, std::log(v / (1.0 - v)));
        accepted[i] = static_cast<float>(v);
        for (int k = 1; k <= K; ++k)
            gsl_matrix_set(X, i, k, static_cast<double>(rows.stats[size_t(i) * K + k - 1]));
    }
}

// Removes from each logit what the statistics explain (the intercept stays)
// and transforms back. Returns false when a logit or a value is not finite.
bool adjust_values(const gsl_matrix* X, const gsl_vector* y, const gsl_vector* c, int n, int K,
                   std::vector<float>& adjusted) {
    bool finite = true;
    for (int i = 0; i < n; ++i) {
        double a = gsl_vector_get(y, i);
        for (int k = 1; k <= K; ++k) a = a - gsl_matrix_get(X, i, k) * gsl_vector_get(c, k);
        adjusted[i] = static_cast<float>(inverse_logit(a));
        finite = finite && std::isfinite(a) && std::isfinite(adjusted[i]);
    }
    return finite;
}

// A statistic whose values on the weighed lines differ by no more than this,
// relative to the larger of 1 and their largest magnitude, holds one value up
// to rounding (such as 0, -1.1e-16 and -2.2e-16): the statistics are
// differences of count ratios, and lines that truly differ do so by far more.
constexpr double NO_SPREAD = 1e-12;

// The fit drops every singular value below this share of the largest one.
// A backstop for statistics that are combinations of one another up to
// rounding, whose singular value GSL's machine-precision default may keep.
constexpr double SINGULAR_TOLERANCE = 1e-10;

// One statistic column over the lines that the fit weighs (a weight at or
// below zero counts as zero there too): its weighted mean, and whether it
// carries any information, that is whether those lines differ in it by more
// than rounding. With no weighed line no column carries information.
struct StatisticColumn {
    double mean = 0.0;
    bool informative = false;
};

StatisticColumn summarise_column(const gsl_matrix* X, const gsl_vector* w, size_t k) {
    double weight_sum = 0.0;
    double sum = 0.0;
    double largest = 1.0;
    for (size_t i = 0; i < X->size1; ++i) {
        const double wi = gsl_vector_get(w, i);
        if (!(wi > 0.0)) continue;
        const double x = gsl_matrix_get(X, i, k);
        weight_sum += wi;
        sum += wi * x;
        largest = std::max(largest, std::fabs(x));
    }
    StatisticColumn column;
    if (!(weight_sum > 0.0)) return column;
    column.mean = sum / weight_sum;
    double spread = 0.0;
    for (size_t i = 0; i < X->size1; ++i)
        if (gsl_vector_get(w, i) > 0.0)
            spread = std::max(spread, std::fabs(gsl_matrix_get(X, i, k) - column.mean));
    column.informative = spread > NO_SPREAD * largest;
    return column;
}

// The design that the fit sees: the intercept, then every informative
// statistic minus its weighted mean. Centred columns are orthogonal to the
// intercept under the weights, so no share of the intercept can move onto a
// statistic that is (nearly) constant; a column without information is left
// out. `fitted` receives the statistic index k of each design column after 0.
GslOwner<gsl_matrix> centred_design(const gsl_matrix* X, const gsl_vector* w, std::vector<size_t>& fitted) {
    std::vector<StatisticColumn> columns(X->size2);
    fitted.clear();
    for (size_t k = 1; k < X->size2; ++k) {
        columns[k] = summarise_column(X, w, k);
        if (columns[k].informative) fitted.push_back(k);
    }
    GslOwner<gsl_matrix> Z = allocated(gsl_matrix_alloc(X->size1, fitted.size() + 1));
    for (size_t i = 0; i < X->size1; ++i) {
        gsl_matrix_set(Z.get(), i, 0, 1.0);
        for (size_t f = 0; f < fitted.size(); ++f)
            gsl_matrix_set(Z.get(), i, f + 1, gsl_matrix_get(X, i, fitted[f]) - columns[fitted[f]].mean);
    }
    return Z;
}

// Fits the weighted regression of y on the centred design and fills c: c_k
// of a fitted statistic is its slope, which centring does not change; a
// statistic left out gets 0. c_0 is the centred fit's intercept, which the
// adjustment does not use. Returns false when the fit reports a failure,
// which the caller then names (GSL's handler is off during the fit only);
// throws std::bad_alloc when it reports that memory ran out.
bool fit_coefficients(const gsl_matrix* X, const gsl_vector* w, const gsl_vector* y, gsl_vector* c,
                      WeightedFit fit) {
    std::vector<size_t> fitted;
    const GslOwner<gsl_matrix> Z = centred_design(X, w, fitted);
    const size_t p = Z->size2;
    const GslOwner<gsl_vector> cz = allocated(gsl_vector_alloc(p));
    const GslOwner<gsl_matrix> cov = allocated(gsl_matrix_alloc(p, p));
    double chisq = 0.0;
    size_t rank = 0;
    GslOwner<gsl_multifit_linear_workspace> work = allocated(gsl_multifit_linear_alloc(Z->size1, p));
    gsl_error_handler_t* handler = gsl_set_error_handler_off();
    const int status = fit(Z.get(), w, y, SINGULAR_TOLERANCE, cz.get(), cov.get(), &chisq, &rank, work.get());
    gsl_set_error_handler(handler);
    work.reset();
    if (status == GSL_ENOMEM) throw std::bad_alloc();

    gsl_vector_set_zero(c);
    gsl_vector_set(c, 0, gsl_vector_get(cz.get(), 0));
    for (size_t f = 0; f < fitted.size(); ++f) gsl_vector_set(c, fitted[f], gsl_vector_get(cz.get(), f + 1));
    return status == GSL_SUCCESS;
}

// One pass (Fis or Fst) over every population: open, read, close, fit.
// `kind` is FIS_SAMPLES or FST_SAMPLES; the console line is captioned with
// the parameter's name ("Fis: population ").
void regression_pass(int J, int n, int K, const OutputNames& names, const std::string& kind,
                     const std::vector<double>& thresholds, std::vector<std::vector<float>>& adjusted,
                     std::vector<std::vector<float>>& accepted) {
    adjusted.assign(J, std::vector<float>());
    accepted.assign(J, std::vector<float>());
    const std::string parameter = kind.substr(1);
    std::cout << '\n' << parameter << ": population " << std::flush;
    for (int j = 0; j < J; ++j) {
        const std::string name = sample_file_name(names, kind, j + 1);
        std::FILE* file = std::fopen(name.c_str(), "r");
        if (file == nullptr) fail_stdout("Error opening file");
        std::cout << j + 1 << ", " << std::flush;
        const SampleRows rows = read_sample_rows(file, name, n, K);
        std::fclose(file);
        if (!adjust_population(rows, thresholds[j], adjusted[j], accepted[j]))
            fail("Input file \"" + names.file_name + "\": the regression of " + parameter +
                 " for population " + std::to_string(j + 1) + " failed or gave values that are not finite");
    }
}

void remove_sample_files(int J, const OutputNames& names) {
    for (int j = 1; j <= J; ++j) std::remove(sample_file_name(names, FIS_SAMPLES, j).c_str());
    for (int j = 1; j <= J; ++j) std::remove(sample_file_name(names, FST_SAMPLES, j).c_str());
}

// Without both posterior files the sample files are the only record of the
// run's accepted values.
void report_sample_files_kept(int J, const OutputNames& names) {
    std::cerr << "Input file \"" << names.file_name << "\": a posterior file could not be written, so the sample files "
              << sample_file_name(names, FIS_SAMPLES, 1) << " to " << sample_file_name(names, FST_SAMPLES, J)
              << " are kept" << std::endl;
}

}  // namespace

void install_gsl_error_handler() { gsl_set_error_handler(&gsl_failure); }

// Where e^a is beyond double range (a above about 709.78), e^a / (1 + e^a)
// would be inf / inf; there 1 / (1 + e^-a) gives the value, which is 1.
double inverse_logit(double a) {
    const double e = std::exp(a);
    if (std::isfinite(e)) return e / (1.0 + e);
    return 1.0 / (1.0 + std::exp(-a));
}

SampleRows read_sample_rows(std::FILE* file, const std::string& name, int n, int K) {
    SampleRows rows;
    rows.n = n;
    rows.K = K;
    rows.distance.resize(n);
    rows.value.resize(n);
    rows.stats.resize(size_t(n) * K);
    for (int i = 0; i < n; ++i) {
        scan_number(file, "%f", &rows.distance[i], name, i, n);
        scan_number(file, "%lf", &rows.value[i], name, i, n);
        for (int k = 0; k < K; ++k)
            scan_number(file, "%f", &rows.stats[size_t(i) * K + k], name, i, n);
    }
    return rows;
}

bool adjust_population(const SampleRows& rows, double threshold, std::vector<float>& adjusted,
                       std::vector<float>& accepted, WeightedFit fit) {
    const int n = rows.n;
    const int K = rows.K;
    const GslOwner<gsl_matrix> X = allocated(gsl_matrix_alloc(n, K + 1));
    const GslOwner<gsl_vector> y = allocated(gsl_vector_alloc(n));
    const GslOwner<gsl_vector> w = allocated(gsl_vector_alloc(n));
    const GslOwner<gsl_vector> c = allocated(gsl_vector_alloc(K + 1));
    adjusted.assign(n, 0.0f);
    accepted.assign(n, 0.0f);

    fill_design(rows, threshold, X.get(), w.get(), y.get(), accepted);
    const bool fitted = fit_coefficients(X.get(), w.get(), y.get(), c.get(), fit);
    const bool finite = adjust_values(X.get(), y.get(), c.get(), n, K, adjusted);
    return fitted && finite;
}

void write_posterior_lines(std::ostream& out, const std::vector<std::vector<float>>& fis,
                           const std::vector<std::vector<float>>& fst, int n) {
    for (int i = 0; i < n; ++i) {
        for (const auto& row : fis) out << ' ' << row[i];
        for (const auto& row : fst) out << ' ' << row[i];
        out << std::endl;
    }
}

bool regression_step(const RunSettings& settings, int J, const OutputNames& names,
                     const std::vector<double>& quantile_fis,
                     const std::vector<double>& quantile_fst, PosteriorTables& out) {
    const int n = settings.nb_final;
    std::cout << "\n\nPerforming regression... " << std::flush;

    const std::string regression_name = regression_file_name(names);
    const std::string no_regression_name = no_regression_file_name(names);
    std::ofstream regression_file;
    std::ofstream no_regression_file;
    bool ok = open_output(regression_file, regression_name, RESULT_FILE);
    ok = open_output(no_regression_file, no_regression_name, RESULT_FILE) && ok;

    regression_pass(J, n, settings.nb_class_fis, names, FIS_SAMPLES, quantile_fis, out.fis_adjusted, out.fis_accepted);
    regression_pass(J, n, settings.nb_class_fst, names, FST_SAMPLES, quantile_fst, out.fst_adjusted, out.fst_accepted);

    if (regression_file.is_open()) {
        write_posterior_lines(regression_file, out.fis_adjusted, out.fst_adjusted, n);
        ok = finish_output(regression_file, regression_name, RESULT_FILE) && ok;
    }
    if (no_regression_file.is_open()) {
        write_posterior_lines(no_regression_file, out.fis_accepted, out.fst_accepted, n);
        ok = finish_output(no_regression_file, no_regression_name, RESULT_FILE) && ok;
    }
    // The sample files hold the accepted values too: they go only once both
    // posterior files are whole.
    if (!settings.keep && ok) remove_sample_files(J, names);
    if (!settings.keep && !ok) report_sample_files_kept(J, names);
    return ok;
}
