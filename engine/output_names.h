// Names of the output files of one input file.
#pragma once

#include <string>
#include <vector>

#include "settings.h"

// Names of the current input file's outputs: every output name is odir +
// file_prefix + suffix, by plain concatenation.
struct OutputNames {
    std::string odir;
    std::string file_prefix;
    std::string file_name;  // the input file as it was named
};

// odir + file_prefix + suffix, plain concatenation.
std::string output_name(const OutputNames& names, const std::string& suffix);

// The kinds of sample file, as their names spell them: the accepted Fis
// values and the accepted Fst values of one population.
inline constexpr char FIS_SAMPLES[] = "_Fis";
inline constexpr char FST_SAMPLES[] = "_Fst";

// Sample file of population j (counted from 1): kind is FIS_SAMPLES or
// FST_SAMPLES.
std::string sample_file_name(const OutputNames& names, const std::string& kind, int j);

// The check file, written while the input file is read.
std::string check_file_name(const OutputNames& names);

// The posterior files: the adjusted and the accepted values.
std::string regression_file_name(const OutputNames& names);
std::string no_regression_file_name(const OutputNames& names);

// The codominant file, written with "convert".
std::string codominant_file_name(const OutputNames& names);

// The output prefix derived from an input file name when option "o" is not given.
std::string derive_prefix(const std::string& file_name);

// The statistics file: odir + the value of "s", the same name for every
// input file.
std::string statistics_file_name(const OutputNames& names, const RunSettings& settings);

// Every name that the run of one input file could write or remove with these
// settings and that its prefix names: the check file, the sample files of any
// number of populations up to MAX_POPS, the posterior files and the
// codominant file (with "convert").
std::vector<std::string> prefixed_output_names(const OutputNames& names, const RunSettings& settings);

// Every name that the run of one input file could write or remove: the
// prefixed names and the statistics file (with "s").
std::vector<std::string> run_output_names(const OutputNames& names, const RunSettings& settings);
