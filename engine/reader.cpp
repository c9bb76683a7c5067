#include "reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string_view>
#include <system_error>

#include "locus_fst.h"
#include "output_file.h"
#include "output_names.h"
#include "quantiles.h"

namespace {

bool ends_with(const std::string& chunk, const std::string& key) {
    return chunk.size() >= key.size() && chunk.compare(chunk.size() - key.size(), key.size(), key) == 0;
}

// How reading an integer went: a number, no number at all, or a number
// that does not fit an int (which is not "no number").
enum class Scan { number, none, out_of_range };

// Reads an integer from the front of `rest` as `in >> value` does (white
// space skipped, an optional sign, decimal digits; what follows is left in
// `rest`), telling a number beyond the range of int apart from no number.
// `digits` receives the sign and digits read, for the message.
Scan scan_int(std::string_view& rest, int& value, std::string_view& digits) {
    std::size_t end = 0;
    while (end < rest.size() && std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    const std::size_t first = end;
    if (end < rest.size() && (rest[end] == '+' || rest[end] == '-')) ++end;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
    digits = rest.substr(first, end - first);
    rest.remove_prefix(end);
    const char* number = digits.data() + (!digits.empty() && digits[0] == '+' ? 1 : 0);
    const char* last = digits.data() + digits.size();
    int v = 0;
    const auto [stop, error] = std::from_chars(number, last, v);
    if (error == std::errc::result_out_of_range) return Scan::out_of_range;
    if (error != std::errc() || stop != last) return Scan::none;
    value = v;
    return Scan::number;
}

// The number just scanned as it was typed, when text is glued to its digits:
// `digits` and whatever follows them in `rest` up to the next white space.
// Empty when no number was read, or when white space or the end of the line
// follows the digits: a number is taken only whole, so that "0.25", "5x" and
// "0x5" are refused rather than read as 0 or 5.
std::string_view glued_text(Scan read, std::string_view digits, std::string_view rest) {
    if (read == Scan::none) return {};
    std::size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    if (end == 0) return {};
    return std::string_view(digits.data(), digits.size() + end);
}

std::string not_whole(const std::string& what, std::string_view typed) {
    return what + " \"" + std::string(typed) + "\" is not a whole number";
}

std::string record_name(int p, int i) {
    return "population " + std::to_string(p + 1) + ", locus " + std::to_string(i + 1);
}

// The input file's stream, the longest stretch taken from it, and the
// system's reason when a read of it failed.
struct InputText {
    std::istream& in;
    std::size_t max_text;
    std::string why;
};

// How taking a stretch of the input went: text up to the stop character (or
// to the end of the file), nothing left, a stretch longer than the bound, or
// a read that failed.
enum class Take { taken, end, too_long, read_error };

// The text up to the next `stop` character, which is dropped, as
// std::getline takes it; the last stretch runs to the end of the file. A
// stretch longer than the bound is not read on, so that a file without any
// stop character (or an endless one) cannot grow it without bound. A read
// that fails, which the file's stream buffer reports by throwing, leaves the
// system's reason in input.why.
Take take_until(InputText& input, char stop, std::string& text) {
    text.clear();
    std::streambuf* buffer = input.in.rdbuf();
    try {
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) return text.empty() ? Take::end : Take::taken;
            if (c == stop) return Take::taken;
            if (text.size() == input.max_text) return Take::too_long;
            text.push_back(static_cast<char>(c));
        }
    } catch (const std::ios_base::failure& e) {
        const int saved = errno;
        const std::error_code code = e.code();
        if (code.category() == std::system_category() || code.category() == std::generic_category())
            input.why = code.message();
        else
            input.why = saved != 0 ? std::strerror(saved) : e.what();
        return Take::read_error;
    }
}

// Records in `result` why a stretch could not be taken; false when it was
// (or the file ended). `stretch` names the stretch in the refusal.
bool take_failed(const InputText& input, Take taken, const char* stretch, ParseResult& result) {
    if (taken == Take::read_error) {
        result.error = "read error: " + input.why;
        return true;
    }
    if (taken == Take::too_long) {
        result.error = "more than " + std::to_string(input.max_text) + " characters " + stretch +
                       ": no input file of counts holds so long a text";
        return true;
    }
    return false;
}

constexpr const char* WITHOUT_EQUALS = "without a '='";
constexpr const char* IN_ONE_LINE = "in one line";

// The rest of the line after a key, up to its line end.
bool rest_of_line(InputText& input, std::string& line, ParseResult& result) {
    return !take_failed(input, take_until(input, '\n', line), IN_ONE_LINE, result);
}

