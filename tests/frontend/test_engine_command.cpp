// The engine command line of the Start button, checked as the engine
// receives it: built, then split by the same rules the launch uses.
#include "engine_command.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The form's defaults with a detected count of 8 and the program in D:\tools.
EngineSettings Defaults()
{
    EngineSettings s;
    s.stats_fis = "15";
    s.stats_fst = "25";
    s.nr_out = "5000";
    s.acc_rate = "0.005";
    s.nb_procs = "8";
    s.hpdi = "0.95";
    s.bh = "1";
    s.bf = "0";
    // Given with backslashes, the directory arrives as "D:/tools/", so the build turns its
    // backslashes into slashes.
    s.outdir = "D:\\tools\\";
    s.genotypes = "alleles.txt";
    s.out_file = "output";
    s.stats = "stats.txt";
    return s;
}

// Builds the parameter string and splits it as the launch does, keeping each argument's text, so
// the tests compare what the engine receives rather than the exact spacing.
Args Received(const EngineSettings& settings)
{
    Args args;
    for (const SplitArgument& a : SplitArguments(BuildEngineParameters(settings))) args.push_back(a.text);
    return args;
}

// The sixteen arguments of the numeric fields under Defaults(); each test appends only what
// follows the "-bf" value.
const Args kHead = {"-nfis", "15", "-nfst", "25", "-n", "5000", "-ar", "0.005",
                    "-nprocs", "8", "-hpdi", "0.95", "-bh", "1", "-bf", "0"};

// head is taken by value, so the caller's vector stays as it was; the result is head followed by
// tail.
Args Join(Args head, const Args& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TEST(EngineCommand, DefaultsGiveTheExactString)
{
    // The string holds doubled blanks and a trailing blank around the file names; the split drops
    // them, so they reach the engine as no argument.
    EXPECT_EQ(BuildEngineParameters(Defaults()),
              " -nfis 15 -nfst 25 -n 5000 -ar 0.005 -nprocs 8 -hpdi 0.95 -bh 1 -bf 0"
              " -od \"D:/tools/\"  \"alleles.txt\"  -o \"output\"  -s \"stats.txt\" ");
}

TEST(EngineCommand, ExampleWithBothBoxesGives25ArgumentsAndWithoutThem23)
{
    EngineSettings both = Defaults();
    both.keep_abc = true;
    both.convert = true;
    const Args tail = {"-od", "D:/tools/", "alleles.txt", "-o", "output", "-s", "stats.txt"};
    const Args withBoxes = Received(both);
    // 16 head arguments, plus "-keep" and "-convert", plus the 7 of the tail, give 25; without the
    // boxes, 23.
    EXPECT_EQ(withBoxes.size(), 25u);
    EXPECT_EQ(withBoxes, Join(Join(kHead, {"-keep", "-convert"}), tail));
    const Args without = Received(Defaults());
    EXPECT_EQ(without.size(), 23u);
    EXPECT_EQ(without, Join(kHead, tail));
    EXPECT_NE(BuildEngineParameters(both).find(" -bf 0 -keep  -convert  -od "), std::string::npos);
}

// One named change to the defaults and the arguments it must yield after the fixed head.
struct EdgeCase {
    const char* what;
    std::function<void(EngineSettings&)> change;
    Args expectedTail;   // the arguments after the "-bf" value
};

TEST(EngineCommand, EdgeCasesArriveAsTheSplittingRulesSay)
{
    // In the "run\\" case, the backslash escapes the closing quotation mark, so the argument stays
    // open through `  -s `. The quotes around stats.txt then close and reopen it, giving `run"  -s
    // stats.txt `. "a\"b" splits the same way.
    const std::vector<EdgeCase> cases = {
        {"only convert", [](EngineSettings& s) { s.convert = true; },
         {"-convert", "-od", "D:/tools/", "alleles.txt", "-o", "output", "-s", "stats.txt"}},
        {"only keep", [](EngineSettings& s) { s.keep_abc = true; },
         {"-keep", "-od", "D:/tools/", "alleles.txt", "-o", "output", "-s", "stats.txt"}},
        {"typed directory without separator", [](EngineSettings& s) { s.outdir = "results"; },
         {"-od", "results", "alleles.txt", "-o", "output", "-s", "stats.txt"}},
        {"backslashes only replaced in directory and input",
         [](EngineSettings& s) {
             // Only the genotypes name has its backslashes replaced; the prefix and the statistics
             // name keep theirs.
             s.genotypes = "C:\\data\\a b.txt";
             s.out_file = "run\\x";
             s.stats = "st\\y.txt";
         },
         {"-od", "D:/tools/", "C:/data/a b.txt", "-o", "run\\x", "-s", "st\\y.txt"}},
        {"prefix ending in a backslash swallows what follows", [](EngineSettings& s) { s.out_file = "run\\"; },
         {"-od", "D:/tools/", "alleles.txt", "-o", "run\"  -s stats.txt "}},
        {"empty directory, prefix and statistics name are empty arguments",
         [](EngineSettings& s) { s.outdir = s.out_file = s.stats = ""; },
         {"-od", "", "alleles.txt", "-o", "", "-s", ""}},
        {"quotation mark in the prefix changes the split", [](EngineSettings& s) { s.out_file = "a\"b"; },
         {"-od", "D:/tools/", "alleles.txt", "-o", "ab  -s stats.txt "}},
    };
    for (const EdgeCase& c : cases) {
        // Each case starts from fresh defaults, so no change carries into the next case.
        EngineSettings settings = Defaults();
        c.change(settings);
        EXPECT_EQ(Received(settings), Join(kHead, c.expectedTail)) << c.what;
    }
}

TEST(EngineCommand, EmptyNumericFieldLeavesItsOptionBeforeTheNext)
{
    EngineSettings settings = Defaults();
    settings.nr_out = "";
    const Args args = Received(settings);
    // Guards the indexing below. With nr_out empty, "-n" is followed directly by "-ar" at index 5.
    ASSERT_GE(args.size(), 7u);
    EXPECT_EQ((Args{args[4], args[5], args[6]}), (Args{"-n", "-ar", "0.005"}));
    // The value is inserted untrimmed and unchecked: the format's blank plus the value's own
    // leading blank give "-n  12 x".
    settings.nr_out = " 12 x";   // leftovers pass untouched
    EXPECT_NE(BuildEngineParameters(settings).find(" -n  12 x -ar "), std::string::npos);
}
