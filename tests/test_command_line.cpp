// The engine's command line: option conversions, the settings copy, the
// start-up refusals, the start-up's outcomes, the replicate counts and the
// output prefix rule.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "counts.h"
#include "output_names.h"
#include "test_support.h"

namespace {

// The argument vector of the program name and `args`, which keeps the texts.
std::vector<char*> argv_of(std::vector<std::string>& args) {
    // The program name goes in first, so each text already sits at its final place in `args`
    // before any pointer into it is taken; `args` must outlive the returned vector, and its size
    // afterwards counts the program name.
    args.insert(args.begin(), "zorvirun");
    std::vector<char*> argv;
    // `&a[0]` gives a writable `char*` into each kept string. The pointers stay valid only while
    // `args` is not changed again.
    for (std::string& a : args) argv.push_back(&a[0]);
    // The null after the last argument follows the `argv[argc]` convention.
    argv.push_back(nullptr);
    return argv;
}

// Parses `args` (without the program name) with the engine's declarations.
RunSettings settings_from(std::vector<std::string> args) {
    std::vector<char*> argv = argv_of(args);
    AnyOption opt;
    declare_command_line(opt);
    // `args.size()` already counts the inserted program name, so it is the argument count without
    // the trailing null.
    opt.processCommandArgs(static_cast<int>(args.size()), argv.data());
    RunSettings settings;
    apply_options(opt, settings);
    return settings;
}

// The engine's start-up on `args` (without the program name).
StartUp start_up_on(std::vector<std::string> args) {
    std::vector<char*> argv = argv_of(args);
    AnyOption opt;
    // `start_up` gets an undeclared `AnyOption` together with the same argument count and vector.
    return start_up(opt, static_cast<int>(args.size()), argv.data());
}

}  // namespace

