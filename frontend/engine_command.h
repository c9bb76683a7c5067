// The engine command line that the Start button sends: a pure function of
// the texts of twelve fields and the states of two check boxes.
#pragma once

#include <string>

struct EngineSettings {
    std::string stats_fis;
    std::string stats_fst;
    std::string nr_out;
    std::string acc_rate;
    std::string nb_procs;
    std::string hpdi;
    std::string bh;
    std::string bf;
    bool keep_abc = false;
    bool convert = false;
    std::string outdir;
    std::string genotypes;
    std::string out_file;
    std::string stats;
};

// Every backslash turned into '/', one character for one.
std::string SlashesForBackslashes(std::string text);

// The parameter string: the eight numeric options with their texts as
// typed, " -keep " and " -convert " for the ticked boxes, then the output
// directory, the input file, the prefix and the statistics file name, each
// between quotation marks. Backslashes become '/' in the directory and the
// input file only. Nothing is checked, trimmed or escaped.
std::string BuildEngineParameters(const EngineSettings& settings);
