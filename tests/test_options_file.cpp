// Tests of the options-file half of AnyOption.
#include "anyoption.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Lets the tests split a text with a smaller line bound than the parser's.
struct AnyOptionInspector {
    // Passes a line bound of the caller's choosing in place of the parser's own, so that a test
    // can go past it with short text. The result is whether the whole buffer was accepted.
    static bool consumeFile(AnyOption& o, const char* buffer, std::size_t maxLine) {
        return o.consumeFile(buffer, maxLine);
    }
    // The test further down expects this to equal INT_MAX.
    static std::size_t maxFileLine() { return AnyOption::kMaxFileLine; }
};

namespace {

// Writes content (zero bytes included) to a file of the test's temporary
// directory, named by stem and process, and returns its name.
std::string writeFile(const std::string& stem, const std::string& content) {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file. The stem keeps each case of one test apart.
    const std::string path = testing::TempDir() + "zorvi_options_" + stem + "_" +
                             std::to_string(getpid()) + ".txt";
    // Binary mode keeps "\r\n" and zero bytes unchanged, and trunc makes a rerun replace the old
    // content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing by size rather than with << keeps an embedded zero byte. The zero-byte case needs
    // it, since its 22-byte text would otherwise end at the zero.
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

template <typename Fn>
std::string captured(Fn fn) {
    // Verbose diagnostics are expected on standard output, so that is the stream compared.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

std::string valueOf(AnyOption& opt, const char* name) {
    const char* v = opt.getValue(name);
    // The brackets tell an empty value apart from an unset one. "size:  " gives "[]", an unset
    // name gives "null", and a kept carriage return shows as "[7\r]".
    return v ? std::string("[") + v + "]" : "null";
}

// alpha (command line and file), size (file only), quiet (file-only flag),
// cmd (command line only), with diagnostics on.
void declare(AnyOption& opt) {
    opt.setOption("alpha");
    opt.setFileOption("size");
    opt.setFileFlag("quiet");
    opt.setCommandOption("cmd");
    // With verbose on, each unmatched file line prints "Unknown option in resourcefile : " and the
    // name as the parser cut it.
    opt.setVerbose();
}

// One file text and everything expected after reading it. output is the exact text printed, and is
// empty when no line is unknown.
struct FileCase {
    const char* label;
    std::string content;
    const char* alpha;  // "null" or "[value]"
    const char* size;
    bool quiet;
    const char* output;
};

// Only blanks are trimmed, the value is split at the first colon only, and '#' marks a comment
// only in the first column. A name with the delimiter last is not split, so "alpha:" is unknown
// while "size:  " gives an empty value. The tab case shows the name cut at the colon with its tab
// kept.
const FileCase kFileCases[] = {
    {"blanks around the colon", "alpha : 7\n", "[7]", "null", false, ""},
    {"no blanks", "alpha:7\n", "[7]", "null", false, ""},
    {"blanks before the name", "   alpha:7\n", "[7]", "null", false, ""},
    {"value holds a colon", "size : 1:2\n", "null", "[1:2]", false, ""},
    {"value holds a blank", "size : a b\n", "null", "[a b]", false, ""},
    {"empty value", "size:  \n", "null", "[]", false, ""},
    {"flag line", "quiet\n", "null", "null", true, ""},
    {"flag line with blanks", "  quiet \n", "null", "null", true, ""},
    {"flag given a value", "quiet : true\n", "null", "null", false,
     "Unknown option in resourcefile : quiet\n"},
    {"option given as a flag", "alpha\n", "null", "null", false,
     "Unknown option in resourcefile : alpha\n"},
    {"comment", "# alpha : 7\n", "null", "null", false, ""},
    {"comment mark after a blank", " #x\n", "null", "null", false,
     "Unknown option in resourcefile : #x\n"},
    {"last line without line end", "alpha : 7\nsize : 3", "[7]", "null", false, ""},
    {"empty lines", "\n\nalpha: 1\n\n", "[1]", "null", false, ""},
    {"repeated name keeps last", "alpha : 7\nalpha : 8\n", "[8]", "null", false, ""},
    {"command-line-only option", "cmd : 1\n", "null", "null", false,
     "Unknown option in resourcefile : cmd\n"},
    {"undeclared name", "beta : 1\nalpha : 2\n", "[2]", "null", false,
     "Unknown option in resourcefile : beta\n"},
    {"delimiter last", "alpha:\n", "null", "null", false,
     "Unknown option in resourcefile : alpha:\n"},
    {"delimiter first", ":alpha\n", "null", "null", false,
     "Unknown option in resourcefile : :alpha\n"},
    {"tab is not trimmed", "alpha\t: 7\n", "null", "null", false,
     "Unknown option in resourcefile : alpha\t\n"},
    {"carriage return is kept", "alpha : 7\r\n", "[7\r]", "null", false, ""},
    {"reading stops at a zero byte", std::string("alpha : 1\n\0alpha : 2\n", 22), "[1]",
     "null", false, ""},
    {"empty file", "", "null", "null", false, ""},
};

// Each case gets a fresh AnyOption and a file of its own, so values from one case never carry into
// the next. processFile is expected to return true even when lines are unknown.
TEST(OptionsFileLines, EdgeCases) {
    int n = 0;
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.label);
        const std::string path = writeFile("case" + std::to_string(n++), c.content);
        AnyOption opt;
        declare(opt);
        bool ok = false;
        EXPECT_EQ(captured([&] { ok = opt.processFile(path.c_str()); }), c.output);
        EXPECT_TRUE(ok);
        EXPECT_EQ(valueOf(opt, "alpha"), c.alpha);
        EXPECT_EQ(valueOf(opt, "size"), c.size);
        EXPECT_EQ(opt.getFlag("quiet"), c.quiet);
        // No case may set the command-line-only option from the file.
        EXPECT_EQ(opt.getValue("cmd"), nullptr);
        std::remove(path.c_str());
    }
}

// Which kinds the file matches: 1, 3, 4 and 6, not 2 and 5.
TEST(OptionsFileLines, KindsMatchedInTheFile) {
    // The numbers in the names match the kinds counted in the comment above, so 2 and 5 are the
    // command-line-only kinds.
    const std::string path =
        writeFile("kinds", "o1:a\no2:b\no3:c\nf4\nf5\nf6\n");
    AnyOption opt;
    opt.setOption("o1");
    opt.setCommandOption("o2");
    opt.setFileOption("o3");
    opt.setFlag("f4");
    opt.setCommandFlag("f5");
    opt.setFileFlag("f6");
    // The command-line-only names are ignored without a false result. No verbose output is checked
    // here.
    EXPECT_TRUE(opt.processFile(path.c_str()));
    EXPECT_STREQ(opt.getValue("o1"), "a");
    EXPECT_EQ(opt.getValue("o2"), nullptr);
    EXPECT_STREQ(opt.getValue("o3"), "c");
    EXPECT_TRUE(opt.getFlag("f4"));
    EXPECT_FALSE(opt.getFlag("f5"));
    EXPECT_TRUE(opt.getFlag("f6"));
    std::remove(path.c_str());
}

// "c" matches the declared character, "q" matches the character of the file flag quick, and "n"
// matches a long name because no character n is declared.
TEST(OptionsFileLines, OneCharacterNames) {
    const std::string path = writeFile("chars", "c : 5\nq\nn : 4\n");
    AnyOption withChars;
    withChars.setOption('c');
    withChars.setFileFlag("quick", 'q');
    withChars.setOption("n");
    EXPECT_TRUE(withChars.processFile(path.c_str()));
    EXPECT_STREQ(withChars.getValue('c'), "5");
    EXPECT_TRUE(withChars.getFlag("quick"));
    EXPECT_STREQ(withChars.getValue("n"), "4");  // no character n: the long name

    // The engine's order: characters refused, the long option "n" is set.
    AnyOption engineLike;
    // Per the comment above, with noPOSIX the lines "c" and "q" are refused, yet "n" still reaches
    // the long option.
    engineLike.noPOSIX();
    engineLike.setOption("n");
    EXPECT_TRUE(engineLike.processFile(path.c_str()));
    EXPECT_STREQ(engineLike.getValue("n"), "4");
    std::remove(path.c_str());
}

// Both declarations use the name size. Only the file kind matches, but getValue still finds 9, so
// the value lands where the first declaration is looked up.
TEST(OptionsFileLines, DuplicateNameStoresIntoFirstDeclaration) {
    const std::string path = writeFile("dup", "size : 9\n");
    AnyOption opt;
    opt.setCommandOption("size");  // not matched in the file...
    opt.setFileOption("size");     // ...this one is, but the value goes to slot 0
    EXPECT_TRUE(opt.processFile(path.c_str()));
    EXPECT_STREQ(opt.getValue("size"), "9");
    std::remove(path.c_str());
}

// Neither setter changes parsing here. "# c" is still a comment, while ";x" and "size=4" are
// reported as unknown names.
TEST(OptionsFileLines, SettingCharactersChangesNothing) {
    const std::string path = writeFile("settings", "# c\nalpha : 3\n;x\nsize=4\n");
    AnyOption opt;
    declare(opt);
    opt.setFileCommentChar(';');
    opt.setFileDelimiterChar('=');
    EXPECT_EQ(captured([&] { EXPECT_TRUE(opt.processFile(path.c_str())); }),
              "Unknown option in resourcefile : ;x\nUnknown option in resourcefile : size=4\n");
    EXPECT_STREQ(opt.getValue("alpha"), "3");
    EXPECT_EQ(opt.getValue("size"), nullptr);
    std::remove(path.c_str());
}

TEST(OptionsFileFailures, NothingToReadGivesFalseSilently) {
    const std::string present = writeFile("present", "alpha : 1\n");

    AnyOption missing;
    declare(missing);
    const std::string nowhere = testing::TempDir() + "zorvi_options_no_such_file.txt";
    // Removing first makes sure the name does not exist, whatever an earlier run left.
    std::remove(nowhere.c_str());
    EXPECT_EQ(captured([&] { EXPECT_FALSE(missing.processFile(nowhere.c_str())); }), "");
    // The name is recorded even though opening failed.
    EXPECT_TRUE(missing.FileSet());

    // A directory opens but cannot be read.
    AnyOption directory;
    declare(directory);
    const std::string dir = testing::TempDir();
    // A directory opens, but reading it fails: the result is false and nothing is printed.
    EXPECT_EQ(captured([&] { EXPECT_FALSE(directory.processFile(dir.c_str())); }), "");

    AnyOption noName;
    declare(noName);
    EXPECT_FALSE(noName.FileSet());
    EXPECT_FALSE(noName.processFile());

    AnyOption undeclared;
    // With no options declared, processFile returns false even for a readable file.
    EXPECT_FALSE(undeclared.processFile(present.c_str()));

    AnyOption recorded;
    declare(recorded);
    // Records the name, so processFile() with no argument reads it.
    recorded.useFiileName(present.c_str());
    EXPECT_TRUE(recorded.processFile());
    EXPECT_STREQ(recorded.getValue("alpha"), "1");
    std::remove(present.c_str());
}

// A line longer than the bound refuses the whole file: nothing is applied,
// not even the lines before it, and nothing is printed. Comment lines and
// the text after the last line end are not applied and do not count. The
// bound is the largest length processLine can take.
TEST(OptionsFileFailures, LineLongerThanTheBoundRefusesTheFile) {
    EXPECT_EQ(AnyOptionInspector::maxFileLine(), static_cast<std::size_t>(INT_MAX));
    struct Case {
        const char* label;
        std::string text;
        bool accepted;
    } cases[] = {
        {"every line at the bound", "size:12345\n", true},
        {"a long comment line", "#" + std::string(40, 'x') + "\n", true},
        {"long text after the last line end", std::string(40, 'x'), true},
        {"a line one longer than the bound", "size:123456\nsize:1\n", false},
        {"a long last line", std::string(40, ' ') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AnyOption opt;
        declare(opt);
        // The prefix lines fit the bound of 10 exactly ("alpha:1234" is 10 characters). They show
        // the effect of a later line: both are applied when the file is accepted and neither when
        // it is refused. "size:12345" is 10 characters and passes, while "size:123456" is 11 and
        // refuses the file.
        const std::string text = "alpha:1234\nquiet\n" + c.text;
        // Starting from the opposite of the expected result means a call that never sets ok cannot
        // pass.
        bool ok = !c.accepted;
        EXPECT_EQ(captured([&] { ok = AnyOptionInspector::consumeFile(opt, text.c_str(), 10); }), "");
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(valueOf(opt, "alpha"), c.accepted ? "[1234]" : "null");
        EXPECT_EQ(opt.getFlag("quiet"), c.accepted);
    }
}

TEST(OptionsFileOrder, LaterSourceWins) {
    const std::string path = writeFile("order", "alpha : file\n");
    std::vector<std::string> texts{"prog", "--alpha", "line"};
    // The trailing nullptr ends argv as a C main would receive it. The count of 3 passed below
    // excludes it.
    std::vector<char*> argv{texts[0].data(), texts[1].data(), texts[2].data(), nullptr};

    AnyOption fileLast;
    fileLast.setOption("alpha");
    // "--alpha line" sets alpha; processFile then overwrites it.
    fileLast.processCommandArgs(3, argv.data());
    fileLast.processFile(path.c_str());
    EXPECT_STREQ(fileLast.getValue("alpha"), "file");

    AnyOption lineLast;
    lineLast.setOption("alpha");
    lineLast.processFile(path.c_str());
    lineLast.processCommandArgs(3, argv.data());
    EXPECT_STREQ(lineLast.getValue("alpha"), "line");
    std::remove(path.c_str());
}

}  // namespace
