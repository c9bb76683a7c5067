// The built zorvirun program against bad input, one row of the table per
// case, each in a fresh temporary directory with small settings: malformed,
// truncated, out-of-limit and unreadable input files, bad option values,
// output places that cannot be written, output files whose writes fail, and
// a bad file after a good one. Every row must end
// by itself (a time-out fails it), without a signal, with its message and
// status, and leave exactly the files it names: a refused file never gets
// posterior files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace program_run;
using test_support::read_file;

namespace {

// The bundled example and variants of it.
const std::string example =
    "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n3 19 0\n[pop]=2\n1 18 9\n2 20 20\n3 20 1\n";
const std::string short_block =
    "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 17\n[pop]=2\n1 18 9\n2 20 20\n3 20 1\n";
const std::string crlf_example =
    "[loci]=3\r\n[populations]=2\r\n[pop]=1\r\n1 20 5\r\n2 20 17\r\n3 19 0\r\n[pop]=2\r\n1 18 9\r\n2 20 20\r\n3 20 1\r\n";
const std::string loci_grow_after_block =
    "[loci]=2\n[populations]=2\n[pop]=1\n1 10 1\n2 10 2\n[loci]=3\n[pop]=2\n1 10 3\n2 10 4\n3 10 5\n";
const std::string binary_bytes("\x7f" "ELF\x02\x01\x01\0\0\0\0\xff\xfe\0=\x01\x02\n\x80\x90[pop\0=\xc3\x28\n", 29);
const std::string one_pop(const std::string& line) { return "[loci]=1\n[populations]=1\n[pop]=1\n" + line; }

// A file whose content is this marker is made a directory.
const std::string DIRECTORY = "<directory>";
// A file whose content is this marker is made a symbolic link to /dev/full,
// which opens for writing but refuses every write as a full disk does.
const std::string DEV_FULL = "<dev/full>";
// A file whose content begins with this marker is made a symbolic link to
// the name that follows it.
const std::string LINK = "<link>";
const std::string link_to(const std::string& target) { return LINK + target; }
bool is_link(const std::string& content) { return content.rfind(LINK, 0) == 0; }

const std::string quick = "-n 30 -ar 0.5 -nfis 3 -nfst 3 ";
const std::string job_end = "done!\n\nJob made in N seconds\n";
const std::vector<std::string> run_outputs = {"f_check-input.txt", "f_no_regression.txt", "f_regression.txt"};
const std::vector<std::string> check_only = {"f_check-input.txt"};
const std::vector<std::string> samples = {"f_Fis1.txt", "f_Fis2.txt", "f_Fst1.txt", "f_Fst2.txt"};
const std::string samples_kept =
    "Input file \"f.txt\": a posterior file could not be written, so the sample files f_Fis1.txt to f_Fst2.txt are "
    "kept\n";

struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // made before the run
    std::string args;                                        // blank-separated
    int status;
    std::string out;  // the whole standard output; "..." in front: only its end
    std::string err;  // the whole standard error
    std::vector<std::string> outputs;  // every file the run leaves, sorted
    long most_lines = -1;              // when not negative: no file the run leaves holds more lines
};

std::string refused(const std::string& reason) { return "Input file \"f.txt\": " + reason + "\n"; }

// A row for a refused input file f.txt with the small settings.
Row bad_file(const std::string& name, const std::string& text, const std::string& err) {
    return {name, {{"f.txt", text}}, quick + "f.txt", 1, "", err, check_only};
}

