// Opening and finishing output files: a file that cannot be created and one
// whose writes fail are both reported, with the file's name, in the wording
// of its kind; the check and sample files end the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "output_file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Writes one line to `name` through open_output and finish_output; returns
// whether both succeeded.
bool write_line(const std::string& name, const OutputKind& kind) {
    std::ofstream out;
    bool ok = open_output(out, name, kind);
    out << "a line\n";
    return finish_output(out, name, kind) && ok;
}

// The same, with what it wrote on standard error.
bool write_line(const std::string& name, const OutputKind& kind, std::string& err) {
    testing::internal::CaptureStderr();
    const bool ok = write_line(name, kind);
    err = testing::internal::GetCapturedStderr();
    return ok;
}

}  // namespace

TEST(OutputFile, WrittenFileIsWholeAndUnreported) {
    const test_support::TempDir tmp("zorvi-output-file-whole");
    const std::string dir = tmp.prefix();
    std::string err;
    EXPECT_TRUE(write_line(dir + "out.txt", RESULT_FILE, err));
    EXPECT_EQ(err, "");
    std::ifstream in(dir + "out.txt");
    std::string line;
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "a line");
}

TEST(OutputFile, ResultFileFailuresAreReportedAndTheRunGoesOn) {
    const test_support::TempDir tmp("zorvi-output-file-result");
    const std::string dir = tmp.prefix();
    std::string err;
    EXPECT_FALSE(write_line(dir + "missing/out.txt", RESULT_FILE, err));
    // Reported once, by the opening, with the system's reason.
    EXPECT_EQ(err, "Could not create file " + dir + "missing/out.txt: No such file or directory\n");
    fs::create_directory(dir + "adir");
    EXPECT_FALSE(write_line(dir + "adir", RESULT_FILE, err));
    EXPECT_EQ(err, "Could not create file " + dir + "adir: Is a directory\n");
    std::ofstream(dir + "plain") << "x";
    EXPECT_FALSE(write_line(dir + "plain/out.txt", RESULT_FILE, err));
    EXPECT_EQ(err, "Could not create file " + dir + "plain/out.txt: Not a directory\n");

    fs::create_symlink("/dev/full", dir + "full.txt");
    EXPECT_FALSE(write_line(dir + "full.txt", RESULT_FILE, err));
    EXPECT_EQ(err, "Could not write file " + dir + "full.txt: No space left on device\n");
}

TEST(OutputFileDeathTest, CheckAndSampleFileFailuresEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test_support::TempDir tmp("zorvi-output-file-fatal");
    const std::string dir = tmp.prefix();
    fs::create_symlink("/dev/full", dir + "full.txt");
    EXPECT_EXIT(write_line(dir + "full.txt", SAMPLE_FILE), testing::ExitedWithCode(1),
                "^Could not write the sample file \".*/full.txt\": No space left on device\n$");
    EXPECT_EXIT(write_line(dir + "missing/x.txt", CHECK_FILE), testing::ExitedWithCode(1),
                "^Could not create the check file \".*/missing/x.txt\": No such file or directory\n$");
}