// Each text is read by both conversions, which take only a leading number. "0.9" gives 0 as an int
// but 0.9 as a real, and "1e-3" gives 1 as an int. Out-of-range ints are expected at the int
// limits, while the real keeps the full value.
TEST(CommandLineConversion, LeadingNumbersOnly) {
    struct Case {
        const char* text;
        int as_int;
        double as_real;
    } cases[] = {
        {"2x", 2, 2.0},     {"abc", 0, 0.0},   {"  -7", -7, -7.0}, {"+3", 3, 3.0},
        {"0.9", 0, 0.9},    {"1e-3", 1, 1e-3}, {"", 0, 0.0},       {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(option_int(c.text), c.as_int) << c.text;
        EXPECT_DOUBLE_EQ(option_real(c.text), c.as_real) << c.text;
    }
}

// With only an input file given, every field keeps its default.
TEST(CommandLineSettings, DefaultsAndCopies) {
    const RunSettings d = settings_from({"in.txt"});
    EXPECT_EQ(d.nb_class_fis, 15);
    EXPECT_EQ(d.nb_class_fst, 25);
    EXPECT_EQ(d.nb_final, 5000);
    EXPECT_EQ(d.ratio, 0.005);
    EXPECT_EQ(d.nb_procs, 1);
    EXPECT_EQ(d.hpdi_pc, 0.95f);
    EXPECT_EQ(d.bias_hidden, 1);
    EXPECT_EQ(d.bias_fixed, 0);
    EXPECT_FALSE(d.stats_given);
    EXPECT_FALSE(d.keep);
    EXPECT_FALSE(d.convert);

    // This mixes `-name value` with `--name=value`, values with trailing text ("2x" gives 2, "abc"
    // gives 0), an empty `-s` value, two flags and `-n` given twice.
    const RunSettings s = settings_from({"-nfis", "7", "--nfst=9", "-n", "300", "-ar", "0.05", "-nprocs", "2x",
                                         "-hpdi", "0.9", "-bh", "abc", "-bf", "3", "-s", "", "-keep", "-convert",
                                         "-n", "400", "in.txt"});
    EXPECT_EQ(s.nb_class_fis, 7);
    EXPECT_EQ(s.nb_class_fst, 9);
    EXPECT_EQ(s.nb_final, 400);  // the last of a repeated option counts
    EXPECT_EQ(s.ratio, 0.05);
    EXPECT_EQ(s.nb_procs, 2);
    EXPECT_EQ(s.hpdi_pc, 0.9f);
    EXPECT_EQ(s.bias_hidden, 0);
    EXPECT_EQ(s.bias_fixed, 3);
    EXPECT_TRUE(s.stats_given);  // an empty value counts as given
    EXPECT_EQ(s.stats_prefix, "");
    EXPECT_TRUE(s.keep);
    EXPECT_TRUE(s.convert);
}

// An empty reason means `check_settings` must return "". Otherwise its message must contain the
// reason as a substring. The expected pilot counts fit nb_final / 10 / ratio truncated: -n 30 with
// -ar 0.5 gives 3 / 0.5 = 6.
TEST(CommandLineSettings, RefusedSettings) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;  // empty: accepted
    } cases[] = {
        {{}, ""},
        {{"-nprocs", "0"}, "at least one worker thread"},
        {{"-nprocs", "abc"}, "at least one worker thread"},
        {{"-nfis", "-1"}, "cannot be negative"},
        {{"-nfst", "-2"}, "cannot be negative"},
        {{"-ar", "0"}, "strictly between 0 and 1"},
        {{"-ar", "1"}, "strictly between 0 and 1"},
        {{"-ar", "-0.5"}, "strictly between 0 and 1"},
        {{"-ar", "nan"}, "strictly between 0 and 1"},
        {{"-n", "25"}, "at least one more accepted value"},
        {{"-n", "26"}, ""},
        {{"-n", "26", "-nfst", "3", "-nfis", "26"}, "at least one more accepted value"},
        {{"-n", "30", "-ar", "0.5"}, ""},            // 6 pilot replicates, threshold index 3
        {{"-n", "30", "-ar", "0.9999"}, ""},         // 3 pilot replicates, index 2
        {{"-n", "26", "-nfst", "1", "-ar", "0.9"}, ""},
        {{"-n", "2", "-nfis", "0", "-nfst", "0", "-ar", "0.5"}, "pilot replicates"},  // 0.4 pilot replicates
        {{"-hpdi", "-0.1"}, "cannot be negative"},
        {{"-hpdi", "0"}, ""},
        {{"-n", "1", "-nfis", "0", "-nfst", "0", "-ar", "0.01"}, ""},
        {{"-n", "1", "-nfis", "0", "-nfst", "0", "-ar", "0.01", "-s", "st.txt"}, "at least 2 accepted values"},
        {{"-n", "2", "-nfis", "0", "-nfst", "0", "-ar", "0.01", "-s", "st.txt"}, ""},
    };
    // Each case gets "in.txt" appended, so for the empty case `args[0]` in the failure message is
    // the input name.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("in.txt");
        const std::string reason = check_settings(settings_from(args));
        if (std::string(c.reason).empty())
            EXPECT_EQ(reason, "") << args[0];
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << args[0] << " gave: " << reason;
    }
}