// A row for an option value refused at start-up.
Row bad_option(const std::string& name, const std::string& options, const std::string& err) {
    return {name, {{"f.txt", example}}, options + " f.txt", 1, "", err, {}};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

const std::vector<Row> rows = {
    // Malformed and truncated input files.
    bad_file("MissingLociKey", "[populations]=2\n[pop]=1\n1 20 5\n[pop]=2\n1 18 9\n",
             refused("no number of loci is given (\"[loci]=\")")),
    bad_file("MissingPopulationsKey", "[loci]=1\n[pop]=1\n1 20 5\n",
             refused("the number of populations 0 is outside 1..60")),
    bad_file("MissingBlock", "[loci]=1\n[populations]=2\n[pop]=1\n1 20 5\n",
             refused("population 2 has no \"[pop]=\" block")),
    bad_file("LociNotANumber", "[loci]=three\n[populations]=1\n[pop]=1\n1 20 5\n",
             refused("the value of \"[loci]=\" is not a number")),
    bad_file("LociBeyondInt", "[loci]=99999999999\n", refused("the number of loci 99999999999 is outside 1..5000")),
    bad_file("LociJustBeyondInt", "[loci]=2147483648\n", refused("the number of loci 2147483648 is outside 1..5000")),
    bad_file("PopulationsBeyondInt", "[loci]=1\n[populations]=-2147483649\n",
             refused("the number of populations -2147483649 is outside 1..60")),
    bad_file("PopBeyondInt", "[loci]=1\n[populations]=1\n[pop]=+2147483648\n1 20 5\n",
             refused("population number +2147483648 is outside 1..60")),
    bad_file("ScoredBeyondInt", one_pop("1 2147483648 5\n"),
             refused("population 1, locus 1: 2147483648 individuals scored, more than the 2147483647 a count can hold")),
    bad_file("ScoredBelowInt", one_pop("1 -2147483649 5\n"),
             refused("population 1, locus 1: -2147483649 individuals scored (at least 1 needed)")),
    bad_file("BandCountBeyondInt", one_pop("1 20 99999999999\n"),
             refused("population 1, locus 1: band count 99999999999 is outside 0..20")),
    bad_file("PopulationsNotANumber", "[loci]=3\n[populations]=two\n",
             refused("the value of \"[populations]=\" is not a number")),
    bad_file("PopNotANumber", "[loci]=1\n[populations]=1\n[pop]=one\n1 20 5\n",
             refused("a \"[pop]=\" line carries no population number")),
    bad_file("BandCountNotANumber", "[loci]=2\n[populations]=1\n[pop]=1\n1 20 5\n2 20 x\n",
             refused("population 1, locus 2: the locus line holds no readable band count")),
    bad_file("ScoredNotANumber", "[loci]=2\n[populations]=1\n[pop]=1\n1 20 5\n2 many 17\n",
             refused("population 1, locus 2: the locus line holds no readable number of individuals scored")),
    // Numbers with text glued to their digits: never read as their digits.
    bad_file("BandFrequency", one_pop("1 20 0.25\n"),
             refused("population 1, locus 1: the band count \"0.25\" is not a whole number")),
    bad_file("BandCountWithALetter", one_pop("1 20 5x\n"),
             refused("population 1, locus 1: the band count \"5x\" is not a whole number")),
    bad_file("BandCountInHexadecimal", one_pop("1 20 0x5\n"),
             refused("population 1, locus 1: the band count \"0x5\" is not a whole number")),
    bad_file("ScoredDecimal", one_pop("1 5.5 3\n"),
             refused("population 1, locus 1: the number of individuals scored \"5.5\" is not a whole number")),
    bad_file("ScoredDecimalBeforeTheBandCount", one_pop("1 20.5 5\n"),
             refused("population 1, locus 1: the number of individuals scored \"20.5\" is not a whole number")),
    bad_file("LocusNumberDecimal", "[loci]=2\n[populations]=1\n[pop]=1\n1 20 5\n2.0 20 5\n",
             refused("population 1, locus 2: the locus number \"2.0\" is not a whole number")),
    bad_file("CommaSeparatedLocusLine", one_pop("1,20,5\n"),
             refused("population 1, locus 1: the locus number \"1,20,5\" is not a whole number")),
    bad_file("LociDecimal", "[loci]=1.5\n[populations]=1\n[pop]=1\n1 20 5\n",
             refused("the value \"1.5\" of \"[loci]=\" is not a whole number")),
    bad_file("PopulationsWithALetter", "[loci]=1\n[populations]=1x\n[pop]=1\n1 20 5\n",
             refused("the value \"1x\" of \"[populations]=\" is not a whole number")),
    bad_file("PopDecimal", "[loci]=1\n[populations]=1\n[pop]=1.0\n1 20 5\n",
             refused("the value \"1.0\" of \"[pop]=\" is not a whole number")),
    bad_file("TwoKeysOnOneLine", "[loci]=1[populations]=1\n[pop]=1\n1 20 5\n",
             refused("the value \"1[populations]=1\" of \"[loci]=\" is not a whole number")),
    bad_file("WrongLocusNumber", "[loci]=2\n[populations]=1\n[pop]=1\n1 20 5\n3 20 5\n",
             "Could not find allele count for population 1 at locus 2\n"),
    bad_file("BlockShorterThanLoci", short_block, "Could not find allele count for population 1 at locus 3\n"),
    bad_file("TruncatedInALine", example.substr(0, example.size() - 11),
             refused("population 2, locus 2: the locus line holds no readable band count")),
    bad_file("TruncatedInABlock", example.substr(0, example.size() - 15),
             "Could not find allele count for population 2 at locus 2\n"),
    bad_file("EmptyFile", "", refused("no number of loci is given (\"[loci]=\")")),
    bad_file("BinaryFile", binary_bytes, refused("no number of loci is given (\"[loci]=\")")),
    {"EndlessTextWithoutAKey", {}, quick + "/dev/zero", 1, "",
     "Input file \"/dev/zero\": more than 67108864 characters without a '=': no input file of counts holds so long "
     "a text\n",
     {"zero_check-input.txt"}},
    // Reading /proc/self/mem from its start fails with EIO, as a failing disk does.
    {"ReadErrorOnTheInput", {}, quick + "/proc/self/mem", 1, "",
     "Input file \"/proc/self/mem\": read error: Input/output error\n", {"mem_check-input.txt"}},
    {"DirectoryAsInput", {{"adir", DIRECTORY}}, quick + "adir", 1, "Could not open file adir\n", "", {}},
    // Input that the reader accepts as it stands.
    {"BlockLongerThanLoci", {{"f.txt", example + "[pop]=1\n1 20 5\n2 20 17\n3 19 0\n4 20 20\n"}}, quick + "f.txt", 0,
     "..." + job_end, "", run_outputs},
    {"RepeatedBlock", {{"f.txt", example + "[pop]=1\n1 10 1\n2 10 2\n3 10 3\n"}}, quick + "f.txt", 0,
     "..." + job_end, "", run_outputs},
    {"CarriageReturnLineFeed", {{"f.txt", crlf_example}}, quick + "f.txt", 0, "..." + job_end, "", run_outputs},
    {"TextAfterWhiteSpaceSignsZerosAndTabs",
     {{"f.txt", "[loci]=1 locus\n[populations]=+01\tpops\n[pop]=1 first\n+1\t020\t-0 0.25\r\n"}}, quick + "f.txt",
     0, "..." + job_end, "", run_outputs},
    {"LargestIndividualCount", {{"f.txt", one_pop("1 2147483647 1000\n")}}, quick + "f.txt", 0, "..." + job_end, "",
     run_outputs},

    // Dimensions and counts beyond the limits.
    bad_file("NoLoci", "[loci]=0\n", refused("the number of loci 0 is outside 1..5000")),
    bad_file("TooManyLoci", "[loci]=5001\n", refused("the number of loci 5001 is outside 1..5000")),
    bad_file("TooManyPopulations", "[loci]=1\n[populations]=61\n", refused("the number of populations 61 is outside 1..60")),
    bad_file("PopulationNumberAboveJ", one_pop("1 5 1\n[pop]=2\n1 5 1\n"), refused("population number 2 is outside 1..1")),
    bad_file("PopulationNumberZero", "[loci]=1\n[populations]=1\n[pop]=0\n1 5 1\n",
             refused("population number 0 is outside 1..60")),
    bad_file("NoIndividualScored", one_pop("1 0 0\n"),
             refused("population 1, locus 1: 0 individuals scored (at least 1 needed)")),
    bad_file("BandCountAboveScored", one_pop("1 5 6\n"), refused("population 1, locus 1: band count 6 is outside 0..5")),
    bad_file("NegativeBandCount", one_pop("1 5 -1\n"), refused("population 1, locus 1: band count -1 is outside 0..5")),
    bad_file("LocusTotalBeyondThirtyTwoBits", "[loci]=1\n[populations]=2\n[pop]=1\n1 2147483647 1\n[pop]=2\n1 2 1\n",
             refused("locus 1: 2147483649 individuals scored in all, more than the 2147483647 a count can hold")),
    bad_file("BlockReadBeforeLociGrew", loci_grow_after_block,
             refused("the \"[pop]=\" block of population 1 gives 2 loci, fewer than the 3 of \"[loci]=\"")),
    {"TooFewScoredForBhAndBf", {{"f.txt", example}}, quick + "-bh 30 -bf 10 f.txt", 1, "",
     refused("locus 1: 38 individuals scored in all, fewer than the 40 that the options -bh and -bf require of a "
             "simulated locus"),
     check_only},
    {"StatisticsBeyondCapacity", {{"f.txt", example}}, "-n 601 -ar 0.5 -nfis 600 -nfst 3 f.txt", 1, "",
     refused("2 populations with 600 Fis and 3 Fst statistics exceed the 1000 statistics of a kind that a run can hold"),
     check_only},

    // Bad option values, refused before any file is read or written.
    bad_option("NoWorker", quick + "-nprocs 0", "-nprocs \"0\": at least one worker thread is needed\n"),
    bad_option("WorkersNotANumber", quick + "-nprocs many", "-nprocs \"many\": at least one worker thread is needed\n"),
    bad_option("RatioZero", quick + "-ar 0", "-ar \"0\": the acceptance ratio must lie strictly between 0 and 1\n"),
    bad_option("RatioOne", quick + "-ar 1", "-ar \"1\": the acceptance ratio must lie strictly between 0 and 1\n"),
    bad_option("RatioNotANumber", quick + "-ar half", "-ar \"half\": the acceptance ratio must lie strictly between 0 and 1\n"),
    bad_option("RatioNan", quick + "-ar nan", "-ar \"nan\": the acceptance ratio must lie strictly between 0 and 1\n"),
    bad_option("FewerAcceptedThanStatistics", quick + "-n 3",
               "-n \"3\": at least one more accepted value than statistics of each kind is needed\n"),
    bad_option("NegativeStatistics", quick + "-nfis -1", "-nfis \"-1\": the number of statistics cannot be negative\n"),
    bad_option("StatisticsBeyondInt", quick + "-nfst 99999999999",
               "-n \"30\": at least one more accepted value than statistics of each kind is needed\n"),
    bad_option("NoPilotReplicate", quick + "-n 4 -ar 0.9",
               "-n \"4\" with -ar \"0.9\" gives 0 pilot replicates (from 1 to 2147483647 can be run)\n"),
    bad_option("TooManyPilotReplicates", quick + "-ar 1e-9",
               "-n \"30\" with -ar \"1e-9\" gives 2999999999 pilot replicates (from 1 to 2147483647 can be run)\n"),
    bad_option("PilotReplicatesBeyondAnyCount", quick + "-ar 1e-300",
               "-n \"30\" with -ar \"1e-300\" gives more than 9000000000000000000 pilot replicates (from 1 to 2147483647 "
               "can be run)\n"),
    bad_option("NegativeHpdi", quick + "-hpdi -0.5", "-hpdi \"-0.5\": the HPD probability mass cannot be negative\n"),
    bad_option("HpdiNan", quick + "-hpdi nan", "-hpdi \"nan\": the HPD probability mass is not a number\n"),
    bad_option("OneAcceptedValueWithStatistics", "-n 1 -nfis 0 -nfst 0 -ar 0.01 -s st.txt",
               "-n \"1\" with -s: the variance of a posterior sample needs at least 2 accepted values\n"),
    {"ConvertWithoutStatistics", {{"f.txt", example}}, quick + "-convert f.txt", 1,
     "Statistics calculation required to convert to codominant data (use -s option)\n", "", {}},
    // Biases at the ends of the range: N - bf and the band total are compared
    // without overflow, so a very negative bias rejects nothing.
    {"MostNegativeBiasFixed", {{"f.txt", example}}, quick + "-bf -2147483648 f.txt", 0, "..." + job_end, "",
     run_outputs},
    {"BiasFixedBeyondInt", {{"f.txt", example}}, quick + "-bf -99999999999 -bh -99999999999 f.txt", 0,
     "..." + job_end, "", run_outputs},
    {"OptionNamedLastGetsNoValue", {{"f.txt", example}}, quick + "f.txt -od", 0, "..." + job_end, "", run_outputs},

    // Output places that cannot be written.
    {"OutputDirectoryMissing", {{"f.txt", example}}, quick + "-od missing/ f.txt", 1, "",
     "Could not create the check file \"missing/f_check-input.txt\": No such file or directory\n", {}},
    {"OutputDirectoryUnderARegularFile", {{"f.txt", example}, {"plain", "x"}}, quick + "-od plain/ f.txt", 1, "",
     "Could not create the check file \"plain/f_check-input.txt\": Not a directory\n", {}},
    {"PrefixIntoMissingDirectory", {{"f.txt", example}}, quick + "-o nodir/run f.txt", 1, "",
     "Could not create the check file \"nodir/run_check-input.txt\": No such file or directory\n", {}},
    {"SampleFileBlocked", {{"f.txt", example}, {"f_Fis1.txt", DIRECTORY}}, quick + "f.txt", 1, "",
     "Could not create the sample file \"f_Fis1.txt\": Is a directory\n", check_only},
    {"PosteriorFileBlocked", {{"f.txt", example}, {"f_regression.txt", DIRECTORY}}, quick + "f.txt", 1,
     "..." + job_end, "Could not create file f_regression.txt: Is a directory\n" + samples_kept,
     joined(samples, {"f_check-input.txt", "f_no_regression.txt"})},
    {"StatisticsFileUnderARegularFile", {{"f.txt", example}, {"plain", "x"}}, quick + "-s plain/stats.txt f.txt", 1,
     "..." + job_end, "Could not create file plain/stats.txt: Not a directory\n", run_outputs},

    // Output files whose writes fail: each is reported with the system's
    // reason; the check and sample files end the run, the others are reported
    // while the rest is still written.
    {"CheckFileWriteFails", {{"f.txt", example}, {"f_check-input.txt", DEV_FULL}}, quick + "f.txt", 1, "",
     "Could not write the check file \"f_check-input.txt\": No space left on device\n", {}},
    {"SampleFileWriteFails", {{"f.txt", example}, {"f_Fst1.txt", DEV_FULL}}, quick + "f.txt", 1, "... 100%",
     "Could not write the sample file \"f_Fst1.txt\": No space left on device\n",
     {"f_Fis1.txt", "f_Fis2.txt", "f_Fst2.txt", "f_check-input.txt"}},
    // A sample file is tested at every write that reaches it: a full disk
    // stops a long main run at once. Its other sample files hold a few
    // hundred of the million lines that a whole run writes to each.
    {"SampleFileWriteFailsEarlyInALongRun", {{"f.txt", example}, {"f_Fst1.txt", DEV_FULL}},
     "-n 1000000 -ar 0.5 -nfis 3 -nfst 3 f.txt", 1, "... minutes...\n",
     "Could not write the sample file \"f_Fst1.txt\": No space left on device\n",
     {"f_Fis1.txt", "f_Fis2.txt", "f_Fst2.txt", "f_check-input.txt"}, 10000},
    // Without both posterior files the sample files are kept.
    {"RegressionFileWriteFails", {{"f.txt", example}, {"f_regression.txt", DEV_FULL}}, quick + "f.txt", 1,
     "..." + job_end, "Could not write file f_regression.txt: No space left on device\n" + samples_kept,
     joined(samples, {"f_check-input.txt", "f_no_regression.txt"})},
    {"NoRegressionFileWriteFails", {{"f.txt", example}, {"f_no_regression.txt", DEV_FULL}}, quick + "f.txt", 1,
     "..." + job_end, "Could not write file f_no_regression.txt: No space left on device\n" + samples_kept,
     joined(samples, {"f_check-input.txt", "f_regression.txt"})},
    {"BothPosteriorFilesWriteFail",
     {{"f.txt", example}, {"f_regression.txt", DEV_FULL}, {"f_no_regression.txt", DEV_FULL}}, quick + "f.txt", 1,
     "..." + job_end,
     "Could not write file f_regression.txt: No space left on device\n"
     "Could not write file f_no_regression.txt: No space left on device\n" +
         samples_kept,
     joined(samples, {"f_check-input.txt"})},
    {"BothPosteriorFilesWriteFailWithKeep",
     {{"f.txt", example}, {"f_regression.txt", DEV_FULL}, {"f_no_regression.txt", DEV_FULL}},
     quick + "-keep f.txt", 1, "..." + job_end,
     "Could not write file f_regression.txt: No space left on device\n"
     "Could not write file f_no_regression.txt: No space left on device\n",
     joined(samples, {"f_check-input.txt"})},
    {"StatisticsFileWriteFails", {{"f.txt", example}, {"stats.txt", DEV_FULL}}, quick + "-s stats.txt f.txt", 1,
     "..." + job_end, "Could not write file stats.txt: No space left on device\n", run_outputs},
    {"CodominantFileWriteFails", {{"f.txt", example}, {"f_codominant.txt", DEV_FULL}},
     quick + "-s stats.txt -convert f.txt", 1, "..." + job_end,
     "Could not write file f_codominant.txt: No space left on device\n", joined(run_outputs, {"stats.txt"})},

    // Outputs that would replace or remove an input file, by any spelling:
    // refused before anything is written.
    {"SampleFileIsTheInput", {{"data_Fis1.txt", example}}, quick + "-o data data_Fis1.txt", 1, "",
     "Input file \"data_Fis1.txt\" would be replaced by the output file \"data_Fis1.txt\"\n", {}},
    {"SampleFileOfAnyPopulationCountIsTheInput", {{"data_Fst60.txt", example}}, quick + "-o data data_Fst60.txt", 1,
     "", "Input file \"data_Fst60.txt\" would be replaced by the output file \"data_Fst60.txt\"\n", {}},
    {"StatisticsFileIsTheInput", {{"f.txt", example}}, quick + "-s f.txt f.txt", 1, "",
     "Input file \"f.txt\" would be replaced by the output file \"f.txt\"\n", {}},
    {"StatisticsFileIsALaterInput", {{"f.txt", example}, {"g.txt", example}}, quick + "-s g.txt f.txt g.txt", 1, "",
     "Input file \"g.txt\" would be replaced by the output file \"g.txt\"\n", {}},
    {"OutputSpelledOtherwise", {{"f.txt", example}}, quick + "-od ./ -s f.txt f.txt", 1, "",
     "Input file \"f.txt\" would be replaced by the output file \"./f.txt\"\n", {}},
    {"CheckFileOfOneInputIsAnother", {{"f.txt", example}, {"f_check-input.txt", example}},
     quick + "f.txt ./f_check-input.txt", 1, "",
     "Input file \"./f_check-input.txt\" would be replaced by the output file \"f_check-input.txt\"\n", {}},
    {"CodominantFileIsTheInput", {{"f_codominant.txt", example}}, quick + "-o f -s s.txt -convert f_codominant.txt", 1,
     "", "Input file \"f_codominant.txt\" would be replaced by the output file \"f_codominant.txt\"\n", {}},

    // Two outputs of one command line that would be one file, by any
    // spelling, the output directory included, or by a link: refused before
    // anything is written.
    {"StatisticsFileIsTheRegressionFile", {{"f.txt", example}}, quick + "-s f_regression.txt f.txt", 1, "",
     refused("the statistics file \"f_regression.txt\" is the same file as its output file \"f_regression.txt\""), {}},
    {"StatisticsFileIsTheNoRegressionFile", {{"f.txt", example}}, quick + "-s ./f_no_regression.txt f.txt", 1, "",
     refused("the statistics file \"./f_no_regression.txt\" is the same file as its output file "
             "\"f_no_regression.txt\""),
     {}},
    {"StatisticsFileIsTheCheckFile", {{"f.txt", example}, {"d", DIRECTORY}}, quick + "-s d/../f_check-input.txt f.txt",
     1, "",
     refused("the statistics file \"d/../f_check-input.txt\" is the same file as its output file "
             "\"f_check-input.txt\""),
     {}},
    {"StatisticsFileIsAKeptSampleFile", {{"f.txt", example}}, quick + "-keep -s f_Fis1.txt f.txt", 1, "",
     refused("the statistics file \"f_Fis1.txt\" is the same file as its output file \"f_Fis1.txt\""), {}},
    {"StatisticsFileIsTheCodominantFile", {{"f.txt", example}}, quick + "-convert -s f_codominant.txt f.txt", 1, "",
     refused("the statistics file \"f_codominant.txt\" is the same file as its output file \"f_codominant.txt\""),
     {}},
    {"StatisticsFileIsAnOutputOfALaterInput", {{"f.txt", example}, {"g.txt", example}},
     quick + "-s g_regression.txt f.txt g.txt", 1, "",
     "Input file \"g.txt\": the statistics file \"g_regression.txt\" is the same file as its output file "
     "\"g_regression.txt\"\n",
     {}},
    {"StatisticsFileInTheOutputDirectory", {{"f.txt", example}, {"d", DIRECTORY}},
     quick + "-od d/ -s ../d/f_regression.txt f.txt", 1, "",
     refused("the statistics file \"d/../d/f_regression.txt\" is the same file as its output file "
             "\"d/f_regression.txt\""),
     {}},
    {"StatisticsFileLinkedToAnEarlierOutput",
     {{"f.txt", example}, {"f_regression.txt", "earlier results\n"}, {"s.txt", link_to("f_regression.txt")}},
     quick + "-s s.txt f.txt", 1, "",
     refused("the statistics file \"s.txt\" is the same file as its output file \"f_regression.txt\""), {}},
    {"TwoOutputsOfOneInputLinked",
     {{"f.txt", example}, {"f_regression.txt", "earlier results\n"}, {"f_no_regression.txt", link_to("f_regression.txt")}},
     quick + "f.txt", 1, "",
     refused("its output files \"f_regression.txt\" and \"f_no_regression.txt\" are the same file"), {}},
    // A link whose target does not exist yet is followed, link by link and
    // each relative target from the link's own directory, to the name that
    // the write creates.
    {"PosteriorFileLinkedToTheOtherNotYetWritten",
     {{"f.txt", example}, {"f_no_regression.txt", link_to("f_regression.txt")}}, quick + "f.txt", 1, "",
     refused("its output files \"f_regression.txt\" and \"f_no_regression.txt\" are the same file"), {}},
    {"StatisticsFileLinkedToAPosteriorFileNotYetWritten", {{"f.txt", example}, {"st.txt", link_to("f_regression.txt")}},
     quick + "-s st.txt f.txt", 1, "",
     refused("the statistics file \"st.txt\" is the same file as its output file \"f_regression.txt\""), {}},
    {"CheckFileLinkedToAPosteriorFileNotYetWritten",
     {{"f.txt", example}, {"f_check-input.txt", link_to("f_no_regression.txt")}}, quick + "f.txt", 1, "",
     refused("its output files \"f_check-input.txt\" and \"f_no_regression.txt\" are the same file"), {}},
    {"LinkInTheOutputDirectoryToTheStatisticsFile",
     {{"f.txt", example}, {"d/f_regression.txt", link_to("../st.txt")}}, quick + "-od d/ -s ../st.txt f.txt", 1, "",
     refused("the statistics file \"d/../st.txt\" is the same file as its output file \"d/f_regression.txt\""), {}},
    {"ChainOfTwoLinksToAPosteriorFile",
     {{"f.txt", example}, {"f_no_regression.txt", link_to("d/hop.txt")}, {"d/hop.txt", link_to("../f_regression.txt")}},
     quick + "f.txt", 1, "",
     refused("its output files \"f_regression.txt\" and \"f_no_regression.txt\" are the same file"), {}},
    {"KeptSampleFilesLinked", {{"f.txt", example}, {"f_Fst1.txt", link_to("f_Fis1.txt")}}, quick + "-keep f.txt", 1,
     "", refused("its output files \"f_Fis1.txt\" and \"f_Fst1.txt\" are the same file"), {}},
    // Links that loop never reach a file to write: refused as the write
    // would be, before anything is written.
    {"OutputNameLinksInALoop", {{"f.txt", example}, {"f_regression.txt", link_to("f_regression.txt")}},
     quick + "f.txt", 1, "", "Could not create file f_regression.txt: Too many levels of symbolic links\n", {}},
    {"StatisticsFileLinksInALoop", {{"f.txt", example}, {"st.txt", link_to("loop.txt")}, {"loop.txt", link_to("st.txt")}},
     quick + "-s st.txt f.txt", 1, "", "Could not create file st.txt: Too many levels of symbolic links\n", {}},
    // A link to a new name that no other output uses is written through.
    {"OutputLinkedToAFreshName", {{"f.txt", example}, {"f_no_regression.txt", link_to("fresh.txt")}}, quick + "f.txt", 0,
     "..." + job_end, "", {"f_check-input.txt", "f_regression.txt", "fresh.txt"}},
    // Outputs that share names but are no clash: input files of one prefix
    // (each run replaces the files of the one before), or of one name in two
    // directories, and the statistics file that every input file writes.
    {"InputFilesShareOnePrefix", {{"f.txt", example}, {"g.txt", example}}, quick + "-o out -s st.txt f.txt g.txt", 0,
     "..." + job_end, "", {"out_check-input.txt", "out_no_regression.txt", "out_regression.txt", "st.txt"}},
    {"InputFilesOfOneNameInTwoDirectories", {{"d1/f.txt", example}, {"d2/f.txt", example}},
     quick + "-s st.txt -convert d1/f.txt ./d2/../d2/f.txt", 0, "..." + job_end, "",
     joined(run_outputs, {"f_codominant.txt", "st.txt"})},
    {"OutputsOnOneDevice",
     {{"f.txt", example}, {"f_regression.txt", link_to("/dev/null")}, {"f_no_regression.txt", link_to("/dev/null")}},
     quick + "-s /dev/null f.txt", 0, "..." + job_end, "", check_only},

    // A bad file after a good one: the good one's outputs stay, the bad one
    // gets its check file only.
    {"SecondFileBlockShorter", {{"f.txt", example}, {"g.txt", short_block}}, quick + "f.txt g.txt", 1, "..." + job_end,
     "Could not find allele count for population 1 at locus 3\n", joined(run_outputs, {"g_check-input.txt"})},
    {"SecondFileBandCountAboveScored", {{"f.txt", example}, {"g.txt", one_pop("1 5 6\n")}}, quick + "f.txt g.txt", 1,
     "..." + job_end, "Input file \"g.txt\": population 1, locus 1: band count 6 is outside 0..5\n",
     joined(run_outputs, {"g_check-input.txt"})},
    {"SecondFileBandFrequency", {{"f.txt", example}, {"g.txt", one_pop("1 20 0.25\n")}}, quick + "f.txt g.txt", 1,
     "..." + job_end,
     "Input file \"g.txt\": population 1, locus 1: the band count \"0.25\" is not a whole number\n",
     joined(run_outputs, {"g_check-input.txt"})},
    // The first file's counts are still in the table: the second file's
    // short block must not take them for its own.
    {"SecondFileBlockReadBeforeLociGrew", {{"f.txt", example}, {"g.txt", loci_grow_after_block}},
     quick + "f.txt g.txt", 1, "..." + job_end,
     "Input file \"g.txt\": the \"[pop]=\" block of population 1 gives 2 loci, fewer than the 3 of \"[loci]=\"\n",
     joined(run_outputs, {"g_check-input.txt"})},
    {"SecondFileDirectory", {{"f.txt", example}, {"adir", DIRECTORY}}, quick + "f.txt adir", 1,
     "..." + job_end + "Could not open file adir\n", "", run_outputs},
};

// Every file and directory below `dir`, relative to it, but the row's own
// (with what they hold, and the directories that hold them).
std::vector<std::string> left_files(const fs::path& dir, const Row& row) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();  // symbolic links as they stand
        const bool own = std::any_of(row.files.begin(), row.files.end(),
                                     [&](const auto& f) {
                                         return name == f.first || name.rfind(f.first + "/", 0) == 0 ||
                                                f.first.rfind(name + "/", 0) == 0;
                                     });
        if (!own) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class BadInput : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        for (const auto& [name, content] : GetParam().files) {
            fs::create_directories((dir / name).parent_path());
            if (content == DIRECTORY)
                fs::create_directory(dir / name);
            else if (content == DEV_FULL)
                fs::create_symlink("/dev/full", dir / name);
            else if (is_link(content))
                fs::create_symlink(content.substr(LINK.size()), dir / name);
            else
                std::ofstream(dir / name, std::ios::binary) << content;
        }
    }
    const test_support::TempDir tmp{"zorvi-bad-input-" + GetParam().name};
    const fs::path dir = tmp.path();
};

