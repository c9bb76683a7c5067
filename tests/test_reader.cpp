// The input reader: chunk parsing, the check file, the refusals of unusable
// files and the observed quantile statistics.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ios>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "reader.h"
#include "test_support.h"

namespace {

const char* const example_input =
    "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n3 19 0\n[pop]=2\n1 18 9\n2 20 20\n3 20 1\n";

struct Parsed {
    ObservedData obs;
    ParseResult result;
    std::string check;
};

Parsed parse(const std::string& text, int I = 0, int J = 0) {
    Parsed p;
    p.obs.I = I;
    p.obs.J = J;
    std::istringstream in(text);
    std::ostringstream check;
    p.result = parse_input(in, p.obs, check);
    p.check = check.str();
    return p;
}

// Serves `text` up to byte `fail_at`, then fails as a file stream's buffer
// does when read(2) fails: it throws std::ios_base::failure with the
// system's error code.
class FailingBuffer : public std::streambuf {
public:
    FailingBuffer(std::string text, std::size_t fail_at) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + fail_at);
    }

protected:
    int_type underflow() override {
        throw std::ios_base::failure("read error", std::error_code(EIO, std::system_category()));
    }

private:
    std::string text_;
};

// Serves `prefix`, then `count` copies of `fill` (endless by default), then
// `suffix`, without holding the long stretch: the input of a file far
// longer than anything valid, or of an endless pipe.
class GeneratedBuffer : public std::streambuf {
public:
    GeneratedBuffer(std::string prefix, char fill, std::size_t count = std::numeric_limits<std::size_t>::max(),
                    std::string suffix = "")
        : prefix_(std::move(prefix)), suffix_(std::move(suffix)), block_(1 << 16, fill), left_(count) {
        setg(prefix_.data(), prefix_.data(), prefix_.data() + prefix_.size());
    }

protected:
    int_type underflow() override {
        if (left_ > 0) {
            const std::size_t n = std::min(left_, block_.size());
            left_ -= n;
            setg(block_.data(), block_.data(), block_.data() + n);
        } else if (!suffix_done_) {
            suffix_done_ = true;
            setg(suffix_.data(), suffix_.data(), suffix_.data() + suffix_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::string prefix_, suffix_, block_;
    std::size_t left_;
    bool suffix_done_ = false;
};

ParseResult parse_stream(std::streambuf& buffer, ObservedData& obs, std::size_t max_text = MAX_TEXT) {
    std::istream in(&buffer);
    std::ostringstream check;
    return parse_input(in, obs, check, max_text);
}

}  // namespace

TEST(ReaderParse, ExampleFileFillsTheTable) {
    Parsed p = parse(example_input);
    ASSERT_EQ(p.result.error, "");
    EXPECT_EQ(p.obs.I, 3);
    EXPECT_EQ(p.obs.J, 2);
    const int expected[2][3][2] = {{{20, 5}, {20, 17}, {19, 0}}, {{18, 9}, {20, 20}, {20, 1}}};
    for (int pop = 0; pop < 2; ++pop)
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.obs.at(pop, i).nb_indiv, expected[pop][i][0]);
            EXPECT_EQ(p.obs.at(pop, i).nb_band, expected[pop][i][1]);
        }
    EXPECT_EQ(p.check, "There are 3 loci.\n\nThere are 2 populations.\n\n");
}

TEST(ReaderParse, ChunkAndKeyRules) {
    // Free text before a key in the same chunk is ignored.
    EXPECT_EQ(parse("my data, version 2\n[loci]=3\n").obs.I, 3);
    // A blank before the '=' hides the key.
    EXPECT_EQ(parse("[loci] =3\n", 7).obs.I, 7);
    // A '=' inside a comment cuts the chunk; the rest starts the next one.
    EXPECT_EQ(parse("comment a=b\n[loci]=4 loci\n").obs.I, 4);
    // A repeated key replaces the earlier value; trailing text is ignored.
    EXPECT_EQ(parse("[populations]=2\n[populations]=5 pops\n").obs.J, 5);
    // A missing value keeps what the dimension held.
    EXPECT_EQ(parse("[populations]=x\n", 0, 9).obs.J, 9);
}

