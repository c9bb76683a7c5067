/*
 * Builds each output file name of one input file by joining odir, file_prefix and a fixed suffix,
 * and gathers the names a run may write or remove. prefixed_output_names lists the check file,
 * both sample kinds, the posterior files and, with convert, the codominant file; run_output_names
 * adds the statistics file when stats_given.
 */
#include "output_names.h"

#include "observed.h"

std::string output_name(const OutputNames& names, const std::string& suffix) {
    return names.odir + names.file_prefix + suffix;
}

std::string sample_file_name(const OutputNames& names, const std::string& kind, int j) {
    return output_name(names, kind + std::to_string(j) + ".txt");
}

std::string check_file_name(const OutputNames& names) { return output_name(names, "_check-input.txt"); }

std::string regression_file_name(const OutputNames& names) { return output_name(names, "_regression.txt"); }

std::string no_regression_file_name(const OutputNames& names) { return output_name(names, "_no_regression.txt"); }

std::string codominant_file_name(const OutputNames& names) { return output_name(names, "_codominant.txt"); }

// A '.' from the second character on marks an extension of three letters:
// the last four characters are dropped. Then the directory part up to the
// last '/' goes, unless that '/' opens the name.
std::string derive_prefix(const std::string& file_name) {
    std::string name = file_name;
    // For "data/run.txt" the '.' at index 8 is found and the length 12 becomes 8, giving
    // "data/run"; the '/' at index 4 then leaves "run".
    if (name.size() > 1 && name.find('.', 1) != std::string::npos)
        name.erase(name.size() >= 4 ? name.size() - 4 : name.size());
    const std::string::size_type slash = name.rfind('/');
    // A name such as "/run" keeps its leading '/'.
    if (slash == std::string::npos || slash == 0) return name;
    return name.substr(slash + 1);
}

std::string statistics_file_name(const OutputNames& names, const RunSettings& settings) {
    return names.odir + settings.stats_prefix;
}

std::vector<std::string> prefixed_output_names(const OutputNames& names, const RunSettings& settings) {
    std::vector<std::string> outputs = {check_file_name(names)};
    // Both kinds are listed for j = 1 to MAX_POPS, so the list does not depend on the file's
    // number of populations.
    for (const char* kind : {FIS_SAMPLES, FST_SAMPLES})
        for (int j = 1; j <= MAX_POPS; ++j) outputs.push_back(sample_file_name(names, kind, j));
    outputs.push_back(regression_file_name(names));
    outputs.push_back(no_regression_file_name(names));
    if (settings.convert) outputs.push_back(codominant_file_name(names));
    return outputs;
}

std::vector<std::string> run_output_names(const OutputNames& names, const RunSettings& settings) {
    std::vector<std::string> outputs = prefixed_output_names(names, settings);
    if (settings.stats_given) outputs.push_back(statistics_file_name(names, settings));
    return outputs;
}
