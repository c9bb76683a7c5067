// The built zorvirun program, driven through its command line in a fresh
// temporary directory per case: usage, refusals, exit statuses and the
// files each run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "program_run.h"
#include "sanitizer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace program_run;
using test_support::read_file;

namespace {

const char* const example_input =
    "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n3 19 0\n[pop]=2\n1 18 9\n2 20 20\n3 20 1\n";

// Small settings that keep a whole run short.
const std::string quick = "-n 30 -ar 0.5 -nfis 3 -nfst 3 ";

// Each test gets its own temporary directory that already holds alleles.txt. tmp is declared
// before dir because members are initialised in declaration order, and dir is read from tmp.
class DriverTest : public testing::Test {
protected:
    // Every case starts with this file, so each listing from files() includes it, even after a run
    // that creates nothing.
    void SetUp() override { write("alleles.txt", example_input); }

    // The file is created or truncated, and a failed write is not checked.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Runs zorvirun with `args` (blank-separated words) in the temporary directory.
    Outcome run(const std::string& args) {
        // A timeout or signal is reported through EXPECT rather than ASSERT, so the caller still
        // checks status and output. Streaming args names the failing command line.
        Outcome r = run_program(dir, words(args));
        EXPECT_FALSE(r.timed_out) << args;
        EXPECT_EQ(r.signal, 0) << args;
        return r;
    }

    // Only the top level of the directory is listed, so files inside res/ do not appear. Sorting
    // makes the comparisons independent of directory iteration order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const test_support::TempDir tmp{"zorvirun-driver"};
    const fs::path dir = tmp.path();
};

// The help output must match byte for byte, trailing blanks included, so any change to the
// program's help text must be made here too.
const std::string usage_text =
    "\n"
    "\n"
    "Usage: \n"
    "\n"
    " -help        Prints this help \n"
    " -nfis 15     Number of stats for Fis, default is 15 \n"
    " -nfst 25     Number of stats for Fst, default is 25 \n"
    " -n 5000      Number of output data sets, default is 5000 \n"
    " -ar 0.005    Acceptance ratio in ABC algorithm, default is 0.005 \n"
    " -nprocs 2    Number of processors used, default is 1 \n"
    " -o alleles   Output file prefix, default is input file without the extention \n"
    " -od .        Output directory, default is the same as program file  \n"
    " -s stats.txt Statistics file, no statistics output by default\n"
    " -hpdi 0.95   HDPI percentage if -s is defined, 0.95 by default \n"
    " -keep        Keep output files with simulated summary statistics \n"
    " -convert     Convert data as codominant markers based on Fis estimates \n"
    " -bh          Minimum total nb of indivs with a band, default is 1 for AFLP \n"
    " -bf          Minimum total nb of indivs without a band, default is 0 for AFLP \n"
    " alleles.txt  Name of the input file \n"
    "\n"
    "\n";

// This is anchored at the end of stdout: a run must finish with "done!", a blank line and the job
// time. The optional minus sign also admits a negative number of seconds.
const std::regex job_end("done!\n\nJob made in -?[0-9]+ seconds\n$");

}  // namespace

// With no input file named, every one of these argument sets prints the usage and exits with 0,
// even an unknown option or real settings. No file is written.
TEST_F(DriverTest, UsageWithoutInputFile) {
    for (const char* args : {"", "-help", "-nfis 3 -keep", "-unknown"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, usage_text) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"alleles.txt"});
}

// The missing -s is refused with status 1 even when -help is present. The refusal comes before any
// check-input file is written.
TEST_F(DriverTest, ConvertNeedsStatistics) {
    for (const char* args : {"-convert alleles.txt", "-convert -help alleles.txt"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "Statistics calculation required to convert to codominant data (use -s option)\n") << args;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"alleles.txt"});
}

