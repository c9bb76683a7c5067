/*
 * Builds the engine's parameter string from the form's texts by plain concatenation in a fixed
 * order, turning backslashes into forward slashes only in the output directory and input file
 * paths.
 */
#include "engine_command.h"

#include <algorithm>
#include <sstream>

std::string SlashesForBackslashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string BuildEngineParameters(const EngineSettings& settings)
{
    std::ostringstream parameters;
    parameters << " -nfis " << settings.stats_fis;
    parameters << " -nfst " << settings.stats_fst;
    parameters << " -n " << settings.nr_out;
    parameters << " -ar " << settings.acc_rate;
    parameters << " -nprocs " << settings.nb_procs;
    parameters << " -hpdi " << settings.hpdi;
    parameters << " -bh " << settings.bh;
    parameters << " -bf " << settings.bf;
    // The flags carry spaces on both sides and each option begins with its own space, so the
    // string may hold doubled spaces.
    if (settings.keep_abc) parameters << " -keep ";
    if (settings.convert) parameters << " -convert ";
    parameters << " -od \"" << SlashesForBackslashes(settings.outdir) << "\" ";
    parameters << " \"" << SlashesForBackslashes(settings.genotypes) << "\" ";
    parameters << " -o \"" << settings.out_file << "\" ";
    parameters << " -s \"" << settings.stats << "\" ";
    return parameters.str();
}
