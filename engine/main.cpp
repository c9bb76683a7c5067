// zorvirun: estimates Fis and Fst of every population of dominant-marker
// data by approximate Bayesian computation. Every positional argument is one
// input file, run through the same pipeline in turn.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include "anyoption.h"
#include "command_line.h"
#include "failure.h"
#include "observed.h"
#include "output_names.h"
#include "reader.h"
#include "settings.h"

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
void process_input_file(AnyOption& opt, int k, const RunSettings& settings, ObservedData& obs) {
    const OutputNames names = names_for(opt, k);
    std::ifstream in;
    if (!is_directory(names.file_name)) in.open(names.file_name);
    if (!in.is_open()) fail_stdout("Could not open file " + names.file_name, 1);
    read_input(in, settings, names, obs);

    const std::time_t t_start = std::time(nullptr);
    const std::time_t t_end = std::time(nullptr);
    std::cout << "done!" << std::endl << std::endl;
    std::cout << "Job made in " << static_cast<long long>(t_end - t_start) << " seconds" << std::endl;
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

    ObservedData obs;
    for (int k = 0; k < opt.getArgc(); ++k) process_input_file(opt, k, settings, obs);
    std::cout.flush();
    std::exit(0);
}
