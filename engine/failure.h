// The engine's one way to end a run that cannot go on.
#pragma once

#include <string>

// Writes `message` and a line end to standard error, flushes standard
// output and ends the process with `status`.
[[noreturn]] void fail(const std::string& message, int status = 1);

// Writes `message` and a line end to standard output and ends the process
// with `status` (the messages that the engine has always printed there).
[[noreturn]] void fail_stdout(const std::string& message, int status = 1);

// Ends the run after an allocation failed: "Input file \"NAME\": not enough
// memory for a run with these settings" on standard error, or the same
// without the file's part when `file_name` is null (a failure before or
// between the input files), status 1. Allocates nothing, so that it still
// works when memory is exhausted.
[[noreturn]] void fail_out_of_memory(const char* file_name);
