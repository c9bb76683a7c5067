// Conversion of the dominant counts of the current input file into
// codominant two-allele counts, given each population's Fis.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "observed.h"
#include "output_names.h"
#include "settings.h"

// Nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
int round2(double x);

// The Fis with which each population is converted: its posterior mean of
// the adjusted Fis, kept inside [0, 1) (a mean of 1 becomes the largest
// double below 1, a negative one 0) so that the conversion stays finite. A
// mean that is not finite is passed on as it is, for the conversion to refuse.
std::vector<double> fis_convert_from_means(const std::vector<double>& fis_mean);

// Second allele count k of a locus with n individuals scored, b of them
// showing the band, under inbreeding F: k = round2(n q), q being the
// frequency of the allele whose homozygotes show no band.
int codominant_count(int n, int b, double F);

// One locus line: locus number (width 3), n, the number of alleles 2, the
// first count n - k (width 3) and the second count k.
std::string codominant_line(int locus, int n, int k);

// Writes the whole codominant file: the Fis values used, the dimensions and
// one block per population.
void write_codominant(std::ostream& out, const ObservedData& observed,
                      const std::vector<double>& fis_convert);

// Writes codominant_file_name(names). Returns false when the file could not
// be created (reported on standard error). A Fis that is not finite ends the
// run with status 1, naming the input file and the population, before the
// file is created.
bool conversion_step(const ObservedData& observed, const OutputNames& names,
                     const std::vector<double>& fis_convert);