// Reads the individuals scored and the band count that follow the locus
// number in `fields`, the line of population p at locus i; returns why they
// cannot be taken (empty when they can).
std::string read_counts(std::string_view fields, int p, int i, int& indiv, int& band) {
    const auto record = [&] { return record_name(p, i); };
    std::string_view digits;
    const Scan indiv_read = scan_int(fields, indiv, digits);
    std::string_view typed = glued_text(indiv_read, digits, fields);
    if (!typed.empty()) return record() + ": " + not_whole("the number of individuals scored", typed);
    if (indiv_read == Scan::out_of_range)
        return record() + ": " + std::string(digits) + " individuals scored" +
               (digits[0] == '-' ? " (at least 1 needed)"
                                 : ", more than the " + std::to_string(INT32_MAX) + " a count can hold");
    if (indiv_read == Scan::none) return record() + ": the locus line holds no readable number of individuals scored";
    const Scan band_read = scan_int(fields, band, digits);
    typed = glued_text(band_read, digits, fields);
    if (!typed.empty()) return record() + ": " + not_whole("the band count", typed);
    if (band_read == Scan::out_of_range)
        return record() + ": band count " + std::string(digits) + " is outside 0.." + std::to_string(indiv);
    if (band_read == Scan::none) return record() + ": the locus line holds no readable band count";
    return "";
}

// Reads the I locus lines of a population after its "[pop]" line into the
// reader's text buffer `line`. A line without the expected locus number
// stops the parse as a missing locus; a line whose numbers do not scan, or
// carry text glued to their digits, stops it too, rather than leaving the
// record with what an earlier file put there.
bool read_block(InputText& input, ObservedData& obs, int population_number, std::string& line,
                ParseResult& result) {
    const int p = population_number - 1;
    for (int i = 0; i < obs.I; ++i) {
        const Take taken = take_until(input, '\n', line);
        if (take_failed(input, taken, IN_ONE_LINE, result)) return false;
        int locus = 0;
        std::string_view fields(line);
        std::string_view digits;
        // The locus number is compared as its digits read, glued text or
        // not: "3x" where locus 1 is due is a missing locus 1.
        if (taken == Take::end || scan_int(fields, locus, digits) != Scan::number || locus != i + 1) {
            std::ostringstream message;
            message << "Could not find allele count for population " << population_number << " at locus " << i + 1;
            result.error = message.str();
            result.missing_locus = true;
            return false;
        }
        const std::string_view typed = glued_text(Scan::number, digits, fields);
        if (!typed.empty()) {
            result.error = record_name(p, i) + ": " + not_whole("the locus number", typed);
            return false;
        }
        int indiv = 0;
        int band = 0;
        result.error = read_counts(fields, p, i, indiv, band);
        if (!result.error.empty()) return false;
        obs.at(p, i).nb_indiv = indiv;
        obs.at(p, i).nb_band = band;
    }
    return true;
}

// A key whose line carries one number, and the words of its refusals.
struct KeyNumber {
    const char* key;        // the key with its '=', as the refusals quote it
    const char* what;       // the number, as the refusal of one out of range names it
    int limit;              // the largest number in range
    const char* no_number;  // the refusal of a line that carries no number
};

constexpr KeyNumber LOCI_KEY{"[loci]=", "the number of loci", MAX_LOCI, "the value of \"[loci]=\" is not a number"};
constexpr KeyNumber POPULATIONS_KEY{"[populations]=", "the number of populations", MAX_POPS,
                                    "the value of \"[populations]=\" is not a number"};
constexpr KeyNumber POP_KEY{"[pop]=", "population number", MAX_POPS, "a \"[pop]=\" line carries no population number"};

// Reads the integer at the start of the rest of a key's line into `value`.
// A value that does not scan, carries text glued to its digits or does not
// fit an int leaves `value` as it was and is reported.
bool read_key_number(InputText& input, const KeyNumber& number, int32_t& value, std::string& line,
                     ParseResult& result) {
    if (!rest_of_line(input, line, result)) return false;
    std::string_view rest(line);
    std::string_view digits;
    int read_value = 0;
    const Scan read = scan_int(rest, read_value, digits);
    const std::string_view typed = glued_text(read, digits, rest);
    if (!typed.empty()) {
        result.error = "the value \"" + std::string(typed) + "\" of \"" + number.key + "\" is not a whole number";
        return false;
    }
    if (read == Scan::out_of_range) {
        result.error = std::string(number.what) + " " + std::string(digits) + " is outside 1.." +
                       std::to_string(number.limit);
        return false;
    }
    if (read == Scan::none) {
        result.error = number.no_number;
        return false;
    }
    value = read_value;
    return true;
}

}  // namespace

