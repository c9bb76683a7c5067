// The checks that no output of a run replaces or removes one of the run's
// own input files, and that no two of its outputs are one file, made before
// anything is written.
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

// The outputs of each input file must be distinct files: the statistics file
// none of them, and no two of them one another. Names that exist as regular
// files are compared as files (device and inode); names that do not exist
// yet by the name their write creates, every link followed (also one to a
// name that does not exist yet), as a normalised absolute path ("./x",
// "d/../x" and "x" are one). An output whose links loop is refused as its
// write would be.
// Several input files whose outputs share names (one "o" prefix) are no
// clash: each run replaces the files of the one before, and the statistics
// file is one output of them all. Returns the refusal naming the input file
// and both outputs, or the empty text.
std::string check_outputs_distinct(const std::vector<OutputNames>& runs, const RunSettings& settings);
