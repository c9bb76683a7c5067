// Reading an input file of dominant-marker counts: the chunk parser, the
// check file that echoes what was read, the checks that keep a bad file from
// reaching the simulation, and the observed summary statistics.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "observed.h"
#include "output_names.h"
#include "settings.h"

// The longest stretch of an input file that the reader holds: the text
// between two '=' and a line, and so any number in a line (64 MiB). The
// whole of the largest valid input, 60 populations of 5000 locus lines, is a
// few megabytes; a longer stretch is not an input file.
constexpr std::size_t MAX_TEXT = std::size_t{64} << 20;

// What one parse found out beyond the table itself.
struct ParseResult {
    std::string error;            // non-empty: the parse stopped here
    bool missing_locus = false;   // it stopped at a locus line without the expected locus number
    std::vector<bool> block_seen = std::vector<bool>(MAX_POPS);  // population p had a "[pop]" block
    std::vector<int> block_loci = std::vector<int>(MAX_POPS);    // loci read for population p, most over its blocks
};

// Reads the keys "[loci]", "[populations]" and the "[pop]" blocks from `in`
// into `obs`, writing each dimension's line pair to `check` as it is read.
// I and J keep their earlier values when a key is missing. A read of `in`
// that fails, and a stretch longer than MAX_TEXT, stop the parse with their
// reason (`max_text` is that bound; the tests take a smaller one).
ParseResult parse_input(std::istream& in, ObservedData& obs, std::ostream& check, std::size_t max_text = MAX_TEXT);

// Checks that a parsed file fits the tables and can be simulated; returns
// the reason when it does not (empty when it does).
std::string check_dimensions(const ObservedData& obs, const ParseResult& parsed, const RunSettings& settings);
// Every population's blocks must have read all I loci: a block read while
// "[loci]" held fewer would leave records that no line of this file set.
std::string check_blocks(const ObservedData& obs, const ParseResult& parsed);
std::string check_counts(const ObservedData& obs, const RunSettings& settings);

// Which step refused a file.
enum class InputCheck { none, parse, dimensions, blocks, counts };

// The first refusal of a parsed file; check is none when the file is accepted.
struct InputRefusal {
    InputCheck check = InputCheck::none;
    std::string reason;
    bool missing_locus = false;  // a missing locus line: reported without the file's name
    explicit operator bool() const { return check != InputCheck::none; }
};

// The reader's checks of a parsed file in their fixed order: the parse's own
// stop, the dimensions, the blocks, the counts. Returns the first refusal.
InputRefusal first_refusal(const ObservedData& obs, const ParseResult& parsed, const RunSettings& settings);

// The check file shows the "Allele counts:" section of a file that got past
// the parse, the dimension and the block checks (its counts fill the table).
bool counts_echoed(const InputRefusal& refusal);

// The message on standard error for a refusal of the input file `file_name`.
std::string refusal_message(const InputRefusal& refusal, const std::string& file_name);

// Lines 1 to 13 of the check file: the echo of the run settings.
void write_check_header(std::ostream& check, const RunSettings& settings, const OutputNames& names);

// The "Allele counts:" section of the check file.
void write_check_counts(std::ostream& check, const ObservedData& obs);

// Per-locus Fis and Fst values of every population reduced to the quantile
// statistics target_fis and target_fst.
void compute_observed_stats(ObservedData& obs, const RunSettings& settings);

// The whole read of one input file: check file, parse, checks, statistics.
// Returns the refusal's message when the file is unusable (the caller ends
// the run with it), the empty text when it was read. A check file that
// cannot be created or written ends the run at once.
std::string read_input(std::istream& in, const RunSettings& settings, const OutputNames& names, ObservedData& obs);
