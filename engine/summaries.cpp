/*
 * Turns each population's adjusted sample into its mean, variance, HPD interval and kernel mode,
 * and writes them out. calculate_stats works on a sorted sample: window_count and minindex pick
 * the narrowest window, and kernel_mode scans a grid with a bandwidth taken from the spread and
 * size. summarise_posterior applies it to copies of every Fis row, then every Fst row;
 * statistics_step opens the file and write_statistics prints the block.
 */
#include "summaries.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>

#include "output_file.h"

namespace {

// The grid steps by (maximum - minimum) / 200 from the minimum, so its last point lies one step
// below the maximum.
constexpr int GRID_POINTS = 200;
// The constant scales every density alike, so it leaves the chosen grid point unchanged.
constexpr double SQRT_TWO_PI = 2.5066282746310002;

// Number of candidate windows for the HPD interval: each window holds
// n - m + 1 sorted values. The small offset keeps a product that lies a
// rounding error above a whole number from adding a window.
int window_count(double hpd_mass, int n) {
    // Clamped before the conversion: a huge HPD mass makes the product far
    // below any int.
    const double windows = std::ceil((1.0 - hpd_mass) * n - 1e-9);
    // Example: mass 0.95 and n = 5000 give a product a hair above 250, which the offset keeps at
    // 250 windows of 4751 values; mass 1 gives one window, the whole sample.
    return windows < 1.0 ? 1 : static_cast<int>(windows);
}

// The grid point of the highest Gaussian kernel density over the sorted
// sample; the first of equal maxima wins.
double kernel_mode(const float* sorted, int n, double minimum, double maximum, double bandwidth) {
    double best_point = minimum;
    double best_density = 0.0;
    for (int g = 0; g < GRID_POINTS; ++g) {
        const double point = minimum + (g * (maximum - minimum)) / GRID_POINTS;
        double density = 0.0;
        for (int i = 0; i < n; ++i) {
            const double z = (point - static_cast<double>(sorted[i])) / bandwidth;
            density += std::exp(-z * z / 2.0) / SQRT_TWO_PI;
        }
        // The first grid point is always taken, whatever its density; later ones need a strictly
        // higher density.
        if (g == 0 || density > best_density) {
            best_density = density;
            best_point = point;
        }
    }
    return best_point;
}

// A sorted copy of the first n values of `row`, summarised.
PosteriorSummary summarise_row(const std::vector<float>& row, double hpd_mass, int n) {
    // The copy keeps the caller's row unsorted; the row needs at least n values.
    std::vector<float> sample(row.begin(), row.begin() + n);
    PosteriorSummary s;
    calculate_stats(sample.data(), hpd_mass, n, &s.mean, &s.variance, &s.lower, &s.upper, &s.mode);
    return s;
}

// One population line: label, number, then the five summaries at 3 digits.
void write_summary_line(std::ostream& out, const char* label, int j, const PosteriorSummary& s) {
    out << label << j << " ";
    // The precision stays at 3 on the stream for every later line and block.
    out.precision(3);
    out << s.mean << " " << s.mode << " " << s.variance << " [" << s.lower << ";" << s.upper << "]" << '\n';
}

}  // namespace

int minindex(const double* values, int n) {
    int best = 0;
    double minimum = values[0];
    for (int i = 1; i < n; ++i) {
        if (minimum > values[i]) {
            minimum = values[i];
            best = i;
        }
    }
    return best;
}

void calculate_stats(float* sample, double hpd_mass, int n, double* mean, double* variance,
                     double* lower, double* upper, double* mode) {
    double sum = 0.0;
    double maximum = -1.7e308;
    double minimum = 1.7e308;
    for (int i = 0; i < n; ++i) {
        const double v = sample[i];
        sum += v;
        if (v > maximum) maximum = v;
        if (v < minimum) minimum = v;
    }
    const double m_mean = sum / n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dev = static_cast<double>(sample[i]) - m_mean;
        squares += dev * dev;
    }
    const double m_variance = squares / (n - 1);

    // Sorted only after the sums and extremes, which do not depend on order.
    std::sort(sample, sample + n);
    const int m = window_count(hpd_mass, n);
    std::vector<double> widths(m);
    for (int i = 0; i < m; ++i)
        widths[i] = static_cast<double>(sample[i + n - m]) - static_cast<double>(sample[i]);
    const int chosen = minindex(widths.data(), m);

    // Example: a standard deviation of 0.1 and n = 5000 give 1.06 * 0.1 * 0.182, about 0.0193.
    double bandwidth = (1.06 * std::sqrt(m_variance)) * std::pow(static_cast<double>(n), -0.2);
    // A zero variance (all values equal) would divide by zero in kernel_mode; then minimum equals
    // maximum and the mode is that value.
    if (bandwidth == 0.0) bandwidth = 0.01;

    *mean = m_mean;
    *variance = m_variance;
    *lower = sample[chosen];
    *upper = sample[chosen + n - m];
    *mode = kernel_mode(sample, n, minimum, maximum, bandwidth);
}

// Example: 0.95f is slightly below 0.95 as a double, so the product is 94.99999..., which rounds
// to 95.
double hpdi_percentage(float hpdi_pc) { return std::round(static_cast<double>(hpdi_pc) * 100.0); }

PosteriorSummaries summarise_posterior(const PosteriorTables& tables, double hpd_mass, int nb_final, int J) {
    PosteriorSummaries summaries;
    for (int j = 0; j < J; ++j) summaries.fis.push_back(summarise_row(tables.fis_adjusted[j], hpd_mass, nb_final));
    for (int j = 0; j < J; ++j) summaries.fst.push_back(summarise_row(tables.fst_adjusted[j], hpd_mass, nb_final));
    return summaries;
}

std::vector<double> fis_means(const PosteriorSummaries& summaries) {
    std::vector<double> means;
    for (const PosteriorSummary& s : summaries.fis) means.push_back(s.mean);
    return means;
}

void write_statistics(std::ostream& out, float hpdi_pc, const PosteriorSummaries& summaries) {
    out << "      mean " << " mode" << " variance " << hpdi_percentage(hpdi_pc) << "% HPDI" << '\n';
    // Populations are numbered from 1 in the labels, as Fis1, Fis2.
    for (size_t j = 0; j < summaries.fis.size(); ++j) write_summary_line(out, "Fis", int(j) + 1, summaries.fis[j]);
    for (size_t j = 0; j < summaries.fst.size(); ++j) write_summary_line(out, "Fst", int(j) + 1, summaries.fst[j]);
}

bool statistics_step(const RunSettings& settings, const OutputNames& names, const PosteriorSummaries& summaries,
                     bool first_file) {
    const std::string name = statistics_file_name(names, settings);
    if (name.empty())
        return report_output_failure("Could not create the statistics file \"\": the name is empty", RESULT_FILE);
    std::ofstream out;
    if (!open_output(out, name, RESULT_FILE, first_file ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app))
        return false;
    write_statistics(out, settings.hpdi_pc, summaries);
    return finish_output(out, name, RESULT_FILE);
}
