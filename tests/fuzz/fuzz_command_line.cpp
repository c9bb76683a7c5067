// Fuzz target: an argument vector through the engine's start-up (the
// command-line declarations, the parse, the settings copy and checks, the
// output names and the check that no output replaces an input), the same
// function main calls, and then, with settings that pass it, one replicate
// simulated on a tiny fixed input, so that the arithmetic the settings reach
// in the simulation is fuzzed too. The input is split at zero bytes into the
// arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "anyoption.h"
#include "command_line.h"
#include "mtrand.h"
#include "observed.h"
#include "reader.h"
#include "replicate.h"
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

// Two populations, three loci, six individuals scored per locus: small
// enough that every setting the reader accepts for it keeps a drawn locus
// often, so that one replicate stays a bounded piece of work.
const char* const tiny_input =
    "[loci]=3\n[populations]=2\n[pop]=1\n1 3 1\n2 3 3\n3 3 0\n[pop]=2\n1 3 2\n2 3 2\n3 3 1\n";

// The reader's checks of the tiny input under `settings`, as the engine runs
// them, then one replicate with a fixed seed.
void simulate_one_replicate(const RunSettings& settings) {
    static ObservedData obs;
    obs.I = 0;
    obs.J = 0;
    std::istringstream in(tiny_input);
    std::ostringstream check;
    const ParseResult parsed = parse_input(in, obs, check);
    if (first_refusal(obs, parsed, settings)) return;
    compute_observed_stats(obs, settings);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(5489U);
    simulate_replicate(rng, sim, obs, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = split_arguments(data, size);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    AnyOption opt;
    const StartUp start = start_up(opt, static_cast<int>(words.size()), argv.data());
    if (start.usage_only || !start.convert_refusal.empty() || !start.refusal.empty()) return 0;
    simulate_one_replicate(start.settings);
    return 0;
}
