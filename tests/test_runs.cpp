// The thresholds taken from the pilot distances, the console progress
// figures, the lines of the sample files and a sample file that cannot be
// created; the runs on worker threads are in test_runs_threaded.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "counts.h"
#include "progress.h"
#include "runs.h"
#include "runs_fixture.h"
#include "sample_lines.h"

using runs_fixture::tiny_settings;

// ratio 0.25 is exact: 2000 pilot replicates, threshold rank 500, 20000 main-run tickets.
TEST(Runs, ThresholdsTakeTheRankedDistance) {
    RunSettings settings = tiny_settings(1, 0.25);
    settings.nb_final = 5000;
    const int J = 2;
    const long long nb_pilot = pilot_replicates(settings.nb_final, settings.ratio);
    ASSERT_EQ(nb_pilot, 2000);
    allocate_run_objects(settings, J, nb_pilot);
    for (long long k = 0; k < nb_pilot; ++k) {
        v_dist_fis[0][k] = double(nb_pilot - 1 - k);
        v_dist_fis[1][k] = double((k * 7) % nb_pilot) / 10.0;
        v_dist_fst[0][k] = double((k * 3) % nb_pilot);
        v_dist_fst[1][k] = 0.0;  // an all-zero threshold
    }
    nb_fis[0] = 17;
    nb_fst[1] = 3;
    testing::internal::CaptureStdout();
    compute_thresholds(settings, J, nb_pilot, 1000, 1059);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nCalculation, it should take about 9 minutes...\n");
    EXPECT_EQ(quantile_fis[0], 500.0);
    EXPECT_EQ(quantile_fis[1], 50.0);
    EXPECT_EQ(quantile_fst[0], 500.0);
    EXPECT_EQ(quantile_fst[1], 0.0);
    EXPECT_EQ(nbreps, 20000);
    EXPECT_EQ(rep.load(), 0);
    EXPECT_EQ(nb_fis[0].load(), 0);
    EXPECT_EQ(nb_fst[1].load(), 0);
}

TEST(Runs, ProgressPercentagesAndTimeEstimate) {
    EXPECT_EQ(pilot_percentage(1, 199), 0);
    EXPECT_EQ(pilot_percentage(2, 199), 1);
    EXPECT_EQ(pilot_percentage(51, 50), 102);  // two workers past the last ticket
    EXPECT_EQ(pilot_percentage(99999, 99999), 100);

    std::vector<std::atomic<int32_t>> fis(2), fst(2);
    fis[0] = 20000;  // counts past nb_final are capped
    fis[1] = 5000;
    fst[0] = 2500;
    fst[1] = 6000;
    EXPECT_EQ(main_percentage(5000, fis, fst), 50);
    fst[0] = 5001;
    EXPECT_EQ(main_percentage(5000, fis, fst), 100);
    fis[1] = 49;
    EXPECT_EQ(main_percentage(5000, fis, fst), 0);

    EXPECT_EQ(estimated_minutes(59), 9);
    EXPECT_EQ(estimated_minutes(5), 0);
    EXPECT_EQ(estimated_minutes(60), 10);
}

TEST(SampleLine, Format) {
    struct Case {
        const char* name;
        double sqdist, value;
        std::vector<double> stat, target;
        const char* first;  // on a fresh buffer
        const char* later;  // the same line written again to that buffer
    };
    const double d = 0.123456789;
    const Case cases[] = {
        {"six digits first, five later", d * d, 0.987654321, {0.5, 0.25}, {0.123456789, 0.5},
         " 0.123457 0.987654 0.37654 -0.25\n", " 0.12346 0.98765 0.37654 -0.25\n"},
        {"no statistics: six digits throughout", d * d, 0.5, {}, {}, " 0.123457 0.5\n", " 0.123457 0.5\n"},
        {"scientific notation", 1.5e-12, 1.234567e-5, {1e-9}, {0.0}, " 1.22474e-06 1.23457e-05 1e-09\n",
         " 1.2247e-06 1.2346e-05 1e-09\n"},
        {"large and zero", 1e14, 0.25, {1.0, 3.0}, {1.0, 1234567.0}, " 1e+07 0.25 0 -1.2346e+06\n",
         " 1e+07 0.25 0 -1.2346e+06\n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::ostringstream buf;
        const int K = int(tc.stat.size());
        append_sample_line(buf, tc.sqdist, tc.value, tc.stat.data(), tc.target.data(), K);
        EXPECT_EQ(buf.str(), tc.first);
        buf.str(std::string());  // a flush empties the buffer and keeps its precision
        append_sample_line(buf, tc.sqdist, tc.value, tc.stat.data(), tc.target.data(), K);
        EXPECT_EQ(buf.str(), tc.later);
    }
}

namespace {

// A line buffer whose memory runs out after `room` characters: its growth
// throws std::bad_alloc, as a string stream's does, and the stream only
// records that in its bad state.
class ExhaustedBuffer : public std::streambuf {
public:
    explicit ExhaustedBuffer(int room) : room_(room) {}

protected:
    int_type overflow(int_type c) override {
        if (room_-- <= 0) throw std::bad_alloc();
        return traits_type::not_eof(c);
    }

private:
    int room_;
};

}  // namespace

// A line that cannot be formatted whole for want of memory is not dropped:
// the worker gets std::bad_alloc, whatever character the memory ran out at.
TEST(Runs, SampleLineWithoutMemoryThrows) {
    const double stat[] = {0.5, 0.25};
    const double target[] = {0.123456789, 0.5};
    std::ostringstream whole;
    append_sample_line(whole, 0.01, 0.987654321, stat, target, 2);
    const int length = static_cast<int>(whole.str().size());
    for (int room = 0; room < length; ++room) {
        ExhaustedBuffer exhausted(room);
        std::ostream buf(&exhausted);
        EXPECT_THROW(append_sample_line(buf, 0.01, 0.987654321, stat, target, 2), std::bad_alloc) << room;
    }
    ExhaustedBuffer enough(length);
    std::ostream buf(&enough);
    EXPECT_NO_THROW(append_sample_line(buf, 0.01, 0.987654321, stat, target, 2));
}

TEST(RunsDeathTest, SampleFileThatCannotBeCreatedEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RunSettings settings = tiny_settings(1);
    OutputNames names;
    names.odir = testing::TempDir() + "zorvi_no_such_dir/";
    names.file_prefix = "x";
    allocate_run_objects(settings, 2, 19);
    EXPECT_EXIT(open_sample_files(names, 2), testing::ExitedWithCode(1),
                "Could not create the sample file \".*zorvi_no_such_dir/x_Fis1.txt\"");
}
