// Posterior summaries of the adjusted samples (mean, mode, variance and
// highest posterior density interval) and the statistics file.
#pragma once

#include <iosfwd>
#include <vector>

#include "output_names.h"
#include "regression.h"
#include "settings.h"

// Summarises the n values of `sample`, which it sorts ascending in place.
// `hpd_mass` is the probability mass of the HPD interval: the interval is the
// first of the narrowest windows of sorted values that hold that mass. The
// mode is the highest point of a Gaussian kernel density on a 200-point grid.
void calculate_stats(float* sample, double hpd_mass, int n, double* mean, double* variance,
                     double* lower, double* upper, double* mode);

// Index of the first smallest of the n values (n at least 1).
int minindex(const double* values, int n);

// The percentage shown in the header: the mass times 100, rounded to the
// nearest integer, halves away from zero.
double hpdi_percentage(float hpdi_pc);

// The summaries of one population's posterior sample.
struct PosteriorSummary {
    double mean = 0.0;
    double mode = 0.0;
    double variance = 0.0;
    double lower = 0.0;  // the HPD interval
    double upper = 0.0;
};

// Per population, the summaries of its adjusted Fis and of its adjusted Fst.
struct PosteriorSummaries {
    std::vector<PosteriorSummary> fis;
    std::vector<PosteriorSummary> fst;
};

// Summarises the first nb_final values of the adjusted Fis and Fst rows of
// the J populations, each on a sorted copy (`tables` is left as it is), with
// an HPD interval of mass `hpd_mass`.
PosteriorSummaries summarise_posterior(const PosteriorTables& tables, double hpd_mass, int nb_final, int J);

// Per population, the mean of its adjusted Fis.
std::vector<double> fis_means(const PosteriorSummaries& summaries);

// Writes one input file's block: the header, then the Fis line of every
// population, then the Fst lines.
void write_statistics(std::ostream& out, float hpdi_pc, const PosteriorSummaries& summaries);

// The statistics file of the current input file, written when option "s"
// is given (whatever its value): odir + stats_prefix is truncated for the
// first input file of the run and appended to for the later ones, so that it
// holds every input file's block in input order. Returns false when the file
// could not be created or opened, or a write failed (reported on standard
// error).
bool statistics_step(const RunSettings& settings, const OutputNames& names, const PosteriorSummaries& summaries,
                     bool first_file);
