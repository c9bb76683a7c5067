// The platform layer: command-line splitting and wildcard expansion, the
// program search and launch, the rich-text reader and the registry answer.
#include "platform/registry.h"
#include "platform/richtext.h"
#include "platform/shell.h"
#include "platform/sysutils.h"
#include "platform/toolkit.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir : public test_support::TempDir {
public:
    // Each instance asks the shared helper for its own directory under this name, which the helper
    // removes when the instance goes out of scope.
    TempDir() : test_support::TempDir("zorvidesk-test") {}
    // Parent directories are created first so that names such as sub/c.txt work. The content is
    // written in binary, so no line ends are translated. With executable set, the permissions are
    // replaced by owner read, write and execute alone, because fs::permissions replaces by
    // default. The full path is returned so a caller can pass it straight on.
    fs::path Write(const std::string& name, const std::string& content, bool executable = false) const
    {
        const fs::path file = path() / name;
        fs::create_directories(file.parent_path());
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before its permissions change and before anyone reads it.
        std::ofstream(file, std::ios::binary) << content;
        if (executable) fs::permissions(file, fs::perms::owner_all);
        return file;
    }
};

// Keeps only the text of each argument, so the cases can compare against plain string lists and
// ignore the quoted flag.
std::vector<std::string> Texts(const std::vector<SplitArgument>& arguments)
{
    std::vector<std::string> texts;
    for (const SplitArgument& a : arguments) texts.push_back(a.text);
    return texts;
}

}  // namespace

// ---- Splitting

