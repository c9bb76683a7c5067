// The check that no output of a run replaces or removes one of the run's own
// input files, made before anything is written.
#pragma once

#include <string>
#include <vector>

#include "output_names.h"
#include "settings.h"

// `runs` holds the output names of every input file of the command line (its
// file_name is the input). Files are compared by identity (device and inode),
// so that two spellings of one file, and links to it, are one file. Returns
// the refusal naming the input file and the output that would replace it,
// or the empty text when every input is safe.
std::string check_inputs_spared(const std::vector<OutputNames>& runs, const RunSettings& settings);