// One text buffer holds each chunk in turn and, once a chunk has shown its
// key, the lines read after it: a single stretch of the input is in memory
// at a time.
ParseResult parse_input(std::istream& in, ObservedData& obs, std::ostream& check, std::size_t max_text) {
    ParseResult result;
    InputText input{in, max_text, ""};
    std::string text;
    for (Take taken; (taken = take_until(input, '=', text)) != Take::end;) {
        if (take_failed(input, taken, WITHOUT_EQUALS, result)) return result;
        if (ends_with(text, "[loci]")) {
            const bool read = read_key_number(input, LOCI_KEY, obs.I, text, result);
            check << "There are " << obs.I << " loci." << std::endl << std::endl;
            if (!read) return result;
            if (obs.I < 1 || obs.I > MAX_LOCI) {
                result.error = "the number of loci " + std::to_string(obs.I) + " is outside 1.." +
                               std::to_string(MAX_LOCI);
                return result;
            }
        } else if (ends_with(text, "[populations]")) {
            const bool read = read_key_number(input, POPULATIONS_KEY, obs.J, text, result);
            check << "There are " << obs.J << " populations." << std::endl << std::endl;
            if (!read) return result;
        } else if (ends_with(text, "[pop]")) {
            int32_t population = 0;
            if (!read_key_number(input, POP_KEY, population, text, result)) return result;
            if (population < 1 || population > MAX_POPS) {
                result.error = "population number " + std::to_string(population) + " is outside 1.." +
                               std::to_string(MAX_POPS);
                return result;
            }
            result.block_seen[population - 1] = true;
            if (!read_block(input, obs, population, text, result)) return result;
            result.block_loci[population - 1] = std::max(result.block_loci[population - 1], obs.I);
        }
    }
    return result;
}

std::string check_dimensions(const ObservedData& obs, const ParseResult& parsed, const RunSettings& settings) {
    if (obs.I < 1) return "no number of loci is given (\"[loci]=\")";
    if (obs.J < 1 || obs.J > MAX_POPS)
        return "the number of populations " + std::to_string(obs.J) + " is outside 1.." + std::to_string(MAX_POPS);
    for (int p = obs.J; p < MAX_POPS; ++p)
        if (parsed.block_seen[p])
            return "population number " + std::to_string(p + 1) + " is outside 1.." + std::to_string(obs.J);
    for (int p = 0; p < obs.J; ++p)
        if (!parsed.block_seen[p]) return "population " + std::to_string(p + 1) + " has no \"[pop]=\" block";
    const long long fis_stats = static_cast<long long>(obs.J) * settings.nb_class_fis;
    const long long fst_stats = static_cast<long long>(obs.J) * settings.nb_class_fst;
    if (fis_stats > MAX_STATS || fst_stats > MAX_STATS)
        return std::to_string(obs.J) + " populations with " + std::to_string(settings.nb_class_fis) + " Fis and " +
               std::to_string(settings.nb_class_fst) + " Fst statistics exceed the " + std::to_string(MAX_STATS) +
               " statistics of a kind that a run can hold";
    return "";
}

// A block read while "[loci]" held fewer loci than it holds at the end of the
// file leaves the population's last loci unread: their records would still
// hold whatever an earlier file left there.
std::string check_blocks(const ObservedData& obs, const ParseResult& parsed) {
    const int populations = std::min(obs.J, MAX_POPS);
    for (int p = 0; p < populations; ++p)
        if (parsed.block_seen[p] && parsed.block_loci[p] < obs.I)
            return "the \"[pop]=\" block of population " + std::to_string(p + 1) + " gives " +
                   std::to_string(parsed.block_loci[p]) + " loci, fewer than the " + std::to_string(obs.I) +
                   " of \"[loci]=\"";
    return "";
}

std::string check_counts(const ObservedData& obs, const RunSettings& settings) {
    const long long needed = static_cast<long long>(std::max(settings.bias_hidden, 0)) + std::max(settings.bias_fixed, 0);
    for (int i = 0; i < obs.I; ++i) {
        long long scored = 0;
        for (int p = 0; p < obs.J; ++p) {
            const LocusSample& s = obs.at(p, i);
            if (s.nb_indiv < 1)
                return record_name(p, i) + ": " + std::to_string(s.nb_indiv) + " individuals scored (at least 1 needed)";
            if (s.nb_band < 0 || s.nb_band > s.nb_indiv)
                return record_name(p, i) + ": band count " + std::to_string(s.nb_band) + " is outside 0.." +
                       std::to_string(s.nb_indiv);
            scored += s.nb_indiv;
        }
        // The totals of a locus are 32-bit counts, in the statistics and in
        // the simulation.
        if (scored > INT32_MAX)
            return "locus " + std::to_string(i + 1) + ": " + std::to_string(scored) +
                   " individuals scored in all, more than the " + std::to_string(INT32_MAX) + " a count can hold";
        if (scored < needed)
            return "locus " + std::to_string(i + 1) + ": " + std::to_string(scored) +
                   " individuals scored in all, fewer than the " + std::to_string(needed) +
                   " that the options -bh and -bf require of a simulated locus";
    }
    return "";
}