TEST(CommandLineSplit, FollowsBlanksQuotesAndBackslashQuote)
{
    struct Case {
        std::string line;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  \t ", {}},
        {" a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\" x \"\"", {"", "x", ""}},
        {"ab\"c d\"e f", {"abc de", "f"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\" b\" c", {"a\" b", "c"}},
        {"C:\\dir\\ x\\y", {"C:\\dir\\", "x\\y"}},
        {"\"open to the end  ", {"open to the end  "}},
    };
    // Streaming the line into the failure message names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(Texts(SplitArguments(c.line)), c.expected) << c.line;
}

TEST(CommandLineSplit, MarksArgumentsWithQuotedParts)
{
    // An argument counts as quoted when any part of it was in quotes, even a part in the middle as
    // in a"*"b. The expansion test below shows such patterns left as typed.
    const std::vector<SplitArgument> args = SplitArguments("*.txt \"*.txt\" a\"*\"b");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_FALSE(args[0].quoted);
    EXPECT_TRUE(args[1].quoted);
    EXPECT_TRUE(args[2].quoted);
}

TEST(Wildcards, MatchOnlyStarAndQuestionMark)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Only * and ? are special, and brackets match only themselves. A match must cover the whole
    // name, so *.txt does not match a.txt.bak. The ? needs exactly one character, so ? fails
    // against an empty name. The empty pattern matches only the empty name.
    const Case cases[] = {
        {"*", "abc", true},        {"*.txt", "a.txt", true},  {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},      {"a?c", "ac", false},      {"*b*", "abc", true},
        {"a*c*e", "abcde", true},  {"a*c*e", "abcd", false},  {"[ab]", "a", false},
        {"[ab]", "[ab]", true},    {"", "", true},            {"?", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(Wildcards, UnquotedPatternsAreReplacedByMatchingNames)
{
    TempDir dir;
    // The names are written out of order. They include a hidden name, a different extension and a
    // file in a subdirectory, so sorting, dot files and path parts are all tested.
    for (const char* name : {"b.txt", "a2.txt", "a1.txt", ".hidden.txt", "note.dat", "sub/c.txt"})
        dir.Write(name, "x");
    const std::string work = dir.path().string();
    struct Case {
        std::string line;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"*.txt", {"a1.txt", "a2.txt", "b.txt"}},
        {"-x a?.txt -y", {"-x", "a1.txt", "a2.txt", "-y"}},
        {"\"*.txt\"", {"*.txt"}},
        {"*.none", {"*.none"}},
        {"sub/*.txt", {"sub/c.txt"}},
        {"s*/c.txt", {"s*/c.txt"}},
        {".h*", {".hidden.txt"}},
        {work + "/*.dat", {work + "/note.dat"}},
    };
    // The working directory is passed in, and relative patterns are resolved against it rather
    // than against the process's current directory.
    for (const Case& c : cases) EXPECT_EQ(ExpandWildcards(SplitArguments(c.line), work), c.expected) << c.line;
}

// ---- Program search

TEST(ProgramSearch, LooksInWorkingDirectoryThenOwnDirectoryThenPath)
{
    TempDir dir;
    const std::string script = "#!/bin/sh\nexit 0\n";
    // The same runnable script sits in four places, so each expectation below shows which place
    // the search reached first.
    for (const char* where : {"work", "own", "path1", "path2"}) dir.Write(std::string(where) + "/tool", script, true);
    // path1 holds only entries that cannot be run: a plain data file and a directory. path2 holds
    // runnable files of the same names, so the search must skip each unrunnable entry and go on
    // down PATH.
    dir.Write("path1/plain", "data");   // not executable
    fs::create_directories(dir.path() / "path1" / "folder");
    dir.Write("path2/plain", script, true);
    dir.Write("path2/folder", script, true);
    // o ends in a separator, as ExtractFilePath gives it, and results from there are o + name with
    // no extra slash. w has no separator, and the search adds one.
    const std::string w = (dir.path() / "work").string(), o = (dir.path() / "own/").string();
    const std::string p1 = (dir.path() / "path1").string(), p2 = (dir.path() / "path2").string();
    const std::string pathList = p1 + ":" + p2;

    EXPECT_EQ(FindProgram("tool", w, o, pathList), w + "/tool");
    // A working directory that does not exist is passed over, and the own directory is tried next.
    EXPECT_EQ(FindProgram("tool", w + "/../none", o, pathList), o + "tool");
    // An empty own directory is skipped, and the PATH entries are tried in order, so p1 wins over
    // p2.
    EXPECT_EQ(FindProgram("tool", "/nonexistent", "", pathList), p1 + "/tool");
    EXPECT_EQ(FindProgram("plain", "/nonexistent", "", pathList), p2 + "/plain");
    // A directory with the right name is not taken as a program.
    EXPECT_EQ(FindProgram("folder", "/nonexistent", "", pathList), p2 + "/folder");
    // Failure is reported as an empty string, not as an exception.
    EXPECT_EQ(FindProgram("missing", w, o, pathList), "");
    // A name with a slash is resolved against the working directory alone, without the own
    // directory or PATH, and the .. is kept as given.
    EXPECT_EQ(FindProgram("../own/tool", w, "", ""), w + "/../own/tool");
}

// When nothing runnable is found, the reason names the first file of that
// name that is there but cannot be run, with the system's reason, or else
// says that none was found.
TEST(ProgramSearch, TellsWhyNothingWasFound)
{
    TempDir dir;
    dir.Write("work/plain", "data");
    fs::create_directories(dir.path() / "own" / "folder");
    dir.Write("path1/folder", "data");
    dir.Write("path2/plain", "data");
    dir.Write("path2/late", "data");
    const std::string w = (dir.path() / "work").string(), o = (dir.path() / "own/").string();
    const std::string p1 = (dir.path() / "path1").string(), p2 = (dir.path() / "path2").string();
    const std::string pathList = p1 + ":" + p2;
    const std::string nowhere = "it was found neither in the working directory, nor beside this program, nor on PATH";
    struct Case {
        const char* name;
        std::string workingDirectory;
        std::string reason;
    };
    // The first unrunnable candidate in search order is named: work/plain is reported before
    // path2/plain, and the directory own/folder before the data file path1/folder. An empty name
    // finds nothing at all. /dev/null exists but is a device, so exec refuses it. A name with a
    // slash is only looked for in the working directory, so a missing file there gives the
    // system's reason and not the nowhere text.
    const std::vector<Case> cases = {
        {"missing", w, nowhere},
        {"", w, nowhere},
        {"plain", w, w + "/plain: Permission denied"},
        {"folder", w, o + "folder: Is a directory"},
        {"late", w, p2 + "/late: Permission denied"},
        {"null", "/dev", "/dev/null: Permission denied"},
        {"../none/tool", w, w + "/../none/tool: No such file or directory"},
        {"../work/plain", w, w + "/../work/plain: Permission denied"},
    };
    for (const Case& c : cases) {
        // Each case first confirms that the search itself fails, since the reason is only
        // meaningful then.
        EXPECT_EQ(FindProgram(c.name, c.workingDirectory, o, pathList), "") << c.name;
        EXPECT_EQ(MissingProgramReason(c.name, c.workingDirectory, o, pathList), c.reason) << c.name;
    }
}

// The desktop program as built finds the engine as built beside it, from
// any working directory and with nothing on PATH.
TEST(ProgramSearch, TheBuiltWindowFindsTheBuiltEngineBesideIt)
{
    // With a working directory that does not exist and PATH empty, only the own-directory step can
    // succeed. The own directory is that of the built desktop program, taken with its trailing
    // separator.
    EXPECT_EQ(FindProgram(ProgramFileName("zorvirun.exe"), "/nonexistent", ExtractFilePath(ZORVIDESK_PATH), ""),
              ZORVIRUN_PATH);
}

TEST(ProgramSearch, WindowsProgramNamesLoseTheirExtension)
{
    EXPECT_EQ(ProgramFileName("zorvirun.exe"), "zorvirun");
    // The extension is matched without regard to case, and the rest of the name keeps its case.
    EXPECT_EQ(ProgramFileName("ZORVIRUN.EXE"), "ZORVIRUN");
    EXPECT_EQ(ProgramFileName("zorvirun"), "zorvirun");
    // A name that is only the extension is kept whole, so there must be something before .exe for
    // it to be dropped.
    EXPECT_EQ(ProgramFileName(".exe"), ".exe");
}

// ---- Launch

class Launch : public ::testing::Test {
protected:
    // The launches below pass an empty directory and a relative program name, so the current
    // directory is moved to the temporary one, and the old one is kept for TearDown.
    void SetUp() override
    {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr) display_ = display;
        unsetenv("DISPLAY");   // no terminal window: the program runs on this console
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        // DISPLAY is restored only when it held a non-empty value. One that was set but empty
        // stays unset afterwards.
        if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
    }
    // Waits for a file that a started program writes, at most ten seconds.
    std::string WaitFor(const fs::path& file)
    {
        // 200 tries of 50 ms make the ten seconds. The extra 50 ms after the file appears adds a
        // short margin before the file is read.
        for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return test_support::read_file(file);
    }
    TempDir dir_;
    fs::path previous_;
    std::string display_;
};

TEST_F(Launch, StartsTheProgramWithSplitArgumentsInTheWorkingDirectory)
{
    const fs::path record = dir_.path() / "record";
    // The script records its physical working directory and each argument in brackets. It writes
    // to a .tmp file and renames it, so WaitFor never sees a half-written record.
    dir_.Write("zorvirun",
               "#!/bin/sh\npwd -P > '" + record.string() + ".tmp'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '"
                   + record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n",
               true);
    dir_.Write("in1.txt", "");
    dir_.Write("in2.txt", "");
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", "zorvirun.exe", " -n 5 \"a b\" *.txt \"*.txt\" ; $(touch x) ", "", SW_SHOWDEFAULT);
    EXPECT_GT(result, 32);
    // The directory is made canonical because pwd -P resolves symbolic links in the temporary
    // path.
    EXPECT_EQ(WaitFor(record), fs::canonical(dir_.path()).string()
                                   + "\n[-n]\n[5]\n[a b]\n[in1.txt]\n[in2.txt]\n[*.txt]\n[;]\n[$(touch]\n[x)]\n");
    // No x file means no shell ran the command substitution.
    EXPECT_FALSE(fs::exists(dir_.path() / "x"));
    // The started program is not our child, and the helper process between
    // us and it has been reaped: nothing is left to wait for.
    errno = 0;
    // waitpid with -1 and WNOHANG fails with ECHILD only when this process has no children at all,
    // running or finished.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The started program leads a process group of its own, apart from ours,
// so that Ctrl+C in the terminal we run in does not end it.
TEST_F(Launch, StartsTheProgramInAProcessGroupOfItsOwn)
{
    const fs::path record = dir_.path() / "record";
    // Splitting /proc/$$/stat by blanks gives the process id in the first field and its process
    // group in the fifth. The script writes both in the same tmp-then-rename way.
    dir_.Write("zorvirun",
               "#!/bin/sh\nread pid name state parent group rest < /proc/$$/stat\necho \"$pid $group\" > '"
                   + record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n",
               true);
    EXPECT_GT(ShellExecuteA(nullptr, "open", "zorvirun.exe", "", "", SW_SHOWDEFAULT), 32);
    std::istringstream recorded(WaitFor(record));
    long pid = 0, group = 0;
    ASSERT_TRUE(recorded >> pid >> group) << recorded.str();
    // A process leads its group exactly when the group id equals its own id.
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, static_cast<long>(getpgrp()));
}