TEST_P(BadInput, EndsWithItsMessageStatusAndFiles) {
    const Row& row = GetParam();
    Outcome o = run_program(dir, words(row.args));
    o.out = std::regex_replace(o.out, std::regex("Job made in -?[0-9]+ seconds"), "Job made in N seconds");
    ASSERT_FALSE(o.timed_out) << "no end within " << TIMEOUT_SECONDS << " s";
    ASSERT_EQ(o.signal, 0) << "ended by signal " << o.signal << "\n" << o.err;
    EXPECT_EQ(o.status, row.status) << o.err;
    EXPECT_EQ(o.err, row.err);
    if (row.out.rfind("...", 0) == 0) {
        const std::string end = row.out.substr(3);
        EXPECT_TRUE(o.out.size() >= end.size() && o.out.compare(o.out.size() - end.size(), end.size(), end) == 0)
            << "standard output does not end with:\n" << end << "\nit is:\n" << o.out;
    } else {
        EXPECT_EQ(o.out, row.out);
    }
    const std::vector<std::string> left = left_files(dir, row);
    EXPECT_EQ(left, row.outputs);
    if (row.most_lines >= 0)
        for (const std::string& name : left) {
            const std::string text = read_file(dir / name);
            EXPECT_LE(std::count(text.begin(), text.end(), '\n'), row.most_lines) << name;
        }
    for (const auto& [name, content] : row.files) {
        if (content != DIRECTORY && content != DEV_FULL && !is_link(content)) {
            EXPECT_EQ(read_file(dir / name), content) << name << " was changed or removed";
        }
    }
}

std::string row_name(const testing::TestParamInfo<Row>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(rows), row_name);

}  // namespace