// This runs every step, statistics and conversion included, on the quick settings. The check-input
// file takes its name from the input file without its extension.
TEST_F(DriverTest, RunEndsWithTheJobTime) {
    const Outcome r = run(quick + "-s stats.txt -convert alleles.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, job_end)) << r.out;
    EXPECT_TRUE(fs::exists(dir / "alleles_check-input.txt"));
}

TEST_F(DriverTest, HelpWithInputPrintsUsageThenRuns) {
    const Outcome r = run(quick + "-help alleles.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // The usage must be a prefix of stdout, and the normal run's output follows it.
    EXPECT_EQ(r.out.compare(0, usage_text.size(), usage_text), 0);
    EXPECT_TRUE(std::regex_search(r.out, job_end)) << r.out;
}

TEST_F(DriverTest, MissingInputFile) {
    // Input files are handled in order. alleles.txt completes, with its job-time line, before
    // missing.txt fails, so only the first check-input file exists.
    const Outcome r = run(quick + "alleles.txt missing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("seconds\nCould not open file missing.txt\n$"))) << r.out;
    EXPECT_TRUE(fs::exists(dir / "alleles_check-input.txt"));
    EXPECT_FALSE(fs::exists(dir / "missing_check-input.txt"));

    fs::create_directory(dir / "adir");
    const Outcome d = run(quick + "adir");
    EXPECT_EQ(d.status, 1);
    // Stdout is exactly the message, which shows that nothing else was printed before the failure.
    EXPECT_EQ(d.out, "Could not open file adir\n");
}

TEST_F(DriverTest, OutputDirectoryAndPrefixAreJoinedPlainly) {
    fs::create_directory(dir / "res");
    // Here -od is a plain string prefix: "out" has no slash, so the file becomes
    // outalleles_check-input.txt in the working directory. The res directory is not used until the
    // second run.
    EXPECT_EQ(run(quick + "-od out alleles.txt").status, 0);
    EXPECT_TRUE(fs::exists(dir / "outalleles_check-input.txt"));
    EXPECT_EQ(run(quick + "-od res/ -o run1 alleles.txt").status, 0);
    EXPECT_TRUE(fs::exists(dir / "res" / "run1_check-input.txt"));
}

TEST_F(DriverTest, EachInputFileIsReadAfresh) {
    // This file has one locus against the three of alleles.txt. The checks below show that no
    // locus from the earlier file carries over into its report.
    write("second.dat", "[loci]=1\n[populations]=2\n[pop]=1\n1 12 4\n[pop]=2\n1 10 2\n");
    const Outcome r = run(quick + "alleles.txt second.dat");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string second = read_file(dir / "second_check-input.txt");
    EXPECT_NE(second.find("There are 1 loci.\n"), std::string::npos);
    EXPECT_NE(second.find("Pop. 2 locus 1 :  10 2\n\n"), std::string::npos);
    EXPECT_EQ(second.find("locus 2"), std::string::npos);
    EXPECT_NE(read_file(dir / "alleles_check-input.txt").find("There are 3 loci."), std::string::npos);
}

// Each case must give status 1, exactly the expected stderr, and only its listed extra files.
// Setting refusals leave no file, while input refusals come after the check-input file is written.
TEST_F(DriverTest, RefusalsEndWithStatusOneBeforeAnyOutput) {
    write("mismatch.txt", "[loci]=2\n[populations]=2\n[pop]=2\n2 20 5\n");
    write("bad.txt", "[loci]=1\n[populations]=1\n[pop]=1\n1 5 9\n");
    struct Case {
        std::string args;
        std::string err;
        std::vector<std::string> files_after;
    } cases[] = {
        {"-nprocs 0 alleles.txt", "-nprocs \"0\": at least one worker thread is needed\n", {}},
        {"-ar 1.5 alleles.txt", "-ar \"1.5\": the acceptance ratio must lie strictly between 0 and 1\n", {}},
        {"mismatch.txt", "Could not find allele count for population 2 at locus 1\n", {"mismatch_check-input.txt"}},
        {quick + "bad.txt",
         "Input file \"bad.txt\": population 1, locus 1: band count 9 is outside 0..5\n",
         {"bad_check-input.txt"}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        // This is rebuilt for each case. It is sorted because files() returns sorted names.
        std::vector<std::string> expected = {"alleles.txt", "bad.txt", "mismatch.txt"};
        expected.insert(expected.end(), c.files_after.begin(), c.files_after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files(), expected) << c.args;
        // Removing the case's files makes the next listing start again from the three input files.
        for (const std::string& f : c.files_after) fs::remove(dir / f);
    }
}

// Under an address-space limit too small for a run, an allocation that fails
// on the main thread, from the option parse to the last output, ends the run
// with the memory message and status 1, never with an abort. The limits go
// up in small steps from just above the smallest one at which the program
// loads (a little above it the C++ runtime cannot even make the reserve from
// which it throws) to the first one at which the run succeeds.
TEST_F(DriverTest, AllocationFailureOnTheMainThreadGivesTheMemoryMessage) {
#ifdef ZORVI_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers' allocators end the process instead of throwing";
#endif
    const std::vector<std::string> args = words("-n 100 -ar 0.1 alleles.txt");
    constexpr rlim_t step = rlim_t{128} << 10;
    constexpr rlim_t most = rlim_t{256} << 20;
    // Limits run from 2 MiB upward in 128 KiB steps, capped at 256 MiB. Status 127 is taken to
    // mean the program could not load, so the loop climbs until it does.
    rlim_t limit = rlim_t{2} << 20;
    while (limit < most && run_program(dir, args, limit).status == 127) limit += step;  // the loader failed
    const std::vector<std::string> allowed = {
        "not enough memory for a run with these settings\n",
        "Input file \"alleles.txt\": not enough memory for a run with these settings\n",
        "No worker thread could be created: the simulation cannot run\n",
    };
    int memory_messages = 0;
    bool succeeded = false;
    // This starts two steps above the first loadable limit, past the band where the runtime cannot
    // set up its exception reserve. It stops at the first successful run or at the cap.
    for (limit += 2 * step; limit < most && !succeeded; limit += step) {
        const Outcome r = run_program(dir, args, limit);
        // This label gives the limit in KiB, so each failure names the limit at which it happened.
        const std::string at = "address space " + std::to_string(limit >> 10) + " KiB";
        ASSERT_FALSE(r.timed_out) << at;
        ASSERT_EQ(r.signal, 0) << at << "\n" << r.err;
        if (r.status == 0) {
            EXPECT_TRUE(std::regex_search(r.out, job_end)) << at << "\n" << r.out;
            succeeded = true;
        } else {
            EXPECT_EQ(r.status, 1) << at;
            // Any failure must be status 1 with one of the allowed messages. The thread-creation
            // message is allowed, but it does not count toward memory_messages.
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), r.err), allowed.end()) << at << "\n" << r.err;
            // The comparison's bool adds 0 or 1.
            memory_messages += r.err.find("not enough memory") != std::string::npos;
        }
        // Clearing the outputs means each limit starts again from alleles.txt alone.
        for (const std::string& name : files())
            if (name != "alleles.txt") fs::remove(dir / name);
    }
    // If no limit below the cap lets the run finish, this fails.
    EXPECT_TRUE(succeeded);
    // At least one limit must have produced the memory message rather than only the
    // thread-creation one.
    EXPECT_GT(memory_messages, 0);
}

// An empty -s names the output directory alone: with no -od that is no name
// at all. The statistics step says so and the run goes on; with -od the
// name is the directory, which cannot be created as a file.
TEST_F(DriverTest, EmptyStatisticsNameIsReportedAndTheRunGoesOn) {
    // The arguments are built as a vector because words() splits on blanks and could not pass an
    // empty word after -s.
    const std::vector<std::string> settings = words(quick);
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"-s", "", "-convert", "alleles.txt"});
    Outcome r = run_program(dir, args);
    // The status is 1 even though the run finishes. The job-time line is still printed and every
    // other output file is written.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not create the statistics file \"\": the name is empty\n");
    EXPECT_TRUE(std::regex_search(r.out, job_end)) << r.out;
    EXPECT_EQ(files(), (std::vector<std::string>{"alleles.txt", "alleles_check-input.txt", "alleles_codominant.txt",
                                                 "alleles_no_regression.txt", "alleles_regression.txt"}));

    fs::create_directory(dir / "res");
    args = settings;
    // With -od res/ the empty statistics name becomes "res/" itself. Creating that as a file fails
    // with the system's "Is a directory" text, yet the regression output still lands in res.
    args.insert(args.end(), {"-od", "res/", "-s", "", "alleles.txt"});
    r = run_program(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not create file res/: Is a directory\n");
    EXPECT_TRUE(fs::exists(dir / "res" / "alleles_regression.txt"));
}