TEST(ReaderParse, LocusLinesAcceptTrailingTokensAndCarriageReturns) {
    Parsed p = parse("[loci]=2\r\n[populations]=1\r\n[pop]=1\r\n1 20 5 extra\r\n2 10 3\r\n");
    ASSERT_EQ(p.result.error, "");
    EXPECT_EQ(p.obs.at(0, 0).nb_indiv, 20);
    EXPECT_EQ(p.obs.at(0, 1).nb_band, 3);
}

// A number ends at white space (blanks, tabs, a carriage return) or at the
// end of its line; what follows the white space is ignored. Signs and
// leading zeros are part of the number.
TEST(ReaderParse, NumbersEndAtWhiteSpaceOrTheEndOfTheLine) {
    struct Case {
        const char* text;
        int indiv;
        int band;
    } cases[] = {
        {"[loci]=1 locus\n[populations]=1 pops\n[pop]=1 first\n1 20 5 extra\n", 20, 5},
        {"[loci]=1\t\n[populations]=\t1\n[pop]=\t1\t\n\t1\t20\t5\t\n", 20, 5},
        {"[loci]=1\r\n[populations]=1\r\n[pop]=1\r\n1 20 5\r\n", 20, 5},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5\r", 20, 5},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5", 20, 5},
        {"[loci]=+01\n[populations]=001\n[pop]=+001\n+001 020 007\n", 20, 7},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 +20 -0 x\n", 20, 0},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5 0.25\n", 20, 5},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        ASSERT_EQ(p.result.error, "") << c.text;
        EXPECT_EQ(p.obs.I, 1) << c.text;
        EXPECT_EQ(p.obs.J, 1) << c.text;
        EXPECT_TRUE(p.result.block_seen[0]) << c.text;
        EXPECT_EQ(p.obs.at(0, 0).nb_indiv, c.indiv) << c.text;
        EXPECT_EQ(p.obs.at(0, 0).nb_band, c.band) << c.text;
    }
}

TEST(ReaderParse, BlockBeforeLociReadsNoLinesAndSurplusLinesAreIgnored) {
    Parsed p = parse("[pop]=2\n1 7 7\n[loci]=1\n[populations]=2\n[pop]=1\n1 20 5\n2 30 3\n");
    ASSERT_EQ(p.result.error, "");
    EXPECT_EQ(p.obs.at(0, 0).nb_indiv, 20);
    EXPECT_EQ(p.obs.at(1, 0).nb_indiv, 0);  // the early block's line was a plain chunk
    EXPECT_TRUE(p.result.block_seen[1]);
}

TEST(ReaderParse, MissingLocusNamesPopulationAndLocus) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[loci]=2\n[pop]=2\n2 20 5\n", "Could not find allele count for population 2 at locus 1"},
        {"[loci]=3\n[pop]=1\n1 20 5\n2 20 5\n[pop]=2\n", "Could not find allele count for population 1 at locus 3"},
        {"[loci]=2\n[pop]=1\n1 20 5\n", "Could not find allele count for population 1 at locus 2"},
        {"[loci]=2\n[pop]=1\n\n1 20 5\n", "Could not find allele count for population 1 at locus 1"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_TRUE(p.result.missing_locus) << c.text;
        EXPECT_EQ(p.result.error, c.message) << c.text;
    }
}

