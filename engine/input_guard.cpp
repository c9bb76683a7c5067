#include "input_guard.h"

#include <sys/stat.h>

#include "output_names.h"

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    std::string name;
};

// The identities of the inputs that exist and are not directories (a
// directory is refused as an input anyway, and no output replaces one).
std::vector<Identity> input_identities(const std::vector<OutputNames>& runs) {
    std::vector<Identity> inputs;
    for (const OutputNames& run : runs) {
        struct stat info {};
        if (stat(run.file_name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            inputs.push_back({info.st_dev, info.st_ino, run.file_name});
    }
    return inputs;
}

}  // namespace

std::string check_inputs_spared(const std::vector<OutputNames>& runs, const RunSettings& settings) {
    const std::vector<Identity> inputs = input_identities(runs);
    if (inputs.empty()) return "";
    for (const OutputNames& run : runs) {
        for (const std::string& output : run_output_names(run, settings)) {
            struct stat info {};
            if (stat(output.c_str(), &info) != 0) continue;
            for (const Identity& input : inputs)
                if (input.device == info.st_dev && input.inode == info.st_ino)
                    return "Input file \"" + input.name + "\" would be replaced by the output file \"" + output + "\"";
        }
    }
    return "";
}