// The start-up's outcomes in main's order: the usage alone, the refusal of
// "convert" without "s", the refusal of a setting (after "help"), the input
// files with their output names.
TEST(CommandLineStartUp, OutcomesInOrder) {
    // Without any input file the start-up yields only the usage, even when other options are
    // given.
    const StartUp none = start_up_on({});
    EXPECT_TRUE(none.usage_only);
    const StartUp no_file = start_up_on({"-keep", "-n", "50"});
    EXPECT_TRUE(no_file.usage_only);

    // "-convert" without "-s" is refused first. The bad "-nprocs 0" is then not reported, and help
    // stays unset.
    const StartUp convert = start_up_on({"-convert", "-nprocs", "0", "in.txt"});
    EXPECT_FALSE(convert.usage_only);
    EXPECT_EQ(convert.convert_refusal,
              "Statistics calculation required to convert to codominant data (use -s option)");
    EXPECT_FALSE(convert.help);
    EXPECT_EQ(convert.refusal, "");

    // "-help" does not stop the setting check: both the help flag and the refusal are set, and no
    // runs are made.
    const StartUp refused = start_up_on({"-help", "-nprocs", "0", "in.txt"});
    EXPECT_EQ(refused.convert_refusal, "");
    EXPECT_TRUE(refused.help);
    EXPECT_EQ(refused.refusal, "-nprocs \"0\": at least one worker thread is needed");
    EXPECT_TRUE(refused.runs.empty());

    // "-s" after the input files still applies. The input file need not exist. Without "-o" each
    // run's prefix comes from its own file name, with the directory dropped.
    const StartUp derived = start_up_on({"-od", "out/", "-n", "50", "no/such/a.txt", "b.dat", "-s", "st.txt"});
    EXPECT_FALSE(derived.usage_only);
    EXPECT_FALSE(derived.help);
    EXPECT_EQ(derived.refusal, "");
    EXPECT_EQ(derived.settings.nb_final, 50);
    EXPECT_EQ(derived.settings.stats_prefix, "st.txt");
    ASSERT_EQ(derived.runs.size(), 2u);
    EXPECT_EQ(derived.runs[0].file_name, "no/such/a.txt");
    EXPECT_EQ(derived.runs[0].file_prefix, "a");
    EXPECT_EQ(derived.runs[0].odir, "out/");
    EXPECT_EQ(derived.runs[1].file_name, "b.dat");
    EXPECT_EQ(derived.runs[1].file_prefix, "b");

    // A given "-o" prefix is shared by every input file, and odir stays empty when "-od" is
    // absent.
    const StartUp given = start_up_on({"-o", "p", "a.txt", "b.txt"});
    ASSERT_EQ(given.runs.size(), 2u);
    EXPECT_EQ(given.runs[0].file_prefix, "p");
    EXPECT_EQ(given.runs[1].file_prefix, "p");
    EXPECT_EQ(given.runs[1].odir, "");
}

// The start-up checks the input files too: one that an output would replace.
TEST(CommandLineStartUp, InputThatAnOutputWouldReplaceIsRefused) {
    const test_support::TempDir tmp("zorvi_start_up");
    const std::string dir = tmp.prefix();
    // The input is written at odir + "x" + "_regression.txt", the very name an output of prefix
    // "x" would take.
    std::ofstream(dir + "x_regression.txt") << "[loci]=1\n";
    const StartUp start = start_up_on({"-od", dir, "-o", "x", dir + "x_regression.txt"});
    EXPECT_EQ(start.refusal, "Input file \"" + dir + "x_regression.txt\" would be replaced by the output file \"" +
                                 dir + "x_regression.txt\"");
    // The refused start-up still lists the one run.
    EXPECT_EQ(start.runs.size(), 1u);
}

