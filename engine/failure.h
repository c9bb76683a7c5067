// The engine's one way to end a run that cannot go on.
#pragma once

#include <string>

// Writes `message` and a line end to standard error, flushes standard
// output and ends the process with `status`.
[[noreturn]] void fail(const std::string& message, int status = 1);

// Writes `message` and a line end to standard output and ends the process
// with `status` (the messages that the engine has always printed there).
[[noreturn]] void fail_stdout(const std::string& message, int status = 1);
