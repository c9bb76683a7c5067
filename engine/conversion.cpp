#include "conversion.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "failure.h"
#include "output_file.h"
#include "output_names.h"

int round2(double x) {
    if (x > 0) return static_cast<int>(x + 0.5);
    return static_cast<int>(x - 0.5);
}

std::vector<double> fis_convert_from_means(const std::vector<double>& fis_mean) {
    const double below_one = std::nextafter(1.0, 0.0);
    std::vector<double> fis_convert(fis_mean.size());
    for (size_t j = 0; j < fis_mean.size(); ++j) {
        double F = fis_mean[j];
        if (std::isfinite(F)) {
            if (F >= 1.0) F = below_one;
            if (F < 0.0) F = 0.0;
        }
        fis_convert[j] = F;
    }
    return fis_convert;
}

// q is the root in [0, 1] of (1 - F) q^2 + F q = x, x being the share of
// scored individuals without the band. It is computed as
// 2x / (sqrt(F^2 + 4x(1 - F)) + F), equal to
// (sqrt(F^2 + 4x(1 - F)) - F) / (2(1 - F)) for F in [0, 1) but free of the
// cancellation that ruins the latter as F nears 1. The denominator is 0 only
// at x = 0 with F = 0, where q is 0.
int codominant_count(int n, int b, double F) {
    const double x = static_cast<double>(n - b) / n;
    if (x == 0.0) return 0;
    const double q = 2 * x / (std::sqrt(F * F + 4 * x * (1 - F)) + F);
    return round2(static_cast<double>(n) * q);
}

std::string codominant_line(int locus, int n, int k) {
    std::ostringstream line;
    line << std::setw(3) << locus << "  " << n << "  2  " << std::setw(3) << n - k << " " << k;
    return line.str();
}

void write_codominant(std::ostream& out, const ObservedData& observed,
                      const std::vector<double>& fis_convert) {
    out << "#value of Fis used to convert from dominant data: " << '\n';
    for (int j = 0; j < observed.J; ++j)
        out << "#Population " << j + 1 << ": " << fis_convert[j] << '\n';
    out << '\n' << "[loci]=" << observed.I << '\n';
    out << '\n' << "[populations]=" << observed.J << '\n' << '\n';
    for (int j = 0; j < observed.J; ++j) {
        out << "[pop]=" << j + 1 << '\n';
        for (int i = 0; i < observed.I; ++i) {
            const LocusSample& locus = observed.at(j, i);
            const int k = codominant_count(locus.nb_indiv, locus.nb_band, fis_convert[j]);
            out << codominant_line(i + 1, locus.nb_indiv, k) << '\n';
        }
        out << '\n';
    }
}

bool conversion_step(const ObservedData& observed, const OutputNames& names,
                     const std::vector<double>& fis_convert) {
    for (size_t j = 0; j < fis_convert.size(); ++j)
        if (!std::isfinite(fis_convert[j]))
            fail("Input file \"" + names.file_name + "\": the Fis of population " +
                 std::to_string(j + 1) + " to convert with is not finite");
    const std::string name = codominant_file_name(names);
    std::ofstream out;
    if (!open_output(out, name, RESULT_FILE)) return false;
    write_codominant(out, observed, fis_convert);
    return finish_output(out, name, RESULT_FILE);
}