// A refusal quotes the value as it was typed, also where the conversion read
// another number from it (or none); an option not given is named with its
// default. Which values are accepted does not depend on the text.
TEST(CommandLineSettings, RefusalsQuoteTheValueAsTyped) {
    // An untyped option is quoted as its default without quotes ("-n 5000"). For "-ar" given
    // twice, the last text is the one quoted. With -ar 1e-9, 5000 / 10 / 1e-9 gives 499999999999
    // pilot replicates, which is past the int limit.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-nprocs", "abc"}, "-nprocs \"abc\": at least one worker thread is needed"},
        {{"-nprocs", " -2x"}, "-nprocs \" -2x\": at least one worker thread is needed"},
        {{"-nfis", "-1e3"}, "-nfis \"-1e3\": the number of statistics cannot be negative"},
        {{"-nfst", "-7 "}, "-nfst \"-7 \": the number of statistics cannot be negative"},
        {{"-ar", "0.5.5", "-ar", "2"}, "-ar \"2\": the acceptance ratio must lie strictly between 0 and 1"},
        {{"-nfis", "6000"}, "-n 5000: at least one more accepted value than statistics of each kind is needed"},
        {{"-n", "12x"}, "-n \"12x\": at least one more accepted value than statistics of each kind is needed"},
        {{"-ar", "1e-9"}, "-n 5000 with -ar \"1e-9\" gives 499999999999 pilot replicates (from 1 to 2147483647 can be "
                          "run)"},
        {{"-hpdi", "-.5"}, "-hpdi \"-.5\": the HPD probability mass cannot be negative"},
        {{"-hpdi", "NaN"}, "-hpdi \"NaN\": the HPD probability mass is not a number"},
        {{"-n", "1.9", "-nfis", "0", "-nfst", "0", "-ar", "0.01", "-s", "st.txt"},
         "-n \"1.9\" with -s: the variance of a posterior sample needs at least 2 accepted values"},
    };
    // Each case is checked on the whole refusal text, not a substring.
    for (const auto& [args, reason] : cases) {
        std::vector<std::string> with_input = args;
        with_input.push_back("in.txt");
        EXPECT_EQ(check_settings(settings_from(with_input)), reason) << args[0] << " " << args[1];
    }
    // The texts are kept as typed; the settings are their leading numbers.
    const RunSettings s = settings_from({"-nfis", "7x", "-nprocs", "2 workers", "-ar", "0.1e", "in.txt"});
    EXPECT_EQ(s.nb_class_fis, 7);
    EXPECT_EQ(s.nb_procs, 2);
    EXPECT_EQ(s.ratio, 0.1);
    EXPECT_EQ(check_settings(s), "");
    EXPECT_EQ(s.typed.at("nfis"), "7x");
    EXPECT_EQ(s.typed.at("nprocs"), "2 workers");
    EXPECT_EQ(s.typed.count("n"), 0u);
}

// The exact quotient 500 / 0.005 is 100000, yet 99999 is expected, so the computed value lands
// just below the integer before truncation. 500 / 0.125 is exact and stays 4000. The threshold
// index 99999 × 0.005 = 499.995 truncates to 499.
TEST(CommandLineCounts, ExtendedPrecisionTruncation) {
    EXPECT_EQ(pilot_replicates(5000, 0.005), 99999);
    EXPECT_EQ(pilot_replicates(5000, 0.01), 49999);
    EXPECT_EQ(pilot_replicates(5000, 0.1), 4999);
    EXPECT_EQ(pilot_replicates(5000, 0.125), 4000);
    EXPECT_EQ(threshold_index(99999, 0.005), 499);
    EXPECT_EQ(main_run_minimum(5000, 0.005), 999999);
    EXPECT_EQ(main_run_minimum(5000, 0.125), 40000);
}

// In the cases, a name with a '.' and at least four characters loses its last four: "alleles.c"
// becomes "allel" and "../alleles" becomes "all". A leading '/' stays ("/x.txt" gives "/x"), and
// backslashes are kept as ordinary characters.
TEST(CommandLinePrefix, DerivedFromTheInputName) {
    const std::pair<const char*, const char*> cases[] = {
        {"data/alleles.txt", "alleles"}, {"D:/data/alleles.txt", "alleles"},
        {"./alleles.txt", "alleles"},    {"alleles", "alleles"},
        {"alleles.c", "allel"},          {"alleles.dat2", "alleles."},
        {"a.b", "a.b"},                  {"a.bc", ""},
        {"/x.txt", "/x"},                {"/alleles", "/alleles"},
        {".hidden", ".hidden"},          {"../alleles", "all"},
        {"dir.d/file", ""},              {"D:\\data\\alleles.txt", "D:\\data\\alleles"},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_prefix(c.first), c.second) << c.first;
}

// Names are odir, prefix, suffix, number and ".txt" joined with no separators.
TEST(CommandLineNames, PlainConcatenation) {
    const OutputNames names{"out", "alleles", "alleles.txt"};
    EXPECT_EQ(sample_file_name(names, "_Fis", 1), "outalleles_Fis1.txt");
    EXPECT_EQ(sample_file_name(names, "_Fst", 12), "outalleles_Fst12.txt");
    // With an empty odir and prefix, only the suffix remains.
    EXPECT_EQ(output_name(OutputNames{"", "", "dir.d/file"}, "_Fis3.txt"), "_Fis3.txt");
}
