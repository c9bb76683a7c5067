/*
 * Turns the engine's arguments into run settings and a list of input files with their output
 * names, or into the first reason to stop. start_up drives the whole sequence, and options are
 * declared on the parser before it parses. Numeric values are copied over the defaults while their
 * typed text is stored in settings.typed. check_settings reads that text back through shown, so
 * each refusal quotes exactly what was typed. Input and output files are checked only after every
 * setting passes.
 */
#include "command_line.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "counts.h"
#include "input_guard.h"

namespace {

const char* const usage_lines[] = {
    "",
    "Usage: ",
    "",
    " -help        Prints this help ",
    " -nfis 15     Number of stats for Fis, default is 15 ",
    " -nfst 25     Number of stats for Fst, default is 25 ",
    " -n 5000      Number of output data sets, default is 5000 ",
    " -ar 0.005    Acceptance ratio in ABC algorithm, default is 0.005 ",
    " -nprocs 2    Number of processors used, default is 1 ",
    " -o alleles   Output file prefix, default is input file without the extention ",
    " -od .        Output directory, default is the same as program file  ",
    " -s stats.txt Statistics file, no statistics output by default",
    " -hpdi 0.95   HDPI percentage if -s is defined, 0.95 by default ",
    " -keep        Keep output files with simulated summary statistics ",
    " -convert     Convert data as codominant markers based on Fis estimates ",
    " -bh          Minimum total nb of indivs with a band, default is 1 for AFLP ",
    " -bf          Minimum total nb of indivs without a band, default is 0 for AFLP ",
    " alleles.txt  Name of the input file ",
    "",
};

const char* const flag_names[] = {"help", "keep", "convert"};
// Options that take a value, as opposed to the flags above. declare_command_line registers each
// name in this order.
const char* const option_names[] = {"nfis", "nfst", "n", "ar", "o", "od", "s", "hpdi", "bh", "bf", "nprocs"};

// Formats with the stream's default six significant digits, so a default ratio of 0.005 is shown
// as "0.005".
std::string text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The value of a numeric option, kept as typed in `settings`; null when the
// option was not given.
const char* typed_value(AnyOption& opt, const char* name, RunSettings& settings) {
    // Only options actually given land in settings.typed, which is how shown tells typed text from
    // a default.
    const char* value = opt.getValue(name);
    if (value != nullptr) settings.typed[name] = value;
    return value;
}

void copy_int(AnyOption& opt, const char* name, int& setting, RunSettings& settings) {
    if (const char* value = typed_value(opt, name, settings)) setting = option_int(value);
}

// How a refusal names an option's value: as typed, between quotation marks;
// the setting's value when the option was not given (its default).
std::string shown(const RunSettings& s, const char* name, const std::string& setting) {
    // A given -nprocs "abc" parses to 0 and is quoted back as -nprocs "abc". An option not given
    // is shown unquoted, with the setting's own value.
    const auto typed = s.typed.find(name);
    if (typed == s.typed.end()) return std::string("-") + name + " " + setting;
    return std::string("-") + name + " \"" + typed->second + "\"";
}

// The names of input file k and of its outputs: "od" as given, the prefix
// from "o" or else from the input's name.
OutputNames names_for(AnyOption& opt, int k) {
    OutputNames names;
    names.file_name = opt.getArgv(k);
    if (const char* odir = opt.getValue("od")) names.odir = odir;
    // When -o is given, the same prefix is used for every input file k.
    if (const char* prefix = opt.getValue("o"))
        names.file_prefix = prefix;
    else
        names.file_prefix = derive_prefix(names.file_name);
    return names;
}

}  // namespace

void declare_command_line(AnyOption& opt) {
    opt.noPOSIX();
    for (const char* line : usage_lines) opt.addUsage(line);
    for (const char* name : flag_names) opt.setFlag(name);
    for (const char* name : option_names) opt.setOption(name);
}