// A start that fails says why: the program is nowhere, cannot be run, its
// image cannot be loaded, or the directory to start it in is not there.
// Nothing is started and nothing is left to wait for.
TEST_F(Launch, TellsWhyTheProgramWasNotStarted)
{
    // Reasons are expected to name the program by the canonical form of the directory.
    const std::string here = fs::canonical(dir_.path()).string();
    // The script leaves a marker file, so any start that should not have happened can be detected
    // afterwards.
    const std::string touch = "#!/bin/sh\ntouch '" + here + "/started'\n";
    struct Case {
        const char* what;
        std::string content;
        bool executable;
        const char* directory;
        HINSTANCE result;
        std::string reason;
    };
    // Search failures give SE_ERR_FNF: nothing by that name, or a file that is not executable. A
    // program that is found but whose exec fails gives SE_ERR_ACCESSDENIED: a file that is no
    // image, a missing interpreter, or a start directory that does not exist. That start
    // directory, gone, is relative and is reported against the current directory. The nowhere case
    // writes no file.
    const std::vector<Case> cases = {
        {"nowhere", "", false, "", SE_ERR_FNF,
         "it was found neither in the working directory, nor beside this program, nor on PATH"},
        {"not executable", touch, false, "", SE_ERR_FNF, here + "/zorvirun: Permission denied"},
        {"no program image", "neither a script nor a program\n", true, "", SE_ERR_ACCESSDENIED,
         here + "/zorvirun: Exec format error"},
        {"no interpreter", "#!/nonexistent/sh\n", true, "", SE_ERR_ACCESSDENIED,
         here + "/zorvirun: No such file or directory"},
        {"no directory", touch, true, "gone", SE_ERR_ACCESSDENIED, here + "/gone: No such file or directory"},
    };
    {
        // The only place besides the working directory; the started program
        // below needs the usual PATH again.
        const test_support::ScopedEnvironment onlyHere("PATH", here);
        for (const Case& c : cases) {
            // An empty content writes nothing. Removing the file after every case keeps one case's
            // program from being found in the next.
            if (!c.content.empty()) dir_.Write("zorvirun", c.content, c.executable);
            // The reason starts as a non-empty text, so each case proves the call overwrites it.
            std::string reason = "left over";
            EXPECT_EQ(
                ShellExecuteWithReason(nullptr, "open", "zorvirun.exe", "-n 5", c.directory, SW_SHOWDEFAULT, reason),
                c.result)
                << c.what;
            EXPECT_EQ(reason, c.reason) << c.what;
            fs::remove(dir_.path() / "zorvirun");
        }
    }
    // The pause gives any program that was started by mistake time to leave its marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir_.path() / "started"));
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A successful start must also clear a reason that was already set.
    dir_.Write("zorvirun", touch, true);
    std::string reason = "left over";
    EXPECT_GT(ShellExecuteWithReason(nullptr, "open", "zorvirun.exe", "", "", SW_SHOWDEFAULT, reason), 32);
    EXPECT_EQ(reason, "");
    WaitFor(dir_.path() / "started");
    EXPECT_TRUE(fs::exists(dir_.path() / "started"));
}

