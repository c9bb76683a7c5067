// zorvirun: estimates Fis and Fst of every population of dominant-marker
// data by approximate Bayesian computation. Every positional argument is one
// input file, run through the same pipeline in turn.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "anyoption.h"
#include "command_line.h"
#include "conversion.h"
#include "failure.h"
#include "input_guard.h"
#include "observed.h"
#include "output_names.h"
#include "reader.h"
#include "regression.h"
#include "runs.h"
#include "settings.h"
#include "summaries.h"

namespace {

bool is_directory(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OutputNames names_for(AnyOption& opt, int k) {
    OutputNames names;
    names.file_name = opt.getArgv(k);
    if (const char* odir = opt.getValue("od")) names.odir = odir;
    if (const char* prefix = opt.getValue("o"))
        names.file_prefix = prefix;
    else
        names.file_prefix = derive_prefix(names.file_name);
    return names;
}

// The pipeline of one input file, from its opening to the job time.
// Returns false when an output file could not be created (the other
// outputs are still written; the run then ends with status 1).
bool process_input_file(AnyOption& opt, int k, const RunSettings& settings, ObservedData& obs) {
    const OutputNames names = names_for(opt, k);
    std::ifstream in;
    if (!is_directory(names.file_name)) in.open(names.file_name);
    if (!in.is_open()) fail_stdout("Could not open file " + names.file_name, 1);
    const std::string refusal = read_input(in, settings, names, obs);
    if (!refusal.empty()) fail(refusal);
    in.close();

    const AbcThresholds thresholds = run_abc(settings, obs, names);
    PosteriorTables tables;
    bool ok = regression_step(settings, obs.J, names, thresholds.quantile_fis, thresholds.quantile_fst, tables);
    // -convert is refused without -s: the conversion always has the summaries.
    PosteriorSummaries summaries;
    if (settings.stats_given) {
        summaries = summarise_posterior(tables, settings.hpdi_pc, settings.nb_final, obs.J);
        ok = statistics_step(settings, names, summaries, k == 0) && ok;
    }
    if (settings.convert) ok = conversion_step(obs, names, fis_convert_from_means(fis_means(summaries))) && ok;

    const std::time_t t_end = std::time(nullptr);
    std::cout << "done!" << std::endl << std::endl;
    std::cout << "Job made in " << static_cast<long long>(t_end - thresholds.t_start) << " seconds" << std::endl;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    AnyOption opt;
    declare_command_line(opt);
    opt.processCommandArgs(argc, argv);

    if (!opt.hasOptions() || opt.getArgc() == 0) {
        opt.printUsage();
        std::cout.flush();
        std::exit(0);
    }
    if (opt.getValue("s") == nullptr && opt.getFlag("convert"))
        fail_stdout("Statistics calculation required to convert to codominant data (use -s option)", 1);
    if (opt.getFlag("help")) opt.printUsage();

    RunSettings settings;
    apply_options(opt, settings);
    const std::string refused = check_settings(settings);
    if (!refused.empty()) fail(refused);
    std::vector<OutputNames> runs;
    for (int k = 0; k < opt.getArgc(); ++k) runs.push_back(names_for(opt, k));
    const std::string overwrite = check_inputs_spared(runs, settings);
    if (!overwrite.empty()) fail(overwrite);
    const std::string clash = check_outputs_distinct(runs, settings);
    if (!clash.empty()) fail(clash);

    install_gsl_error_handler();
    ObservedData obs;
    bool ok = true;
    for (int k = 0; k < opt.getArgc(); ++k) {
        try {
            ok = process_input_file(opt, k, settings, obs) && ok;
        } catch (const std::bad_alloc&) {
            fail(std::string("Input file \"") + opt.getArgv(k) + "\": not enough memory for a run with these settings");
        }
    }
    std::cout.flush();
    std::exit(ok ? 0 : 1);
}