InputRefusal first_refusal(const ObservedData& obs, const ParseResult& parsed, const RunSettings& settings) {
    if (!parsed.error.empty()) return {InputCheck::parse, parsed.error, parsed.missing_locus};
    std::string reason = check_dimensions(obs, parsed, settings);
    if (!reason.empty()) return {InputCheck::dimensions, reason};
    reason = check_blocks(obs, parsed);
    if (!reason.empty()) return {InputCheck::blocks, reason};
    reason = check_counts(obs, settings);
    if (!reason.empty()) return {InputCheck::counts, reason};
    return {};
}

bool counts_echoed(const InputRefusal& refusal) {
    return refusal.check == InputCheck::none || refusal.check == InputCheck::counts;
}

std::string refusal_message(const InputRefusal& refusal, const std::string& file_name) {
    if (refusal.missing_locus) return refusal.reason;
    return "Input file \"" + file_name + "\": " + refusal.reason;
}

void write_check_header(std::ostream& check, const RunSettings& settings, const OutputNames& names) {
    check << "File to check that the input file is read correctly." << std::endl << std::endl;
    check << "There are " << settings.nb_class_fis
          << " quantiles for each population used as summary statistics for Fis." << std::endl;
    check << "There are " << settings.nb_class_fst
          << " quantiles for each population used as summary statistics for each Fst." << std::endl;
    check << "There are " << settings.nb_final << " outputs." << std::endl;
    check << "Acceptance ration is " << settings.ratio << std::endl << std::endl;
    check << "Output file names prefix is \"" << names.file_prefix << "\"" << std::endl;
    check << "Output file directory is \"" << names.odir << "\"" << std::endl;
    if (settings.stats_given)
        check << "Output file names prefix for appending statistics is \"" << settings.stats_prefix << "\"" << std::endl
              << std::endl;
    check << "Input file is \"" << names.file_name << "\"" << std::endl << std::endl;
}

void write_check_counts(std::ostream& check, const ObservedData& obs) {
    check << "Allele counts:" << std::endl;
    for (int p = 0; p < obs.J; ++p) {
        for (int i = 0; i < obs.I; ++i)
            check << "Pop. " << p + 1 << " locus " << i + 1 << " : " << std::setw(3) << obs.at(p, i).nb_indiv << " "
                  << obs.at(p, i).nb_band << std::endl;
        check << std::endl;
    }
}

void compute_observed_stats(ObservedData& obs, const RunSettings& settings) {
    std::vector<int> band_total(obs.I, 0), indiv_total(obs.I, 0);
    for (int i = 0; i < obs.I; ++i)
        for (int p = 0; p < obs.J; ++p) {
            band_total[i] += obs.at(p, i).nb_band;
            indiv_total[i] += obs.at(p, i).nb_indiv;
        }
    std::vector<double> values(obs.I);
    for (int p = 0; p < obs.J; ++p) {
        for (int i = 0; i < obs.I; ++i)
            values[i] = double(obs.at(p, i).nb_band) / double(obs.at(p, i).nb_indiv);
        quantile_stats(values.data(), obs.I, settings.nb_class_fis, &obs.target_fis[size_t(p) * settings.nb_class_fis]);
    }
    for (int p = 0; p < obs.J; ++p) {
        for (int i = 0; i < obs.I; ++i) {
            const double own = double(obs.at(p, i).nb_band) / double(obs.at(p, i).nb_indiv);
            values[i] = locus_fst(own, pooled_band_proportion(band_total[i], indiv_total[i]));
        }
        quantile_stats(values.data(), obs.I, settings.nb_class_fst, &obs.target_fst[size_t(p) * settings.nb_class_fst]);
    }
}

std::string read_input(std::istream& in, const RunSettings& settings, const OutputNames& names, ObservedData& obs) {
    const std::string check_name = check_file_name(names);
    std::ofstream check;
    open_output(check, check_name, CHECK_FILE);
    write_check_header(check, settings, names);

    const ParseResult parsed = parse_input(in, obs, check);
    const InputRefusal refusal = first_refusal(obs, parsed, settings);
    if (counts_echoed(refusal)) {
        write_check_counts(check, obs);
        finish_output(check, check_name, CHECK_FILE);
    }
    if (refusal) return refusal_message(refusal, names.file_name);
    compute_observed_stats(obs, settings);
    return "";
}