TEST_F(Launch, StartsNothingWhenTheProgramOrVerbIsWrong)
{
    // The script uses a relative name for its marker, so it lands in the current directory, which
    // is the temporary one.
    dir_.Write("zorvirun", "#!/bin/sh\ntouch started\n", true);
    // By the Win32 convention, a result of 32 or less is a failure.
    EXPECT_LE(ShellExecuteA(nullptr, "open", "nothing-by-this-name.exe", "", "", SW_SHOWDEFAULT), 32);
    // The program exists, so this failure comes from the verb alone: edit is rejected where open
    // was accepted.
    EXPECT_LE(ShellExecuteA(nullptr, "edit", "zorvirun.exe", "", "", SW_SHOWDEFAULT), 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir_.path() / "started"));
}

// ---- Rich text

TEST(RichText, DocumentsAreReducedToTheirPlainText)
{
    struct Case {
        const char* what;
        std::string rtf;
        std::string plain;
    };
    const std::vector<Case> cases = {
        {"tables dropped, paragraphs kept",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red0\\green0\\blue0;}"
         "{\\*\\generator Writer;}\\pard\\f0\\fs18 {\\b Title}\\par\nSecond line\\par}",
         "Title\nSecond line\n"},
        {"escaped characters", "{\\rtf1 a\\\\b \\{c\\} d\\tab e\\line f}", "a\\b {c} d\te\nf"},
        {"8-bit characters as UTF-8", "{\\rtf1\\ansi caf\\'e9 \\'93q\\'94}", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"unicode with its fallback skipped", "{\\rtf1\\uc1 it\\u8217?s \\uc2\\u-3916??x}",
         "it\xE2\x80\x99s \xEF\x82\xB4x"},
        {"control word delimiter and numbers", "{\\rtf1\\fs20 x\\b0 y\\i-1z}", "xyz"},
        {"unbalanced braces do no harm", "{\\rtf1 a}}} b{", "a b"},
        {"numbers too large are skipped with their word", "{\\rtf1 a\\fs99999999999999999999 b\\u4294967296 c}",
         "abc"},
    };
    for (const Case& c : cases) {
        // Every case begins with {\rtf1, so each must be recognised as rich text before it is
        // converted.
        EXPECT_TRUE(IsRichText(c.rtf)) << c.what;
        EXPECT_EQ(RichTextToPlain(c.rtf), c.plain) << c.what;
    }
}