// A number whose digits are followed directly by anything but white space
// or the end of its line is refused with the text as it was typed, up to
// the next white space; the record and the dimension keep what they held.
TEST(ReaderFailure, NumbersWithTextGluedToTheirDigitsAreRefused) {
    const std::string head = "[loci]=1\n[populations]=1\n[pop]=1\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {head + "1 20 0.25\n", "population 1, locus 1: the band count \"0.25\" is not a whole number"},
        {head + "1 20 5x\n", "population 1, locus 1: the band count \"5x\" is not a whole number"},
        {head + "1 20 0x5\n", "population 1, locus 1: the band count \"0x5\" is not a whole number"},
        {head + "1 20 -1.5 extra\n", "population 1, locus 1: the band count \"-1.5\" is not a whole number"},
        {head + "1 20 5,\r\n", "population 1, locus 1: the band count \"5,\" is not a whole number"},
        {head + "1 20 99999999999x\n", "population 1, locus 1: the band count \"99999999999x\" is not a whole number"},
        {head + "1 5.5 3\n", "population 1, locus 1: the number of individuals scored \"5.5\" is not a whole number"},
        {head + "1 20.5 5\n", "population 1, locus 1: the number of individuals scored \"20.5\" is not a whole number"},
        {head + "1 +20;5\n", "population 1, locus 1: the number of individuals scored \"+20;5\" is not a whole number"},
        {head + "1.0 20 5\n", "population 1, locus 1: the locus number \"1.0\" is not a whole number"},
        {head + "1,20,5\n", "population 1, locus 1: the locus number \"1,20,5\" is not a whole number"},
        {"[loci]=1.5\n", "the value \"1.5\" of \"[loci]=\" is not a whole number"},
        {"[loci]=3[populations]=2\n", "the value \"3[populations]=2\" of \"[loci]=\" is not a whole number"},
        {"[loci]=1\n[populations]=2x\n", "the value \"2x\" of \"[populations]=\" is not a whole number"},
        {"[loci]=1\n[populations]=1\n[pop]=1.\n1 20 5\n", "the value \"1.\" of \"[pop]=\" is not a whole number"},
        {"[loci]=1\n[populations]=1\n[pop]=0x1\n1 20 5\n", "the value \"0x1\" of \"[pop]=\" is not a whole number"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text, 7, 9);
        EXPECT_EQ(p.result.error, c.error) << c.text;
        EXPECT_FALSE(p.result.missing_locus) << c.text;
        EXPECT_EQ(p.obs.at(0, 0).nb_indiv, 0) << c.text;
        EXPECT_EQ(p.obs.at(0, 0).nb_band, 0) << c.text;
        EXPECT_EQ(p.obs.I, c.text.rfind("[loci]=1\n", 0) == 0 ? 1 : 7) << c.text;
        EXPECT_EQ(p.obs.J, c.text.find("[populations]=1\n") != std::string::npos ? 1 : 9) << c.text;
    }
    // The check file echoes the dimension as it stays.
    EXPECT_EQ(parse("[loci]=1.5\n", 7).check, "There are 7 loci.\n\n");

    // The locus number is compared as its digits read: a wrong number with
    // text glued to it is a missing locus.
    Parsed p = parse(head + "2x 20 5\n");
    EXPECT_TRUE(p.result.missing_locus);
    EXPECT_EQ(p.result.error, "Could not find allele count for population 1 at locus 1");

    // The driver's message names the file.
    RunSettings settings;
    const OutputNames names{"", "reader_test_glued", "in.txt"};
    std::istringstream in(head + "1 20 0.25\n");
    ObservedData obs;
    EXPECT_EQ(read_input(in, settings, names, obs),
              "Input file \"in.txt\": population 1, locus 1: the band count \"0.25\" is not a whole number");
    std::remove("reader_test_glued_check-input.txt");
}

TEST(ReaderChecks, UnusableFilesAreRefusedWithTheirReason) {
    RunSettings settings;
    struct Case {
        const char* text;
        const char* reason;  // a part of the message
    } cases[] = {
        {"[populations]=1\n", "no number of loci"},
        {"[loci]=0\n", "number of loci 0 is outside 1..5000"},
        {"[loci]=5001\n", "number of loci 5001 is outside 1..5000"},
        {"[loci]=1\n[pop]=1\n1 5 1\n", "number of populations 0 is outside 1..60"},
        {"[loci]=1\n[populations]=61\n", "number of populations 61 is outside 1..60"},
        {"[loci]=1\n[populations]=1\n[pop]=0\n", "population number 0 is outside 1..60"},
        {"[loci]=1\n[populations]=1\n[pop]=61\n", "population number 61 is outside 1..60"},
        {"[loci]=1\n[populations]=1\n[pop]=\n", "carries no population number"},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 1\n[pop]=2\n1 5 1\n", "population number 2 is outside 1..1"},
        {"[loci]=1\n[populations]=2\n[pop]=2\n1 5 1\n", "population 1 has no \"[pop]=\" block"},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 0 0\n", "0 individuals scored"},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 -1\n", "band count -1 is outside 0..5"},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 6\n", "band count 6 is outside 0..5"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        const std::string reason = first_refusal(p.obs, p.result, settings).reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " gave: " << reason;
    }
}

