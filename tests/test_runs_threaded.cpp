// The pilot run and the main run on worker threads: whole runs, the pilot
// slots, the console progress, a worker blocked on busy sample files, a run
// without workers and a worker that cannot allocate. Every test of this
// program starts threads; the ThreadSanitizer build runs them all.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "counts.h"
#include "runs.h"
#include "runs_fixture.h"
#include "sanitizer.h"
#include "test_support.h"

using runs_fixture::tiny_data;
using runs_fixture::tiny_settings;

namespace {

// The percentages of one progress line: " 1% 2% ..." up to the first line end.
std::vector<int> percentages(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text.substr(0, text.find('\n')));
    std::string token;
    while (in >> token) {
        EXPECT_EQ(token.back(), '%') << token;
        values.push_back(std::stoi(token));
    }
    return values;
}

// Opens the sample files, runs a pilot run of 19 replicates and sets
// thresholds that accept every main-run replicate, so that each one reaches
// the flush attempt.
void prepare_main_run_accepting_all(const RunSettings& settings, const ObservedData& obs, const OutputNames& names) {
    const long long nb_pilot = 19;
    allocate_run_objects(settings, obs.J, nb_pilot);
    open_sample_files(names, obs.J);
    pilot_run(settings, obs, nb_pilot);
    for (auto* dists : {&v_dist_fis, &v_dist_fst})
        for (auto& row : *dists) row.assign(nb_pilot, 1e300);
    compute_thresholds(settings, obs.J, nb_pilot, 0, 0);
}

void expect_rising(const std::vector<int>& values) {
    for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]);
}

// Every line: a blank before each of 2 + K numbers; the distance within the
// threshold (written at 5 or 6 significant digits), the value strictly inside (0, 1).
void expect_sample_file(const std::string& name, int nb_final, int K, double threshold) {
    std::ifstream in(name);
    ASSERT_TRUE(in.is_open()) << name;
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line[0], ' ') << line;
        EXPECT_EQ(line.find("  "), std::string::npos) << line;
        std::vector<double> fields;
        const char* p = line.c_str();
        char* end = nullptr;
        for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
            fields.push_back(v);
            p = end;
        }
        EXPECT_EQ(*p, '\0') << line;
        ASSERT_EQ(fields.size(), size_t(2 + K)) << line;
        EXPECT_GE(fields[0], 0.0);
        EXPECT_LE(fields[0], std::sqrt(threshold) * (1 + 1e-4)) << line;
        // Five significant digits print a value within 5e-6 of 1 as "1"
        // (the regression clamps it); one near 0 keeps its exponent.
        EXPECT_GT(fields[1], 0.0);
        EXPECT_LE(fields[1], 1.0);
    }
    EXPECT_EQ(lines, nb_final) << name;
}