// A \u surrogate pair is one character, in 4 bytes of UTF-8; a surrogate
// without its partner is U+FFFD.
TEST(RichText, SurrogatePairsMakeOneCharacter)
{
    struct Case {
        const char* what;
        std::string rtf;
        std::string plain;
    };
    const char* const grinning = "\xF0\x9F\x98\x80";   // U+1F600: D83D DE00
    const char* const replacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"a pair with fallbacks", "\\uc1\\u-10179?\\u-8704?", grinning},
        {"a pair in positive numbers", "\\u55357?\\u56832?", grinning},
        {"a pair with longer fallbacks", "\\uc2\\u-10179\\'3f\\'3f\\u-8704??x", std::string(grinning) + "x"},
        {"a pair without fallbacks", "\\uc0\\u-10179\\u-8704 x", std::string(grinning) + "x"},
        {"the first and last of the planes above", "\\u-10240?\\u-9216?\\u-9217?\\u-8193?",
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"a high surrogate at the end", "a\\u-10179?", std::string("a") + replacement},
        {"a high surrogate before text", "\\u-10179?b", std::string(replacement) + "b"},
        {"a high surrogate before a paragraph mark", "\\u-10179?\\par\\u-8704?",
         std::string(replacement) + "\n" + replacement},
        {"a low surrogate alone", "a\\u-8704?b", std::string("a") + replacement + "b"},
        {"two high surrogates, then a low one", "\\u-10179?\\u-10179?\\u-8704?",
         std::string(replacement) + grinning},
        {"low before high", "\\u-8704?\\u-10179?", std::string(replacement) + replacement},
        {"characters beside the surrogates stay", "\\u55295?\\u57344?", "\xED\x9F\xBF\xEE\x80\x80"},
    };
    // Each fragment is wrapped in a document of its own, so no surrogate state is carried from one
    // case to the next.
    for (const Case& c : cases) EXPECT_EQ(RichTextToPlain("{\\rtf1 " + c.rtf + "}"), c.plain) << c.what;

    // A lone high surrogate is shown in the format it was given in.
    TextFormat bold;
    bold.bold = true;
    // The unpaired high surrogate is flushed when the bold group closes, so its replacement joins
    // the bold run instead of the plain b after it.
    const std::vector<TextRun> runs = RichTextToRuns("{\\rtf1 {\\b a\\u-10179?}b}");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, std::string("a") + replacement);
    EXPECT_EQ(*runs[0].format, bold);
    EXPECT_EQ(runs[1].text, "b");
}

