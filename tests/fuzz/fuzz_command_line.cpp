// Fuzz target: an argument vector through the engine's command-line
// declarations, the parse, the start-up queries, the settings copy and the
// settings checks. The input is split at zero bytes into the arguments after
// the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anyoption.h"
#include "command_line.h"
#include "output_names.h"
#include "settings.h"

namespace {

constexpr std::size_t MAX_ARGUMENTS = 64;

std::vector<std::string> split_arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"zorvirun"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < MAX_ARGUMENTS; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (words.size() < MAX_ARGUMENTS && !word.empty()) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = split_arguments(data, size);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    AnyOption opt;
    declare_command_line(opt);
    opt.processCommandArgs(static_cast<int>(words.size()), argv.data());

    // The start-up path of the engine, without the printing and the exits.
    if (!opt.hasOptions() || opt.getArgc() == 0) return 0;
    if (opt.getValue("s") == nullptr && opt.getFlag("convert")) return 0;
    (void)opt.getFlag("help");
    RunSettings settings;
    apply_options(opt, settings);
    if (!check_settings(settings).empty()) return 0;

    // The per-file names.
    for (int k = 0; k < opt.getArgc(); ++k) {
        const std::string file_name = opt.getArgv(k);
        const char* prefix = opt.getValue("o");
        const std::string file_prefix = prefix ? std::string(prefix) : derive_prefix(file_name);
        const char* odir = opt.getValue("od");
        (void)file_prefix;
        (void)odir;
    }
    return 0;
}