TEST(ReaderChecks, StatisticsCapacityAndSimulableLoci) {
    RunSettings settings;
    Parsed p = parse("[loci]=1\n[populations]=41\n");
    for (int j = 0; j < 41; ++j) p.result.block_seen[j] = true;
    EXPECT_NE(check_dimensions(p.obs, p.result, settings).find("exceed the 1000"), std::string::npos);  // 41 x 25
    p.obs.J = 40;
    p.result.block_seen[40] = false;
    EXPECT_EQ(check_dimensions(p.obs, p.result, settings), "");  // 40 x 25 fits exactly

    // A locus needs max(bh,0) + max(bf,0) individuals scored in all.
    Parsed q = parse("[loci]=1\n[populations]=2\n[pop]=1\n1 1 0\n[pop]=2\n1 2 0\n");
    settings.bias_hidden = 2;
    settings.bias_fixed = 1;
    EXPECT_EQ(check_counts(q.obs, settings), "");
    settings.bias_fixed = 2;
    EXPECT_NE(check_counts(q.obs, settings).find("3 individuals scored in all, fewer than the 4"), std::string::npos);
    settings.bias_hidden = -5;
    EXPECT_EQ(check_counts(q.obs, settings), "");
}

TEST(ReaderCheckFile, ExampleGivesTheDocumentedLines) {
    RunSettings settings;
    OutputNames names{"", "reader_test_alleles", "alleles.txt"};
    std::istringstream in(example_input);
    ObservedData obs;
    read_input(in, settings, names, obs);
    const std::vector<std::string> expected = {
        "File to check that the input file is read correctly.",
        "",
        "There are 15 quantiles for each population used as summary statistics for Fis.",
        "There are 25 quantiles for each population used as summary statistics for each Fst.",
        "There are 5000 outputs.",
        "Acceptance ration is 0.005",
        "",
        "Output file names prefix is \"reader_test_alleles\"",
        "Output file directory is \"\"",
        "Input file is \"alleles.txt\"",
        "",
        "There are 3 loci.",
        "",
        "There are 2 populations.",
        "",
        "Allele counts:",
        "Pop. 1 locus 1 :  20 5",
        "Pop. 1 locus 2 :  20 17",
        "Pop. 1 locus 3 :  19 0",
        "",
        "Pop. 2 locus 1 :  18 9",
        "Pop. 2 locus 2 :  20 20",
        "Pop. 2 locus 3 :  20 1",
        "",
    };
    const std::string name = "reader_test_alleles_check-input.txt";
    const std::string text = test_support::read_file(name);
    EXPECT_EQ(test_support::split_lines(text), expected);
    EXPECT_EQ(text.back(), '\n');
    std::remove(name.c_str());
}

TEST(ReaderCheckFile, StatisticsLinesAndCountWidths) {
    RunSettings settings;
    settings.stats_given = true;
    settings.stats_prefix = "stats.txt";
    std::ostringstream header;
    write_check_header(header, settings, OutputNames{"out/", "p", "in.txt"});
    const std::vector<std::string> lines = test_support::split_lines(header.str());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[8], "Output file directory is \"out/\"");
    EXPECT_EQ(lines[9], "Output file names prefix for appending statistics is \"stats.txt\"");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "Input file is \"in.txt\"");

    ObservedData obs;
    obs.I = 2;
    obs.J = 1;
    obs.at(0, 0) = {1234, 3, 0.0};
    obs.at(0, 1) = {5, 0, 0.0};
    std::ostringstream counts;
    write_check_counts(counts, obs);
    EXPECT_EQ(counts.str(), "Allele counts:\nPop. 1 locus 1 : 1234 3\nPop. 1 locus 2 :   5 0\n\n");
}

