// Posterior summaries of the adjusted samples (mean, mode, variance and
// highest posterior density interval) and the statistics file.
#pragma once

#include <iosfwd>
#include <vector>

#include "regression.h"
#include "output_names.h"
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

// Writes one input file's block: the header, then the Fis line of every
// population, then the Fst lines. Sorts the rows of `tables`' adjusted Fis
// and Fst in place and returns, per population, the mean of its adjusted Fis.
std::vector<double> write_statistics(std::ostream& out, float hpdi_pc, int nb_final, int J,
                                     PosteriorTables& tables);

// The statistics step of the current input file, run when option "s" is
// given (whatever its value): odir + stats_prefix is
// truncated for the first input file of the run and appended to for the
// later ones, so that it holds every input file's block in input order.
// `fis_mean` receives each population's mean adjusted Fis. Returns false
// when the file could not be created or opened (reported on standard error;
// the summaries are still computed).
bool statistics_step(const RunSettings& settings, int J, const OutputNames& names,
                     PosteriorTables& tables, bool first_file, std::vector<double>& fis_mean);
