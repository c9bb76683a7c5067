// Fuzz target: one whole input file through the reader's non-exiting steps,
// as read_input runs them: the parse, the reader's checks (first_refusal),
// the count echo when the checks let it be written and, when every check
// accepts, the observed statistics. Whatever the bytes, the result is observed data or a refusal
// with its reason, never a read or write outside the tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "observed.h"
#include "reader.h"
#include "settings.h"

namespace {

// Writes to a stream without a buffer are dropped: the check file's text is
// not what is under test, only that writing it stays in bounds.
std::ostream& null_stream() {
    static std::ostream sink(nullptr);
    sink.clear();
    return sink;
}

void clear(ObservedData& obs) {
    std::memset(static_cast<void*>(obs.pop_target.data()), 0, obs.pop_target.size() * sizeof(LocusSample));
    obs.I = 0;
    obs.J = 0;
}

void read_one_file(const std::string& text, const RunSettings& settings, ObservedData& obs) {
    std::istringstream in(text);
    const ParseResult parsed = parse_input(in, obs, null_stream());
    const InputRefusal refusal = first_refusal(obs, parsed, settings);
    if (counts_echoed(refusal)) write_check_counts(null_stream(), obs);
    if (refusal) return;
    compute_observed_stats(obs, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One table for the whole session, cleared per input so that every
    // input is reproducible on its own.
    static ObservedData obs;
    clear(obs);

    const std::string text(reinterpret_cast<const char*>(data), size);
    static const RunSettings defaults;
    read_one_file(text, defaults, obs);

    // The same bytes as a second input file after the bundled example, with
    // the smallest statistics: the dimensions and counts of the first file
    // stay in the table, as they do in a run over several files.
    static const std::string example =
        "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n3 19 0\n[pop]=2\n1 18 9\n2 20 20\n3 20 1\n";
    RunSettings small;
    small.nb_class_fis = 1;
    small.nb_class_fst = 1;
    small.bias_hidden = 0;
    clear(obs);
    read_one_file(example, small, obs);
    read_one_file(text, small, obs);
    return 0;
}
