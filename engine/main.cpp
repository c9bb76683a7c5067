// zorvirun: estimates Fis and Fst of every population of dominant-marker
// data by approximate Bayesian computation. Every positional argument is one
// input file, run through the same pipeline in turn.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <sys/stat.h>

#include "anyoption.h"
#include "command_line.h"
#include "conversion.h"
#include "failure.h"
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

// The pipeline of one input file, from its opening to the job time.
// Returns false when an output file could not be created (the other
// outputs are still written; the run then ends with status 1).
bool process_input_file(const OutputNames& names, int k, const RunSettings& settings, ObservedData& obs) {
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

// The whole run of the command line; it ends the process.
[[noreturn]] void run_command_line(int argc, char** argv) {
    AnyOption opt;
    const StartUp start = start_up(opt, argc, argv);
    if (start.usage_only) {
        opt.printUsage();
        std::cout.flush();
        std::exit(0);
    }
    if (!start.convert_refusal.empty()) fail_stdout(start.convert_refusal, 1);
    if (start.help) opt.printUsage();
    if (!start.refusal.empty()) fail(start.refusal);

    install_gsl_error_handler();
    ObservedData obs;
    bool ok = true;
    for (int k = 0; k < int(start.runs.size()); ++k) {
        try {
            ok = process_input_file(start.runs[k], k, start.settings, obs) && ok;
        } catch (const std::bad_alloc&) {
            fail_out_of_memory(start.runs[k].file_name.c_str());
        }
    }
    std::cout.flush();
    std::exit(ok ? 0 : 1);
}

}  // namespace

// An allocation that fails on the main thread outside the run of an input
// file (the command line, the settings, the output names, the observed-data
// table) ends the run as one inside it does.
int main(int argc, char** argv) {
    try {
        run_command_line(argc, argv);
    } catch (const std::bad_alloc&) {
        fail_out_of_memory(nullptr);
    }
}