// Runs the main run that prepare_main_run_accepting_all set up while this
// thread holds the sample files, until `tickets` tickets are drawn (20
// seconds at most) and a moment longer; then frees them, waits for the run
// and closes the files. Returns the tickets drawn while the files were held.
int32_t main_run_with_busy_files(const RunSettings& settings, const ObservedData& obs, const OutputNames& names,
                                 int32_t tickets) {
    pthread_mutex_lock(&mutex_outfile);
    std::thread driver([&] { main_run(settings, obs); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rep.load() < tickets && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int32_t drawn = rep.load();
    pthread_mutex_unlock(&mutex_outfile);
    driver.join();
    close_sample_files(names);
    return drawn;
}

// A main run with nb_procs workers on thresholds that accept every
// replicate, the sample files busy until `tickets` tickets are drawn; every
// sample file must then hold nb_final lines. Returns the tickets drawn while
// the files were busy.
int32_t busy_main_run_accepting_all(int nb_procs, int nb_final, int32_t tickets) {
    RunSettings settings = tiny_settings(nb_procs);
    settings.nb_final = nb_final;
    const ObservedData obs = tiny_data(10, 2, settings);
    const test_support::TempDir dir("zorvi_runs_busy");
    const OutputNames names{dir.prefix(), "busy", ""};
    testing::internal::CaptureStdout();
    prepare_main_run_accepting_all(settings, obs, names);
    const int32_t drawn = main_run_with_busy_files(settings, obs, names, tickets);
    testing::internal::GetCapturedStdout();
    for (int j = 0; j < obs.J; ++j) {
        expect_sample_file(names.odir + "busy_Fis" + std::to_string(j + 1) + ".txt", nb_final, 3, 1e300);
        expect_sample_file(names.odir + "busy_Fst" + std::to_string(j + 1) + ".txt", nb_final, 4, 1e300);
    }
    return drawn;
}

}  // namespace

// Whole runs of two files in a row, with one and with several workers: the
// console shows both progress lines and each sample file holds exactly
// nb_final lines.
TEST(RunsThreaded, SampleFilesHoldExactlyNbFinalLines) {
    for (const int nb_procs : {1, 4}) {
        for (const int J : {2, 3}) {
            SCOPED_TRACE("workers " + std::to_string(nb_procs) + ", populations " + std::to_string(J));
            const RunSettings settings = tiny_settings(nb_procs);
            const ObservedData obs = tiny_data(15, J, settings);
            const test_support::TempDir dir("zorvi_runs_whole");
            const OutputNames names{dir.prefix(), "tiny", ""};
            testing::internal::CaptureStdout();
            const AbcThresholds thresholds = run_abc(settings, obs, names);
            const std::string console = testing::internal::GetCapturedStdout();

            EXPECT_EQ(thresholds.nb_pilot, 19);
            ASSERT_EQ(thresholds.quantile_fis.size(), size_t(J));
            EXPECT_GE(rep.load(), 199);  // the main run's minimum of tickets
            for (int j = 0; j < J; ++j) {
                EXPECT_GE(nb_fis[j].load(), settings.nb_final);
                EXPECT_GE(nb_fst[j].load(), settings.nb_final);
                const std::string pop = std::to_string(j + 1);
                expect_sample_file(names.odir + "tiny_Fis" + pop + ".txt", settings.nb_final, 3,
                                   thresholds.quantile_fis[j]);
                expect_sample_file(names.odir + "tiny_Fst" + pop + ".txt", settings.nb_final, 4,
                                   thresholds.quantile_fst[j]);
            }

            const std::string opening = "Pilot run to determine threshold acceptance value...\n";
            ASSERT_EQ(console.compare(0, opening.size(), opening), 0) << console;
            const std::string rest = console.substr(opening.size());
            const std::vector<int> pilot_pct = percentages(rest);
            ASSERT_FALSE(pilot_pct.empty()) << console;
            expect_rising(pilot_pct);
            EXPECT_GE(pilot_pct.back(), 100);
            const std::string estimate = "\n\nCalculation, it should take about 0 minutes...\n";
            const size_t at = rest.find(estimate);
            ASSERT_NE(at, std::string::npos) << console;
            const std::string main_line = rest.substr(at + estimate.size());
            EXPECT_EQ(main_line.find('\n'), std::string::npos) << "the main-run line stays open";
            const std::vector<int> main_pct = percentages(main_line);
            ASSERT_FALSE(main_pct.empty());
            expect_rising(main_pct);
            EXPECT_EQ(main_pct.back(), 100);
        }
    }
}

TEST(RunsThreaded, PilotFillsEverySlotOnce) {
    const RunSettings settings = tiny_settings(4);
    const ObservedData obs = tiny_data(15, 2, settings);
    const long long nb_pilot = 500;
    allocate_run_objects(settings, obs.J, nb_pilot);
    for (auto* dists : {&v_dist_fis, &v_dist_fst})
        for (auto& row : *dists) row.assign(nb_pilot, -1.0);

    testing::internal::CaptureStdout();
    pilot_run(settings, obs, nb_pilot);
    testing::internal::GetCapturedStdout();

    EXPECT_GE(rep.load(), nb_pilot);
    EXPECT_LE(rep.load(), nb_pilot + settings.nb_procs - 1);  // discarded tickets: at most one per other worker
    for (int j = 0; j < obs.J; ++j)
        for (long long k = 0; k < nb_pilot; ++k) {
            ASSERT_GE(v_dist_fis[j][k], 0.0) << "Fis slot " << k;
            ASSERT_GE(v_dist_fst[j][k], 0.0) << "Fst slot " << k;
        }
    EXPECT_FALSE(pilot);
}

// While the sample files are busy a worker keeps simulating; its 22nd failed
// attempt in a row waits for them. Every replicate is accepted here, so each
// reaches the flush attempt: the worker stalls holding ticket 22.
TEST(RunsThreaded, BusySampleFilesBlockAWorkerAtItsTwentySecondAttempt) {
    EXPECT_EQ(busy_main_run_accepting_all(1, 200, 22), 22);
}

// A worker writes the lines it still holds when it leaves the main run. Here
// the sample files stay busy until the run's last ticket is drawn, so that
// no line reaches them before: each must still end with all nb_final lines.
TEST(RunsThreaded, WorkersLeavingTheMainRunWriteTheLinesTheyStillHold) {
    const int nb_final = 10;
    const auto last_ticket = static_cast<int32_t>(main_run_minimum(nb_final, tiny_settings(3).ratio));
    EXPECT_GE(busy_main_run_accepting_all(3, nb_final, last_ticket), last_ticket)
        << "the main run did not reach its end while the files were busy";
}

// A sample file whose writes fail (a full disk) stops the main run at the
// write that meets it: the workers end after a few hundred of the ten
// million replicates that the run would make, and the closing reports the
// file and the system's reason.
TEST(RunsThreadedDeathTest, FailedSampleWriteStopsTheMainRunAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunSettings settings = tiny_settings(4);
    settings.nb_final = 1000000;
    const ObservedData obs = tiny_data(10, 2, settings);
    const test_support::TempDir dir("zorvi_runs_full");
    const OutputNames names{dir.prefix(), "full", ""};
    std::filesystem::create_symlink("/dev/full", names.odir + "full_Fst1.txt");
    testing::internal::CaptureStdout();
    prepare_main_run_accepting_all(settings, obs, names);
    main_run(settings, obs);
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(write_failed.load());
    EXPECT_LT(rep.load(), 100000) << "replicates made after the write failed";
    EXPECT_LT(nb_fst[0].load(), 100000);
    EXPECT_EXIT(close_sample_files(names), testing::ExitedWithCode(1),
                "^Could not write the sample file \".*/full_Fst1.txt\": No space left on device\n$");
}

// One worker and at least 100 tickets: every percentage once, in order.
TEST(RunsThreaded, OneWorkerPrintsEveryPilotPercentage) {
    const RunSettings settings = tiny_settings(1, 0.01);
    const ObservedData obs = tiny_data(10, 2, settings);
    const long long nb_pilot = pilot_replicates(settings.nb_final, settings.ratio);
    ASSERT_EQ(nb_pilot, 199);
    allocate_run_objects(settings, obs.J, nb_pilot);
    testing::internal::CaptureStdout();
    pilot_run(settings, obs, nb_pilot);
    const std::string console = testing::internal::GetCapturedStdout();
    std::string want = "Pilot run to determine threshold acceptance value...\n";
    for (int pct = 1; pct <= 100; ++pct) want += " " + std::to_string(pct) + "%";
    EXPECT_EQ(console, want);
    EXPECT_EQ(rep.load(), 199);
}

TEST(RunsThreadedDeathTest, NoWorkerEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RunSettings settings = tiny_settings(0);
    const ObservedData obs = tiny_data(10, 2, settings);
    allocate_run_objects(settings, obs.J, 19);
    EXPECT_EXIT(pilot_run(settings, obs, 19), testing::ExitedWithCode(1), "No worker thread could be created");
}

// A worker whose tables cannot be allocated (here: far more populations than
// any address space holds) ends its run with std::bad_alloc on the driver's
// thread, which reports it, instead of ending the process from the worker.
TEST(RunsThreaded, WorkerThatCannotAllocateFailsTheRunOnTheDriversThread) {
#ifdef ZORVI_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers' allocators end the process instead of throwing";
#endif
    const RunSettings settings = tiny_settings(3);
    ObservedData obs = tiny_data(10, 2, settings);
    allocate_run_objects(settings, obs.J, 19);
    obs.J = std::numeric_limits<int>::max();
    testing::internal::CaptureStdout();
    EXPECT_THROW(pilot_run(settings, obs, 19), std::bad_alloc);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out_of_memory.load());
}
