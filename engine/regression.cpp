#include "regression.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <ostream>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include "failure.h"
#include "output_file.h"
#include "output_names.h"

namespace {

void gsl_failure(const char* reason, const char* /*file*/, int /*line*/, int /*gsl_errno*/) {
    fail(std::string("GSL error: ") + reason);
}

// Scans one number with `format` ("%f" or "%lf") into `target`; a file that
// ends early or a number that does not scan ends the run.
template <typename T>
void scan_number(std::FILE* file, const char* format, T* target, const std::string& name,
                 int row, int n) {
    const int result = std::fscanf(file, format, target);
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
// and transforms back.
void adjust_values(const gsl_matrix* X, const gsl_vector* y, const gsl_vector* c, int n, int K,
                   std::vector<float>& adjusted) {
    for (int i = 0; i < n; ++i) {
        double a = gsl_vector_get(y, i);
        for (int k = 1; k <= K; ++k) a = a - gsl_matrix_get(X, i, k) * gsl_vector_get(c, k);
        const double e = std::exp(a);
        adjusted[i] = static_cast<float>(e / (1.0 + e));
    }
}

// One pass (Fis or Fst) over every population: open, read, close, fit.
void regression_pass(int J, int n, int K, const OutputNames& names, const std::string& kind,
                     const std::vector<double>& thresholds, const char* caption,
                     std::vector<std::vector<float>>& adjusted,
                     std::vector<std::vector<float>>& accepted) {
    adjusted.assign(J, std::vector<float>());
    accepted.assign(J, std::vector<float>());
    std::cout << '\n' << caption << std::flush;
    for (int j = 0; j < J; ++j) {
        const std::string name = sample_file_name(names, kind, j + 1);
        std::FILE* file = std::fopen(name.c_str(), "r");
        if (file == nullptr) fail_stdout("Error opening file");
        std::cout << j + 1 << ", " << std::flush;
        const SampleRows rows = read_sample_rows(file, name, n, K);
        std::fclose(file);
        adjust_population(rows, thresholds[j], adjusted[j], accepted[j]);
    }
}

void remove_sample_files(int J, const OutputNames& names) {
    for (int j = 1; j <= J; ++j) std::remove(sample_file_name(names, "_Fis", j).c_str());
    for (int j = 1; j <= J; ++j) std::remove(sample_file_name(names, "_Fst", j).c_str());
}

}  // namespace

void install_gsl_error_handler() { gsl_set_error_handler(&gsl_failure); }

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

void adjust_population(const SampleRows& rows, double threshold, std::vector<float>& adjusted,
                       std::vector<float>& accepted) {
    const int n = rows.n;
    const int K = rows.K;
    gsl_matrix* X = gsl_matrix_alloc(n, K + 1);
    gsl_vector* y = gsl_vector_alloc(n);
    gsl_vector* w = gsl_vector_alloc(n);
    gsl_vector* c = gsl_vector_alloc(K + 1);
    gsl_matrix* cov = gsl_matrix_alloc(K + 1, K + 1);
    adjusted.assign(n, 0.0f);
    accepted.assign(n, 0.0f);

    fill_design(rows, threshold, X, w, y, accepted);

    double chisq = 0.0;
    gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(n, K + 1);
    gsl_multifit_wlinear(X, w, y, c, cov, &chisq, work);
    gsl_multifit_linear_free(work);

    adjust_values(X, y, c, n, K, adjusted);

    gsl_matrix_free(cov);
    gsl_vector_free(c);
    gsl_vector_free(w);
    gsl_vector_free(y);
    gsl_matrix_free(X);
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

    const std::string regression_name = output_name(names, "_regression.txt");
    const std::string no_regression_name = output_name(names, "_no_regression.txt");
    std::ofstream regression_file;
    std::ofstream no_regression_file;
    bool ok = open_output(regression_file, regression_name, RESULT_FILE);
    ok = open_output(no_regression_file, no_regression_name, RESULT_FILE) && ok;

    regression_pass(J, n, settings.nb_class_fis, names, "_Fis", quantile_fis, "Fis: population ",
                    out.fis_adjusted, out.fis_accepted);
    regression_pass(J, n, settings.nb_class_fst, names, "_Fst", quantile_fst, "Fst: population ",
                    out.fst_adjusted, out.fst_accepted);

    if (!settings.keep) remove_sample_files(J, names);

    if (regression_file.is_open()) {
        write_posterior_lines(regression_file, out.fis_adjusted, out.fst_adjusted, n);
        ok = finish_output(regression_file, regression_name, RESULT_FILE) && ok;
    }
    if (no_regression_file.is_open()) {
        write_posterior_lines(no_regression_file, out.fis_accepted, out.fst_accepted, n);
        ok = finish_output(no_regression_file, no_regression_name, RESULT_FILE) && ok;
    }
    return ok;
}