TEST(RichText, CharacterFormatsMakeRuns)
{
    TextFormat bold, italic, underline, large;
    bold.bold = true;
    italic.italic = true;
    underline.underline = true;
    large.halfPoints = 30;
    const std::vector<std::pair<std::string, TextFormat>> expected = {
        {"a", TextFormat()}, {"b", bold}, {"c", italic}, {"d", underline}, {"e", large}, {"f", TextFormat()}};
    const std::vector<TextRun> runs =
        RichTextToRuns("{\\rtf1 a{\\b b}\\i c\\i0\\ul d\\ulnone\\fs30 e\\plain f}");
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].first);
        // Every run read from rich text carries a format. Only plain files give runs without one.
        ASSERT_TRUE(runs[i].format.has_value()) << i;
        EXPECT_EQ(*runs[i].format, expected[i].second) << runs[i].text;
    }
}

// Font sizes of a help file are scaled to pixels without overflow, however
// large the size it asks for.
TEST(RichText, FontSizesBecomeBoundedPixelSizes)
{
    // The expected pixels are two thirds of the half points, rounded: 24 gives 16 and 19 gives 13.
    // Zero and negative sizes give 1, and every size from 216 up is held at 144. INT32_MAX shows
    // that the scaling does not overflow.
    const std::pair<int, int> cases[] = {{24, 16}, {18, 12}, {19, 13}, {1, 1},   {0, 1},
                                         {-7, 1},  {216, 144}, {217, 144}, {INT32_MAX, 144}};
    for (const auto& [halfPoints, pixels] : cases) EXPECT_EQ(HalfPointsToPixels(halfPoints), pixels) << halfPoints;
}

TEST(RichText, TheHelpFileKeepsItsBoldRuns)
{
    std::vector<std::string> bold;
    // Every run of the help file must be at size 18, which makes 12 pixels. Its bold runs are
    // collected in order, so their count and the first and last texts can be checked.
    for (const TextRun& run : LoadDisplayRuns(ZORVI_HELP_FILE)) {
        ASSERT_TRUE(run.format.has_value());
        EXPECT_EQ(run.format->halfPoints, 18);
        if (run.format->bold) bold.push_back(run.text);
    }
    ASSERT_EQ(bold.size(), 20u);
    EXPECT_EQ(bold.front(), "Zorvi v1.0");
    EXPECT_EQ(bold.back(), "Result files");
}