// Like atoi, but a number beyond the range of int is clamped instead of
// being undefined.
int option_int(const char* text) {
    // strtol skips leading blanks and stops at the first non-digit, so "12abc" gives 12 and "abc"
    // gives 0. With a 64-bit long, "3000000000" exceeds INT_MAX and becomes INT_MAX.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A text with no number gives 0.0, which check_settings refuses for -ar.
double option_real(const char* text) { return std::strtod(text, nullptr); }

void apply_options(AnyOption& opt, RunSettings& settings) {
    copy_int(opt, "nfis", settings.nb_class_fis, settings);
    copy_int(opt, "nfst", settings.nb_class_fst, settings);
    copy_int(opt, "n", settings.nb_final, settings);
    copy_int(opt, "nprocs", settings.nb_procs, settings);
    if (const char* value = typed_value(opt, "ar", settings)) settings.ratio = option_real(value);
    // The statistics prefix is a name, not a number, so it is not recorded in settings.typed.
    if (const char* value = opt.getValue("s")) {
        settings.stats_given = true;
        settings.stats_prefix = value;
    }
    if (const char* value = typed_value(opt, "hpdi", settings))
        settings.hpdi_pc = static_cast<float>(option_real(value));
    copy_int(opt, "bh", settings.bias_hidden, settings);
    copy_int(opt, "bf", settings.bias_fixed, settings);
    // Flags are assigned whether given or not, so an absent flag sets false.
    settings.keep = opt.getFlag("keep");
    settings.convert = opt.getFlag("convert");
}

std::string check_settings(const RunSettings& s) {
    // All texts are built first, so every refusal below can quote its option.
    const std::string nprocs = shown(s, "nprocs", std::to_string(s.nb_procs));
    const std::string nfis = shown(s, "nfis", std::to_string(s.nb_class_fis));
    const std::string nfst = shown(s, "nfst", std::to_string(s.nb_class_fst));
    const std::string n = shown(s, "n", std::to_string(s.nb_final));
    const std::string ar = shown(s, "ar", text(s.ratio));
    const std::string hpdi = shown(s, "hpdi", text(s.hpdi_pc));
    if (s.nb_procs < 1) return nprocs + ": at least one worker thread is needed";
    if (s.nb_class_fis < 0) return nfis + ": the number of statistics cannot be negative";
    if (s.nb_class_fst < 0) return nfst + ": the number of statistics cannot be negative";
    // Written as a negated range so that a NaN ratio (strtod accepts "nan") is refused as well.
    if (!(s.ratio > 0.0 && s.ratio < 1.0)) return ar + ": the acceptance ratio must lie strictly between 0 and 1";
    // In 64 bits: a count of statistics may be the largest int.
    const long long most_stats = std::max<long long>(s.nb_class_fis, s.nb_class_fst);
    if (s.nb_final < most_stats + 1)
        return n + ": at least one more accepted value than statistics of each kind is needed";
    // For example, 5000 with 0.005 gives 99,999.
    const long long nb_pilot = pilot_replicates(s.nb_final, s.ratio);
    // A clamped count is not the figure the settings give.
    const std::string pilot_figure =
        nb_pilot >= COUNT_CLAMP ? "more than " + std::to_string(COUNT_CLAMP) : std::to_string(nb_pilot);
    // A pilot count that truncates to 0 is refused: -n 1 with -ar 0.5 gives 1/5, which is 0.
    if (nb_pilot < 1 || nb_pilot > INT_MAX)
        return n + " with " + ar + " gives " + pilot_figure + " pilot replicates (from 1 to " +
               std::to_string(INT_MAX) + " can be run)";
    // 99,999 pilot replicates at 0.005 give about 499.995, truncated to index 499. The index must
    // name one of the sorted pilot distances.
    const long long index = threshold_index(nb_pilot, s.ratio);
    if (index < 0 || index >= nb_pilot) return ar + ": the acceptance threshold falls outside the pilot run";
    // Tested before the sign so that NaN gets its own message. The next test, !(>= 0), would also
    // catch it.
    if (std::isnan(s.hpdi_pc)) return hpdi + ": the HPD probability mass is not a number";
    if (!(s.hpdi_pc >= 0.0f)) return hpdi + ": the HPD probability mass cannot be negative";
    // The statistics file's variance is the sample variance, which one
    // accepted value leaves undefined (0 / 0).
    if (s.stats_given && s.nb_final < 2)
        return n + " with -s: the variance of a posterior sample needs at least 2 accepted values";
    return "";
}

StartUp start_up(AnyOption& opt, int argc, char** argv) {
    declare_command_line(opt);
    opt.processCommandArgs(argc, argv);
    StartUp start;
    if (!opt.hasOptions() || opt.getArgc() == 0) {
        start.usage_only = true;
        return start;
    }
    // Refused before any setting is copied or checked, so this message comes first even when
    // numeric options are also bad.
    if (opt.getValue("s") == nullptr && opt.getFlag("convert")) {
        start.convert_refusal = "Statistics calculation required to convert to codominant data (use -s option)";
        return start;
    }
    // Help is only recorded here; main prints the usage and the run continues.
    start.help = opt.getFlag("help");
    apply_options(opt, start.settings);
    start.refusal = check_settings(start.settings);
    // No file is inspected once a setting is refused.
    if (!start.refusal.empty()) return start;
    for (int k = 0; k < opt.getArgc(); ++k) start.runs.push_back(names_for(opt, k));
    start.refusal = check_inputs_spared(start.runs, start.settings);
    // Outputs are compared with each other only when no input is overwritten. Whichever refusal
    // comes first is the one kept.
    if (start.refusal.empty()) start.refusal = check_outputs_distinct(start.runs, start.settings);
    return start;
}
