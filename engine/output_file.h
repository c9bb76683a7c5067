// Opening and finishing the engine's output files, so that every file it
// writes is checked the same way and its failures are reported in one
// wording: "Could not create <file>: <reason>" when it cannot be opened,
// "Could not write <file>: <reason>" when a write, the flush or the close
// fails, the reason being the system's.
#pragma once

#include <fstream>
#include <string>

// What kind of output a file is: how its reports name it, and whether a
// failure ends the run or is reported while the run goes on.
struct OutputKind {
    const char* kind;  // nullptr: "file NAME"; otherwise "the KIND file \"NAME\""
    bool fatal;        // a failure ends the run with status 1
};

// The posterior, statistics and codominant files: a failure is reported on
// standard error, the other outputs are still written and the run ends with
// status 1.
constexpr OutputKind RESULT_FILE{nullptr, false};
// The check file and the sample files: without them the run cannot go on.
constexpr OutputKind CHECK_FILE{"check", true};
constexpr OutputKind SAMPLE_FILE{"sample", true};

// How the reports name the output file `name` of the given kind.
std::string output_label(const std::string& name, const OutputKind& kind);

// Reports `message` as a failure of an output file of the given kind: on
// standard error, returning false (a fatal kind ends the run instead).
bool report_output_failure(const std::string& message, const OutputKind& kind);

// Reports that a write to `name` failed, with the system's reason for errno
// value `reason` (0 when none is known), as report_output_failure does.
bool report_write_failure(const std::string& name, const OutputKind& kind, int reason);

// Opens `out` on `name` for writing (truncated, or appended to with
// std::ios::app). When it cannot be created: the report with the system's
// reason on standard error, and false (a fatal kind ends the run instead).
bool open_output(std::ofstream& out, const std::string& name, const OutputKind& kind,
                 std::ios::openmode mode = std::ios::out | std::ios::trunc);

// Flushes and closes `out` and tests that every write reached the file.
// When one did not: the report with the system's reason on standard error,
// and false (a fatal kind ends the run instead). A stream that never opened
// gives false without a second report.
bool finish_output(std::ofstream& out, const std::string& name, const OutputKind& kind);