TEST(RichText, PlainFilesAreShownAsTheyAreAndMissingFilesNamed)
{
    TempDir dir;
    // The text contains rich-text syntax but does not begin as rich text. It must come back
    // unchanged as a single run without a format, which means shown as is.
    const std::string plain = "Plain help\n{\\b not rich} \\par\n";
    EXPECT_EQ(LoadDisplayText(dir.Write("plain.rtf", plain).string()), plain);
    const std::vector<TextRun> plainRuns = LoadDisplayRuns((dir.path() / "plain.rtf").string());
    ASSERT_EQ(plainRuns.size(), 1u);
    EXPECT_EQ(plainRuns[0].text, plain);
    EXPECT_FALSE(plainRuns[0].format.has_value());
    EXPECT_EQ(LoadDisplayText(dir.Write("rich.rtf", "{\\rtf1 Rich\\par}").string()), "Rich\n");
    const std::string missing = (dir.path() / "help.rtf").string();
    // A missing file throws Exception, and the message must contain both the path and the system's
    // reason.
    try {
        LoadDisplayText(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
    }
}

namespace {

// What a lone byte of a plain file reads as: its Windows-1252 character in
// UTF-8, as the C library's converter gives it. The converter refuses the
// five bytes that Windows-1252 leaves undefined; these stand for the
// control characters of the same number, as they do in rich text's \'xx.
std::string Cp1252Character(unsigned char byte)
{
    // These five bytes are answered without asking the converter, since it refuses them.
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
        return {'\xC2', static_cast<char>(byte)};
    // A converter is opened and closed on every call. With at most 128 calls the cost is small,
    // and no state is left between bytes.
    const iconv_t converter = iconv_open("UTF-8", "WINDOWS-1252");
    // When no converter is available, the returned text is one that the expected output can never
    // be, so the test fails with a readable value.
    if (converter == reinterpret_cast<iconv_t>(-1)) return "no converter";
    char in = static_cast<char>(byte);
    // Any Windows-1252 character takes at most three bytes of UTF-8, so eight bytes leave room to
    // spare.
    char out[8] = {};
    char* inPos = &in;
    char* outPos = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t done = iconv(converter, &inPos, &inLeft, &outPos, &outLeft);
    iconv_close(converter);
    // iconv advances outPos, so the string holds exactly the converted bytes.
    return done == static_cast<std::size_t>(-1) ? "refused" : std::string(out, outPos);
}

}  // namespace

// Valid UTF-8 stays as it is; a byte that begins no valid sequence is read
// as a Windows-1252 character, each byte of a broken sequence on its own.
TEST(PlainText, BytesThatAreNotUtf8AreReadAsWindows1252)
{
    struct Case {
        const char* what;
        std::string file;
        std::string shown;
    };
    // A byte that begins no valid sequence is converted alone, and the bytes after it are examined
    // again from the start. So a cut or broken sequence becomes one Windows-1252 character per
    // byte. Overlong forms, surrogates, values past U+10FFFF and lead bytes that start no sequence
    // all count as invalid. Valid sequences at the edges of each length stay as they are, as do
    // null bytes and tabs.
    const std::vector<Case> cases = {
        {"nothing", "", ""},
        {"a lead byte at the end", "ab\xFC", "ab\xC3\xBC"},
        {"Latin-1 text keeps its line ends", "caf\xE9 na\xEFve \xFC\nsecond line\n",
         "caf\xC3\xA9 na\xC3\xAFve \xC3\xBC\nsecond line\n"},
        {"lead bytes before line ends", "\xE2\n\xF0\x9F\nx", "\xC3\xA2\n\xC3\xB0\xC5\xB8\nx"},
        {"sequences cut short by the end", "x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},
        {"a 4-byte sequence cut short by the end", "\xF0\x9F\x98", "\xC3\xB0\xC5\xB8\xCB\x9C"},
        {"a sequence broken by an ASCII byte", "\xE2\x82" "A", "\xC3\xA2\xE2\x80\x9A" "A"},
        {"a stray continuation byte", "a\x80" "b", "a\xE2\x82\xAC" "b"},
        {"overlong forms", "\xC0\x80\xC1\xBF\xE0\x9F\xBF\xF0\x8F\xBF\xBF",
         "\xC3\x80\xE2\x82\xAC\xC3\x81\xC2\xBF\xC3\xA0\xC5\xB8\xC2\xBF\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", "\xC3\xAD\xC2\xA0\xE2\x82\xAC\xC3\xAD\xC2\xBF\xC2\xBF"},
        {"past U+10FFFF and lead bytes no sequence has", "\xF4\x90\x80\x80\xF5\x80\xF8\xFE\xFF",
         "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC\xC3\xB5\xE2\x82\xAC\xC3\xB8\xC3\xBE\xC3\xBF"},
        {"valid 2-byte characters", "\xC2\x80\xC3\xA9\xDF\xBF", "\xC2\x80\xC3\xA9\xDF\xBF"},
        {"valid 3-byte characters", "\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"valid 4-byte characters", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"a mixture", "na\xC3\xAFve \xE9t\xE9 \xE2\x82\xAC 5 \x80 \xF0\x9F\x98\x80!\xF0\x9F\x98",
         "na\xC3\xAFve \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5 \xE2\x82\xAC \xF0\x9F\x98\x80!\xC3\xB0\xC5\xB8\xCB\x9C"},
        {"null bytes and tabs stay", std::string("a\0\tb", 4), std::string("a\0\tb", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainFileText(c.file), c.shown) << c.what;
}

// The CR of a CR LF pair is dropped, as the rich-text reader drops it; a
// CR on its own stays.
TEST(PlainText, CrLfLineEndsBecomeLineFeeds)
{
    // Only a CR directly before an LF is dropped. So CR CR LF keeps one CR, a CR after an LF
    // stays, and the Windows-1252 conversion still applies on lines ending in CR LF.
    const std::pair<std::string, std::string> cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\nb\n\r", "a\r\nb\n\r"},
        {"caf\xE9\r\n\xE2\r\n\xC3\xA9\r\n", "caf\xC3\xA9\n\xC3\xA2\n\xC3\xA9\n"},
    };
    for (const auto& [file, shown] : cases) EXPECT_EQ(PlainFileText(file), shown) << file;
    // In rich text raw CR and LF produce nothing at all, which joins one and two. Only \par makes
    // a line end there.
    EXPECT_EQ(RichTextToPlain("{\\rtf1 one\r\ntwo\\par\r\nthree}"), "onetwo\nthree");
}

// Every byte from 0x80 up, alone, at the end after text and before a line
// end, reads as its Windows-1252 character, as rich text's \'xx does.
TEST(PlainText, EveryHighByteAloneIsItsWindows1252Character)
{
    // All 128 high bytes are tried in four settings: alone, after ASCII, before a line end, and as
    // a rich-text \'xx escape. The plain and rich readers must agree on each.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string b(1, static_cast<char>(byte));
        const std::string shown = Cp1252Character(static_cast<unsigned char>(byte));
        char hex[3];
        // Two lowercase hex digits and the terminator fill hex. It serves both as the escape text
        // and as the label for a failure.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        EXPECT_EQ(PlainFileText(b), shown) << hex;
        EXPECT_EQ(PlainFileText("a" + b), "a" + shown) << hex;
        EXPECT_EQ(PlainFileText(b + "\nb"), shown + "\nb") << hex;
        EXPECT_EQ(RichTextToPlain(std::string("{\\rtf1 \\'") + hex + "}"), shown) << hex;
    }
}

// ---- Registry

TEST(Registry, ProcessorKeyListsOneSubkeyPerProcessor)
{
    // The registry answer must match the number of processors online.
    const int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    ASSERT_GT(processors, 0);
    EXPECT_EQ(MachineProcessorCount(), processors);
    // The leading backslash may be left off, and letter case does not matter.
    for (const char* key : {"\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor",
                            "HARDWARE\\DESCRIPTION\\System\\CentralProcessor",
                            "\\hardware\\description\\system\\centralprocessor"}) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKeyReadOnly(key)) << key;
        TRegKeyInfo info;
        ASSERT_TRUE(registry.GetKeyInfo(info));
        EXPECT_EQ(info.NumSubKeys, processors);
        registry.CloseKey();
        // After CloseKey no key is open, so asking for its information fails.
        EXPECT_FALSE(registry.GetKeyInfo(info));
    }
}

