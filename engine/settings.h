// Run settings of the engine: the values that the command-line options set
// once at start-up, with their defaults. Every later stage reads them.
#pragma once

#include <map>
#include <string>

struct RunSettings {
    int nb_class_fis = 15;     // quantile statistics per population for Fis ("nfis")
    int nb_class_fst = 25;     // quantile statistics per population for Fst ("nfst")
    int nb_final = 5000;       // accepted values per population and parameter ("n")
    double ratio = 0.005;      // ABC acceptance ratio ("ar")
    int nb_procs = 1;          // worker threads ("nprocs")
    float hpdi_pc = 0.95f;     // probability mass of the HPD interval ("hpdi")
    int bias_hidden = 1;       // minimum total band carriers of a simulated locus ("bh")
    int bias_fixed = 0;        // minimum total non-carriers of a simulated locus ("bf")
    bool stats_given = false;  // option "s" was given (even empty)
    std::string stats_prefix;  // value of "s": statistics file name, joined to odir
    bool keep = false;         // keep the sample files
    bool convert = false;      // write the codominant file
    // The numeric options that were given, by name ("nprocs", "ar", ...),
    // with their values as typed: a refusal quotes what the user typed.
    std::map<std::string, std::string> typed;
};

