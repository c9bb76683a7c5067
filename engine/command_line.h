// The engine's command line: its declaration on the option parser, the copy
// of the parsed values over the run settings, and the checks that refuse a
// setting no run could survive.
#pragma once

#include <string>
#include <vector>

#include "anyoption.h"
#include "output_names.h"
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

// What the engine's start-up makes of its arguments, in the order in which
// main acts on it. Only the first outcome that applies is filled in.
struct StartUp {
    bool usage_only = false;        // no input file named: the usage, status 0
    std::string convert_refusal;    // "convert" without "s": on standard output, status 1
    bool help = false;              // "help": the usage is printed, then the run goes on
    std::string refusal;            // a setting no run survives, or an input that an
                                    // output would replace, or two outputs that are one
                                    // file: on standard error, status 1
    RunSettings settings;
    std::vector<OutputNames> runs;  // per input file, in order: its name and its outputs' names
};

// The start-up of the engine: declares the command line on `opt`, parses
// the arguments, copies the settings over the defaults and checks them and
// the input files; prints nothing and ends nothing.
StartUp start_up(AnyOption& opt, int argc, char** argv);