TEST(ReaderStatistics, PerLocusValuesAndQuantileIndices) {
    RunSettings settings;
    settings.nb_class_fis = 3;
    settings.nb_class_fst = 15;
    // Locus 1: 5/20 and 15/20 (pooled 0.5); locus 2: no band anywhere;
    // locus 3: every individual carries the band; locus 4: 2/10 and 6/10.
    Parsed p = parse("[loci]=4\n[populations]=2\n[pop]=1\n1 20 5\n2 10 0\n3 8 8\n4 10 2\n"
                     "[pop]=2\n1 20 15\n2 12 0\n3 9 9\n4 10 6\n");
    ASSERT_EQ(p.result.error, "");
    compute_observed_stats(p.obs, settings);
    // Fis values of population 1 sorted: 0, 0.2, 0.25, 1; I = 4, K = 3 takes indices 1, 2, 3.
    EXPECT_DOUBLE_EQ(p.obs.target_fis[0], 0.2);
    EXPECT_DOUBLE_EQ(p.obs.target_fis[1], 0.25);
    EXPECT_DOUBLE_EQ(p.obs.target_fis[2], 1.0);
    EXPECT_DOUBLE_EQ(p.obs.target_fis[3], 0.6);  // population 2 starts at j x K
    // Fst values of population 1 sorted: -0.5 (two loci: -0.5, 0.2/0.4-1), 0, 0;
    // locus 4 pooled 0.4: 0.2/0.4 - 1 = -0.5; locus 1: -0.5; loci 2 and 3: 0.
    const int indices[15] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    const double sorted_pop1[4] = {-0.5, -0.5, 0.0, 0.0};
    const double sorted_pop2[4] = {0.0, 0.0, 0.5, 0.5};
    for (int c = 0; c < 15; ++c) {
        EXPECT_DOUBLE_EQ(p.obs.target_fst[c], sorted_pop1[indices[c]]) << c;
        EXPECT_DOUBLE_EQ(p.obs.target_fst[15 + c], sorted_pop2[indices[c]]) << c;
    }
}

TEST(ReaderFailure, UnusableFilesAreRefusedWithTheirMessage) {
    struct Case {
        const char* text;
        const char* message;  // what the driver prints on standard error
    } cases[] = {
        {"[loci]=2\n[populations]=2\n[pop]=2\n2 20 5\n",
         "Could not find allele count for population 2 at locus 1"},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 9\n",
         "Input file \"counts.txt\": population 1, locus 1: band count 9 is outside 0..5"},
    };
    RunSettings settings;
    const OutputNames names{"", "reader_test_fail", "counts.txt"};
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        ObservedData obs;
        EXPECT_EQ(read_input(in, settings, names, obs), c.message) << c.text;
    }
    std::remove("reader_test_fail_check-input.txt");
}

// A read that fails at any byte of the file, the first, one inside the
// header or one inside a locus line, even in place of the end of the file,
// stops the parse with the system's reason; it is never taken for the end of
// a line or of the file.
TEST(ReaderFailure, ReadErrorAtAnyByteGivesTheSystemsReason) {
    const std::string text = example_input;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        FailingBuffer buffer(text, at);
        ObservedData obs;
        const ParseResult result = parse_stream(buffer, obs);
        EXPECT_EQ(result.error, "read error: Input/output error") << "at byte " << at;
        EXPECT_FALSE(result.missing_locus) << "at byte " << at;
    }

    // The driver's message names the file.
    const std::size_t offsets[] = {0, text.find("pulations"), text.find("=2") + 1, text.find("2 20 17") + 3};
    RunSettings settings;
    const OutputNames names{"", "reader_test_read_error", "in.txt"};
    for (std::size_t at : offsets) {
        FailingBuffer buffer(text, at);
        std::istream in(&buffer);
        ObservedData obs;
        EXPECT_EQ(read_input(in, settings, names, obs), "Input file \"in.txt\": read error: Input/output error")
            << "at byte " << at;
    }
    std::remove("reader_test_read_error_check-input.txt");
}

