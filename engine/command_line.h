// The engine's command line: its declaration on the option parser, the copy
// of the parsed values over the run settings, and the checks that refuse a
// setting no run could survive.
#pragma once

#include <string>

#include "anyoption.h"
#include "settings.h"

// noPOSIX, the 19 usage lines, the flags "help", "keep", "convert" and the
// eleven options with a value, in that order.
void declare_command_line(AnyOption& opt);

// Integer and real conversions of option texts: a leading number is read
// and the rest ignored; a text with no leading number gives 0.
int option_int(const char* text);
double option_real(const char* text);

// Copies the given options over the defaults in `settings`, and keeps the
// numeric ones as typed (settings.typed).
void apply_options(AnyOption& opt, RunSettings& settings);

// The reason a setting is refused before any file is read (empty when all
// settings can be run). It names each option's value as typed, between
// quotation marks (`-nprocs "abc"`), or the default of one not given.
std::string check_settings(const RunSettings& settings);