TEST(Registry, EveryOtherKeyFailsToOpen)
{
    TRegistry registry;
    TRegKeyInfo info;
    // A new registry has no key open, so this fails before any open is tried.
    EXPECT_FALSE(registry.GetKeyInfo(info));
    // The root has not been set to HKEY_LOCAL_MACHINE yet, so even the processor key fails to open
    // here.
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor"));   // wrong root
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The processor key's parent, another key, and a key below it all fail. So only that exact key
    // opens.
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\HARDWARE\\DESCRIPTION\\System"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\SOFTWARE\\Zorvi"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\x"));
    // Failed opens leave no key open behind them.
    EXPECT_FALSE(registry.GetKeyInfo(info));
}

TEST(Paths, DirectoryOfAFileKeepsItsSeparator)
{
    EXPECT_EQ(ExtractFilePath("/opt/zorvi/bin/zorvidesk_Project"), "/opt/zorvi/bin/");
    // A file in the root keeps the root separator, and a bare name with no directory gives the
    // empty string.
    EXPECT_EQ(ExtractFilePath("/zorvidesk_Project"), "/");
    EXPECT_EQ(ExtractFilePath("zorvidesk_Project"), "");
    // RunningProgramPath must name the same directory as /proc/self/exe, once that link is
    // resolved.
    EXPECT_EQ(ExtractFilePath(RunningProgramPath()), fs::canonical("/proc/self/exe").parent_path().string() + "/");
}