// No stretch that the reader holds grows past its bound: a line of that many
// characters is read, one more is refused, and an endless key line, "[pop]="
// line or locus line ends the parse, as an endless text without '=' does.
// The cases take a bound of 16 characters; the last one the reader's own.
TEST(ReaderFailure, StretchesLongerThanTheBoundAreRefused) {
    const std::string line_too_long =
        "more than 16 characters in one line: no input file of counts holds so long a text";
    struct Case {
        const char* label;
        GeneratedBuffer buffer;
        std::size_t bound;
        std::string error;
    } cases[] = {
        {"a key line of the bound", {"[loci]=3", ' ', 15, "\n[populations]=1"}, 16, ""},
        {"a key line one over the bound", {"[loci]=3", ' ', 16, "\n"}, 16, line_too_long},
        {"a locus line of the bound", {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5", ' ', 10, "\n"}, 16, ""},
        {"a locus line one over the bound", {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5", ' ', 11, "\n"}, 16,
         line_too_long},
        {"a chunk of the bound", {"", 'y', 10, "[loci]=2\n"}, 16, ""},
        {"a chunk one over the bound", {"", 'y', 11, "[loci]=2\n"}, 16,
         "more than 16 characters without a '=': no input file of counts holds so long a text"},
        {"an endless key line of zero bytes", {"[loci]=", '\0'}, 16, line_too_long},
        {"an endless \"[pop]=\" line", {"[pop]=1", 'y'}, 16, line_too_long},
        {"an endless locus line", {"[loci]=3\n[populations]=1\n[pop]=1\n1 20 ", '7'}, 16, line_too_long},
        {"an endless text without '='", {"", 'y'}, 16,
         "more than 16 characters without a '=': no input file of counts holds so long a text"},
        {"an endless locus line and the reader's bound", {"[loci]=3\n[populations]=1\n[pop]=1\n1 20 ", '7'}, MAX_TEXT,
         "more than 67108864 characters in one line: no input file of counts holds so long a text"},
    };
    for (Case& c : cases) {
        ObservedData obs;
        const ParseResult result = parse_stream(c.buffer, obs, c.bound);
        EXPECT_EQ(result.error, c.error) << c.label;
        EXPECT_FALSE(result.missing_locus) << c.label;
    }
}

TEST(ReaderFailure, UncreatableCheckFileIsReported) {
    RunSettings settings;
    OutputNames names{"/nonexistent-dir/", "x", "in.txt"};
    std::istringstream in(example_input);
    ObservedData obs;
    EXPECT_EXIT(read_input(in, settings, names, obs), testing::ExitedWithCode(1),
                "/nonexistent-dir/x_check-input.txt");
}

// The checks run in one fixed order, and the refusal tells which one spoke:
// the check file echoes the counts only past the block check.
TEST(ReaderChecks, FirstRefusalTakesTheChecksInOrder) {
    RunSettings settings;
    struct Case {
        const char* text;
        InputCheck check;
        bool echoed;
        const char* message;
    } cases[] = {
        {"[loci]=2\n[populations]=1\n[pop]=1\n1 5 1\n", InputCheck::parse, false,
         "Could not find allele count for population 1 at locus 2"},
        {"[loci]=x\n", InputCheck::parse, false, "Input file \"in.txt\": the value of \"[loci]=\" is not a number"},
        // Two populations without blocks and a bad count: the dimensions first.
        {"[loci]=1\n[populations]=3\n[pop]=1\n1 5 9\n", InputCheck::dimensions, false,
         "Input file \"in.txt\": population 2 has no \"[pop]=\" block"},
        // A short block and a bad count: the blocks first.
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 9\n[loci]=2\n", InputCheck::blocks, false,
         "Input file \"in.txt\": the \"[pop]=\" block of population 1 gives 1 loci, fewer than the 2 of \"[loci]=\""},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 5 9\n", InputCheck::counts, true,
         "Input file \"in.txt\": population 1, locus 1: band count 9 is outside 0..5"},
        {example_input, InputCheck::none, true, ""},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        const InputRefusal refusal = first_refusal(p.obs, p.result, settings);
        EXPECT_EQ(refusal.check, c.check) << c.text;
        EXPECT_EQ(counts_echoed(refusal), c.echoed) << c.text;
        if (refusal) {
            EXPECT_EQ(refusal_message(refusal, "in.txt"), c.message) << c.text;
        }
    }
}
