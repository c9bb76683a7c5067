// Tests of the command-line half of AnyOption: declarations, slots, table
// growth, the value store, POSIX and long parsing, the usage text, the
// diagnostics and the allocation-failure exits.
#include "anyoption.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sanitizer.h"
#include "test_support.h"

// Reads the parser's private tables.
struct AnyOptionInspector {
    // Each accessor reads one private member of AnyOption directly, so these tests can check
    // capacities, slot numbers and the value store without going through the parser's public
    // calls.
    static int longCapacity(const AnyOption& o) { return o.longCapacity; }
    static int charCapacity(const AnyOption& o) { return o.charCapacity; }
    static int usageCapacity(const AnyOption& o) { return o.usageCapacity; }
    static int slotCounter(const AnyOption& o) { return o.slotCounter; }
    static bool storeReady(const AnyOption& o) { return o.valueStoreReady; }
    static std::size_t storeSize(const AnyOption& o) { return o.valueStore.size(); }
    // Searches only the first longCount names, in declaration order, and returns the slot of the
    // first match. A name declared twice therefore reports its earliest slot, and a name never
    // declared gives -1.
    static int longSlot(const AnyOption& o, const char* name) {
        for (int i = 0; i < o.longCount; ++i)
            if (std::strcmp(o.longNames[i], name) == 0) return o.longSlots[i];
        return -1;
    }
    // The empty-entry test comes before the comparison, so an unset slot reads false instead of
    // being dereferenced. at() throws std::out_of_range for a slot past the store's size, which
    // the test then reports as a failure.
    static bool slotHolds(const AnyOption& o, int slot, const std::string& text) {
        return o.valueStore.at(slot) && *o.valueStore.at(slot) == text;
    }
};

using Inspect = AnyOptionInspector;

namespace {

// An argument vector that owns its texts; the program name comes first.
class Argv {
public:
    // The program name is inserted before any pointer is taken, and texts_ is not changed
    // afterwards. Taking pointers first would leave them dangling once the insert moved the
    // strings. The trailing nullptr keeps the usual argv[argc] == nullptr shape.
    explicit Argv(std::vector<std::string> args) : texts_(std::move(args)) {
        texts_.insert(texts_.begin(), "zorvirun");
        for (std::string& t : texts_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    // Counts the program name, so Argv({}) gives argc 1 and a vector holding only "zorvirun".
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// declareEngine and the checks in EdgeCases both use these two lists. Slots are handed out in
// declaration order, so the flags get slots 0 to 2 and the options get 3 to 13, as
// EngineSlotsFollowDeclarationOrder checks.
const char* const kEngineFlags[] = {"help", "keep", "convert"};
const char* const kEngineOptions[] = {"nfis", "nfst", "n",  "ar", "o",     "od",
                                      "s",    "hpdi", "bh", "bf", "nprocs"};

// The engine's declarations, in the engine's order.
void declareEngine(AnyOption& opt) {
    // noPOSIX comes first so that a single-dash word is read as a long name. With it, "-nfis"
    // matches nfis instead of being split into the characters n, f, i and s.
    opt.noPOSIX();
    for (const char* f : kEngineFlags) opt.setFlag(f);
    for (const char* o : kEngineOptions) opt.setOption(o);
}

// Copies the getArgc() positional arguments in the order the parser recorded them.
std::vector<std::string> positionals(AnyOption& opt) {
    std::vector<std::string> out;
    for (int i = 0; i < opt.getArgc(); ++i) out.emplace_back(opt.getArgv(i));
    return out;
}

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string captured(Fn fn) {
    // Only one gtest stdout capture can be active at a time, so fn must not start a capture of its
    // own.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// The engine's set-up: POSIX off, diagnostics and automatic usage off.

struct EngineCase {
    const char* label;
    std::vector<std::string> args;
    std::map<std::string, std::string> values;  // every other option reads null
    std::set<std::string> flags;                // every other flag reads false
    std::vector<std::string> positionals;
};

// Some cases worth tracing: after "-keep yes" the flag takes nothing, so "yes" becomes a
// positional. With "-nf 3" there is no such name, so "-nf" is dropped and "3" stays positional.
// After "--", options are still parsed. "-od -x" stores "-x" as the value even though it looks
// like an option.
const EngineCase kEngineCases[] = {
    {"single dash", {"-nfis", "15"}, {{"nfis", "15"}}, {}, {}},
    {"double dash", {"--nfis", "15"}, {{"nfis", "15"}}, {}, {}},
    {"single dash equals", {"-nfis=15"}, {{"nfis", "15"}}, {}, {}},
    {"double dash equals", {"--nfis=15"}, {{"nfis", "15"}}, {}, {}},
    {"empty attached value", {"-nfis="}, {{"nfis", ""}}, {}, {}},
    {"value holding equals", {"-nfis=a=b"}, {{"nfis", "a=b"}}, {}, {}},
    {"option last gets nothing", {"-nfis"}, {}, {}, {}},
    {"value that looks like an option", {"-od", "-x"}, {{"od", "-x"}}, {}, {}},
    {"value that names a flag", {"-od", "-keep"}, {{"od", "-keep"}}, {}, {}},
    {"flag", {"-keep"}, {}, {"keep"}, {}},
    {"flag with attached value", {"-keep=x"}, {}, {"keep"}, {}},
    {"flag takes no next argument", {"-keep", "yes"}, {}, {"keep"}, {"yes"}},
    {"undeclared option", {"-foo", "3"}, {}, {}, {"3"}},
    {"prefix alone", {"-"}, {}, {}, {}},
    {"long prefix alone", {"--"}, {}, {}, {}},
    {"options go on after --", {"--", "-nfis", "15"}, {{"nfis", "15"}}, {}, {}},
    {"empty argument", {""}, {}, {}, {""}},
    {"repeated option keeps last", {"-nfis", "15", "-nfis", "20"}, {{"nfis", "20"}}, {}, {}},
    {"one-letter long name", {"-n", "10"}, {{"n", "10"}}, {}, {}},
    {"three-letter name is not n", {"-nf", "3"}, {}, {}, {"3"}},
    {"inputs around options", {"a.txt", "-o", "out", "b.txt"}, {{"o", "out"}}, {},
     {"a.txt", "b.txt"}},
    {"front-end command line",
     {"-nfis", "15", "-nfst", "25", "-n", "5000", "-ar", "0.005", "-nprocs", "1",
      "-hpdi", "0.95", "-bh", "1", "-bf", "0", "-keep", "-convert", "-od", "C:/out/",
      "C:/data/alleles.txt", "-o", "output", "-s", "stats.txt"},
     {{"nfis", "15"}, {"nfst", "25"}, {"n", "5000"}, {"ar", "0.005"}, {"nprocs", "1"},
      {"hpdi", "0.95"}, {"bh", "1"}, {"bf", "0"}, {"od", "C:/out/"}, {"o", "output"},
      {"s", "stats.txt"}},
     {"keep", "convert"},
     {"C:/data/alleles.txt"}},
};

// Each case gets a fresh parser. Output must stay empty because verbose mode and automatic usage
// are off. hasOptions holds for every case because each one has at least one word after the
// program name. getFlag('h') is false since the engine declares no characters.
TEST(AnyOptionEngineLine, EdgeCases) {
    for (const EngineCase& c : kEngineCases) {
        SCOPED_TRACE(c.label);
        AnyOption opt;
        declareEngine(opt);
        Argv args(c.args);
        const std::string out = captured([&] { opt.processCommandArgs(args.argc(), args.argv()); });
        EXPECT_EQ(out, "");
        for (const char* name : kEngineOptions) {
            const auto want = c.values.find(name);
            const char* got = opt.getValue(name);
            if (want == c.values.end()) {
                EXPECT_EQ(got, nullptr) << name;
            } else {
                ASSERT_NE(got, nullptr) << name;
                EXPECT_EQ(std::string(got), want->second) << name;
            }
        }
        for (const char* name : kEngineFlags)
            EXPECT_EQ(opt.getFlag(name), c.flags.count(name) == 1) << name;
        EXPECT_EQ(positionals(opt), c.positionals);
        EXPECT_TRUE(opt.hasOptions());
        EXPECT_FALSE(opt.getFlag('h'));
    }
}

// hasOptions follows the count of words after the program name, not whether any of them matched. A
// lone unknown "-foo" sets it to true, yet it records no positional.
TEST(AnyOptionEngineLine, HasOptionsOnlyWhenSomethingFollowsTheProgramName) {
    AnyOption bare;
    declareEngine(bare);
    Argv none({});
    bare.processCommandArgs(none.argc(), none.argv());
    EXPECT_FALSE(bare.hasOptions());
    EXPECT_EQ(bare.getArgc(), 0);

    AnyOption onlyUnknown;
    declareEngine(onlyUnknown);
    Argv unknown({"-foo"});
    onlyUnknown.processCommandArgs(unknown.argc(), unknown.argv());
    EXPECT_TRUE(onlyUnknown.hasOptions());
    EXPECT_EQ(onlyUnknown.getArgc(), 0);
}

// An option named last takes nothing, even when the vector goes on.
TEST(AnyOptionEngineLine, OnlyTheCountedArgumentsAreRead) {
    AnyOption opt;
    declareEngine(opt);
    Argv args({"-nfis", "15"});
    opt.processCommandArgs(args.argc() - 1, args.argv());
    EXPECT_EQ(opt.getValue("nfis"), nullptr);
    EXPECT_EQ(opt.getArgc(), 0);

    AnyOption posix;
    posix.setOption('b');
    Argv group({"-b", "5"});
    posix.processCommandArgs(group.argc() - 1, group.argv());
    EXPECT_EQ(posix.getValue('b'), nullptr);
}

// Three flags take slots 0 to 2 and eleven options take slots 3 to 13, so the counter ends at 3 +
// 11 = 14.
TEST(AnyOptionEngineLine, EngineSlotsFollowDeclarationOrder) {
    AnyOption opt;
    declareEngine(opt);
    EXPECT_EQ(Inspect::longSlot(opt, "help"), 0);
    EXPECT_EQ(Inspect::longSlot(opt, "keep"), 1);
    EXPECT_EQ(Inspect::longSlot(opt, "convert"), 2);
    EXPECT_EQ(Inspect::longSlot(opt, "nfis"), 3);
    EXPECT_EQ(Inspect::longSlot(opt, "nprocs"), 13);
    EXPECT_EQ(Inspect::slotCounter(opt), 14);
}

// setFlag('h') is refused once POSIX is off, but it still uses up slot 0. As a result "x" gets
// slot 1, and "-h" matches nothing.
TEST(AnyOptionEngineLine, CharacterDeclarationsRefusedAfterNoPosix) {
    AnyOption opt;
    opt.noPOSIX();
    EXPECT_FALSE(opt.POSIX());
    opt.setFlag('h');
    opt.setOption("x");
    Argv args({"-h", "--x", "1"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_FALSE(opt.getFlag('h'));
    // The refused character used up slot 0.
    EXPECT_EQ(Inspect::longSlot(opt, "x"), 1);
    EXPECT_STREQ(opt.getValue("x"), "1");
}

// ---------------------------------------------------------------------------
// POSIX-style parsing (the default): a flag a, an option b, a long option nfis.

struct PosixCase {
    const char* label;
    std::vector<std::string> args;
    bool a;
    const char* b;     // null: b holds nothing
    const char* nfis;  // null: nfis holds nothing
    std::vector<std::string> positionals;
};

// Each case can be traced the same way. In "-ab 5", a is a flag, so b, an option, takes the next
// word. In "-ba", b takes the rest of its group, "a", as its value and a stays unset. In "-nfis
// 15", the word is read as the undeclared characters n, f, i and s, so "15" becomes a positional.
// "--" is tested before "-", which is why "--nfis" matches the long option.
const PosixCase kPosixCases[] = {
    {"flag then option, value next", {"-ab", "5"}, true, "5", nullptr, {}},
    {"value attached to group", {"-ab5"}, true, "5", nullptr, {}},
    {"value after equals", {"-b=5"}, false, "5", nullptr, {}},
    {"blanks and equals skipped", {"-b =5"}, false, "5", nullptr, {}},
    {"empty attached value", {"-b="}, false, "", nullptr, {}},
    {"flag alone", {"-a"}, true, nullptr, nullptr, {}},
    {"rest of group is the value", {"-ba"}, false, "a", nullptr, {}},
    {"long name read as characters", {"-nfis", "15"}, false, nullptr, nullptr, {"15"}},
    {"long prefix tested first", {"--nfis", "15"}, false, nullptr, "15", {}},
    {"flag with equals", {"-a=5"}, true, nullptr, nullptr, {}},
    {"prefix alone", {"-"}, false, nullptr, nullptr, {}},
    {"option last gets nothing", {"-b"}, false, nullptr, nullptr, {}},
    {"value that looks like an option", {"-b", "-a"}, false, "-a", nullptr, {}},
};

// Every case declares the character flag a, the character option b and the long option nfis on a
// fresh parser that keeps POSIX parsing on.
TEST(AnyOptionPosix, EdgeCases) {
    for (const PosixCase& c : kPosixCases) {
        SCOPED_TRACE(c.label);
        AnyOption opt;
        opt.setFlag('a');
        opt.setOption('b');
        opt.setOption("nfis");
        Argv args(c.args);
        const std::string out = captured([&] { opt.processCommandArgs(args.argc(), args.argv()); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(opt.getFlag('a'), c.a);
        if (c.b == nullptr)
            EXPECT_EQ(opt.getValue('b'), nullptr);
        else
            EXPECT_STREQ(opt.getValue('b'), c.b);
        if (c.nfis == nullptr)
            EXPECT_EQ(opt.getValue("nfis"), nullptr);
        else
            EXPECT_STREQ(opt.getValue("nfis"), c.nfis);
        EXPECT_EQ(positionals(opt), c.positionals);
    }
}

// A '0' option never takes the following word, so "7" becomes a positional. A value attached in
// the same group ("-07") is still stored.
TEST(AnyOptionPosix, CharacterZeroTakesNoNextArgument) {
    AnyOption opt;
    opt.setOption('0');
    Argv next({"-0", "7"});
    opt.processCommandArgs(next.argc(), next.argv());
    EXPECT_EQ(opt.getValue('0'), nullptr);
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"7"});

    AnyOption attached;
    attached.setOption('0');
    Argv inGroup({"-07"});
    attached.processCommandArgs(inGroup.argc(), inGroup.argv());
    EXPECT_STREQ(attached.getValue('0'), "7");
}

// Command-line and file-only kinds, by long name and by character.
TEST(AnyOptionPosix, KindsMatchedOnTheCommandLine) {
    // The parse runs in order. The long forms set o1 and o2, then "-1x" and "-2y" overwrite the
    // same slots. "--o3" is unknown on the command line, so "c" is left as a positional. "-456"
    // sets 4 and 5 but not the file-only 6.
    AnyOption opt;
    opt.setOption("o1", '1');
    opt.setCommandOption("o2", '2');
    opt.setFileOption("o3", '3');
    opt.setFlag("f4", '4');
    opt.setCommandFlag("f5", '5');
    opt.setFileFlag("f6", '6');
    Argv args({"--o1", "a", "--o2", "b", "--o3", "c", "--f4", "--f5", "--f6", "-1x", "-2y",
               "-3z", "-456"});
    opt.processCommandArgs(args.argc(), args.argv());
    // The characters come later and share the slots, so they win where matched.
    EXPECT_STREQ(opt.getValue("o1"), "x");
    EXPECT_STREQ(opt.getValue("o2"), "y");
    EXPECT_EQ(opt.getValue("o3"), nullptr);
    EXPECT_TRUE(opt.getFlag("f4"));
    EXPECT_TRUE(opt.getFlag("f5"));
    EXPECT_FALSE(opt.getFlag("f6"));
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"c"});
}

// ---------------------------------------------------------------------------
// Value slots and the value store.

TEST(AnyOptionSlots, NameAndCharacterShareTheirSlot) {
    // The long name and the character of each declaration share one slot. Two paired declarations
    // therefore use only two slots, not four.
    AnyOption opt;
    opt.setOption("alpha", 'a');
    opt.setFlag("verbose", 'v');
    Argv args({"-a", "5", "--verbose"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_STREQ(opt.getValue("alpha"), "5");
    EXPECT_STREQ(opt.getValue('a'), "5");
    EXPECT_TRUE(opt.getFlag('v'));
    EXPECT_EQ(Inspect::slotCounter(opt), 2);
}

TEST(AnyOptionSlots, DuplicateNameUsesFirstDeclarationsSlot) {
    // The second declaration gets slot 1, but a name lookup finds the first entry. The
    // command-line value therefore lands in slot 0, even though that declaration is file-only, and
    // slot 1 stays empty.
    AnyOption opt;
    opt.setFileOption("size");
    opt.setCommandOption("size");
    Argv args({"--size", "3"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_STREQ(opt.getValue("size"), "3");
    EXPECT_TRUE(Inspect::slotHolds(opt, 0, "3"));
    EXPECT_FALSE(Inspect::slotHolds(opt, 1, "3"));
}

// A file-only option does not match on the command line, so its value word is kept as a positional
// argument.
TEST(AnyOptionSlots, FileOnlyNameMatchesNothingOnTheCommandLine) {
    AnyOption opt;
    opt.setFileOption("cfg");
    Argv args({"--cfg", "v"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_EQ(opt.getValue("cfg"), nullptr);
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"v"});
}

TEST(AnyOptionSlots, NothingHappensBeforeAnyDeclaration) {
    // Before any declaration there is no value store. Getters return null or false, setters return
    // false, and a parse records no positional even though hasOptions becomes true.
    AnyOption opt;
    char value[] = "v";
    EXPECT_EQ(opt.getValue("a"), nullptr);
    EXPECT_FALSE(opt.getFlag("a"));
    EXPECT_FALSE(opt.setValue("a", value));
    EXPECT_FALSE(opt.setFlagOn('a'));
    Argv args({"in.txt"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_EQ(opt.getArgc(), 0);
    EXPECT_TRUE(opt.hasOptions());
    EXPECT_FALSE(Inspect::storeReady(opt));

    opt.setOption("a");  // the store is sized only now, at its first use
    EXPECT_TRUE(opt.setValue("a", value));
    EXPECT_STREQ(opt.getValue("a"), "v");
    EXPECT_EQ(Inspect::storeSize(opt), 1u);
}

// processOptions sizes the store at the two slots declared so far. "late" then gets slot 2, past
// the end, so setValue refuses it and getValue returns null. The store's size does not change.
TEST(AnyOptionSlots, StoreSizedAtFirstUseIgnoresLaterDeclarations) {
    AnyOption opt;
    opt.setOption("a");
    opt.setOption("b");
    opt.processOptions();
    EXPECT_EQ(Inspect::storeSize(opt), 2u);
    opt.setOption("late");
    char value[] = "x";
    EXPECT_FALSE(opt.setValue("late", value));
    EXPECT_EQ(opt.getValue("late"), nullptr);
    EXPECT_EQ(Inspect::storeSize(opt), 2u);
    EXPECT_TRUE(opt.setValue("b", value));
    EXPECT_STREQ(opt.getValue("b"), "x");
}

// setValue copies the text. getFlag on an option is true when its stored text is "true", and
// setFlagOn stores that same text, so getValue on a flag returns "true". Undeclared names and
// characters make both setters return false.
TEST(AnyOptionSlots, StoresAndReads) {
    AnyOption opt;
    opt.setOption("opt");
    opt.setFlag("flag");
    char value[] = "first";
    EXPECT_TRUE(opt.setValue("opt", value));
    std::strcpy(value, "later");  // the store holds its own copy
    EXPECT_STREQ(opt.getValue("opt"), "first");
    char truth[] = "true";
    EXPECT_TRUE(opt.setValue("opt", truth));
    EXPECT_TRUE(opt.getFlag("opt"));  // an option that reads "true" reads as set
    EXPECT_TRUE(opt.setFlagOn("flag"));
    EXPECT_STREQ(opt.getValue("flag"), "true");
    EXPECT_FALSE(opt.setFlagOn("undeclared"));
    EXPECT_FALSE(opt.setValue('z', value));
}

TEST(AnyOptionSlots, CallerTextsAreKeptValuesAreCopied) {
    // Names and usage lines are kept as the caller's pointers. After the strcpy, "xyz" is what
    // matches and "new usage" is what prints, so those buffers must outlive the parser. Values are
    // copied, so their pointers differ from argv. Positionals point into argv itself.
    char name[] = "abc";
    char line[] = "old usage";
    AnyOption opt;
    opt.setOption(name);
    opt.addUsage(line);
    std::strcpy(name, "xyz");
    std::strcpy(line, "new usage");
    Argv args({"--xyz", "1", "in.txt"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_STREQ(opt.getValue("xyz"), "1");
    EXPECT_NE(opt.getValue("xyz"), args.argv()[2]);
    EXPECT_EQ(opt.getArgv(0), args.argv()[3]);
    EXPECT_EQ(captured([&] { opt.printUsage(); }), "\nnew usage\n\n");
}

// ---------------------------------------------------------------------------
// Positional arguments and the recorded command line.

TEST(AnyOptionPositional, LimitAndQueries) {
    // With a limit of 2, "a" and "b" are kept and "c" is dropped, but options after the limit is
    // reached are still parsed. getArgv returns null for an index outside the list, whether
    // negative or too high.
    AnyOption opt;
    opt.setFlag("k");
    Argv args({"a", "--k", "b", "c"});
    opt.processCommandArgs(args.argc(), args.argv(), 2);
    EXPECT_EQ(positionals(opt), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(opt.getFlag("k"));
    EXPECT_EQ(opt.getArgv(2), nullptr);
    EXPECT_EQ(opt.getArgv(-1), nullptr);
}

TEST(AnyOptionPositional, RecordThenParse) {
    // processCommandArgs() without arguments parses only a vector recorded earlier by
    // useCommandArgs; with nothing recorded it does nothing. The int overload passes the
    // positional limit, here 1. Recording a bare vector later does not set hasOptions back to
    // false.
    AnyOption opt;
    opt.setOption("v");
    EXPECT_FALSE(opt.CommandSet());
    opt.processCommandArgs();  // nothing recorded: nothing happens
    EXPECT_EQ(opt.getArgc(), 0);
    Argv args({"x", "y", "--v", "1"});
    opt.useCommandArgs(args.argc(), args.argv());
    EXPECT_TRUE(opt.CommandSet());
    opt.processCommandArgs(1);
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"x"});
    EXPECT_STREQ(opt.getValue("v"), "1");
    Argv bare({});
    opt.useCommandArgs(bare.argc(), bare.argv());
    EXPECT_TRUE(opt.hasOptions());  // never set back
}

TEST(AnyOptionPositional, SecondParseStartsAFreshList) {
    // A second parse replaces the positional list instead of appending to it, so the result is two
    // entries rather than four.
    AnyOption opt;
    opt.setOption("v");
    Argv args({"x", "y"});
    opt.processCommandArgs(args.argc(), args.argv());
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_EQ(positionals(opt), (std::vector<std::string>{"x", "y"}));
}

TEST(AnyOptionPositional, OtherPrefixes) {
    // After the prefixes are changed, only "/" and "++" introduce options. The old "-keep" and
    // "--n" become plain positionals.
    AnyOption opt;
    opt.noPOSIX();
    opt.setCommandPrefixChar('/');
    char plus[] = "++";
    opt.setCommandLongPrefix(plus);
    opt.setFlag("keep");
    opt.setOption("n");
    Argv args({"/keep", "++n", "4", "-keep", "--n"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_TRUE(opt.getFlag("keep"));
    EXPECT_STREQ(opt.getValue("n"), "4");
    EXPECT_EQ(positionals(opt), (std::vector<std::string>{"-keep", "--n"}));
}

TEST(AnyOptionPositional, ShortLongPrefixIsRefused) {
    // A long prefix of a single character is not taken, so "--" stays in force and "+" falls
    // through as a positional.
    AnyOption opt;
    char one[] = "+";
    opt.setCommandLongPrefix(one);
    opt.setOption("n");
    Argv args({"+", "--n", "2"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_STREQ(opt.getValue("n"), "2");
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"+"});
}

// ---------------------------------------------------------------------------
// Tables and their growth.

TEST(AnyOptionTables, ConstructorCapacities) {
    // One argument sets both the long and the character capacity, and two arguments set them
    // separately. The usage table always starts at 3.
    AnyOption byDefault;
    EXPECT_EQ(Inspect::longCapacity(byDefault), 10);
    EXPECT_EQ(Inspect::charCapacity(byDefault), 10);
    EXPECT_EQ(Inspect::usageCapacity(byDefault), 3);
    AnyOption one(5);
    EXPECT_EQ(Inspect::longCapacity(one), 5);
    EXPECT_EQ(Inspect::charCapacity(one), 5);
    AnyOption two(4, 7);
    EXPECT_EQ(Inspect::longCapacity(two), 4);
    EXPECT_EQ(Inspect::charCapacity(two), 7);
    EXPECT_EQ(Inspect::usageCapacity(two), 3);
}

TEST(AnyOptionTables, EngineDeclarationsGrowLongTableOnceUsageThrice) {
    AnyOption opt;
    declareEngine(opt);
    EXPECT_EQ(Inspect::longCapacity(opt), 20);  // the eleventh declaration grew it
    EXPECT_EQ(Inspect::charCapacity(opt), 10);
    std::map<int, int> usageGrowth;  // line number -> capacity after it
    int before = Inspect::usageCapacity(opt);
    for (int line = 1; line <= 19; ++line) {
        opt.addUsage("");
        if (Inspect::usageCapacity(opt) != before) usageGrowth[line] = Inspect::usageCapacity(opt);
        before = Inspect::usageCapacity(opt);
    }
    EXPECT_EQ(usageGrowth, (std::map<int, int>{{4, 6}, {7, 12}, {13, 24}}));
}

TEST(AnyOptionTables, GrowthDoublesAndKeepsEntries) {
    // Both tables double when the entry one past their capacity is added: entry 11 grows them to
    // 20, entry 21 to 40 and entry 41 to 80. The second half checks that no name, character or
    // slot was lost in the copying.
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i) names.push_back("o" + std::to_string(i));
    AnyOption opt;
    std::map<int, int> longGrowth, charGrowth;
    for (int i = 0; i < 45; ++i) {
        const int l = Inspect::longCapacity(opt), c = Inspect::charCapacity(opt);
        opt.setOption(names[i].c_str(), static_cast<char>('!' + i));
        if (Inspect::longCapacity(opt) != l) longGrowth[i + 1] = Inspect::longCapacity(opt);
        if (Inspect::charCapacity(opt) != c) charGrowth[i + 1] = Inspect::charCapacity(opt);
    }
    const std::map<int, int> expected{{11, 20}, {21, 40}, {41, 80}};
    EXPECT_EQ(longGrowth, expected);
    EXPECT_EQ(charGrowth, expected);

    std::vector<std::string> words;
    for (int i = 0; i < 45; ++i) {
        words.push_back("--" + names[i]);
        words.push_back("v" + std::to_string(i));
    }
    Argv args(words);
    opt.processCommandArgs(args.argc(), args.argv());
    for (int i = 0; i < 45; ++i) {
        EXPECT_STREQ(opt.getValue(names[i].c_str()), ("v" + std::to_string(i)).c_str());
        EXPECT_STREQ(opt.getValue(static_cast<char>('!' + i)), ("v" + std::to_string(i)).c_str());
    }
}

TEST(AnyOptionTables, CapacityBelowOneStillGrows) {
    // Capacities of 0 and -3 still take three paired declarations. Long and character lookups then
    // both work, including the attached value in "-b2".
    AnyOption opt(0, -3);
    opt.setOption("a", 'a');
    opt.setOption("b", 'b');
    opt.setOption("c", 'c');
    Argv args({"--a", "1", "-b2", "--c", "3"});
    opt.processCommandArgs(args.argc(), args.argv());
    EXPECT_STREQ(opt.getValue('a'), "1");
    EXPECT_STREQ(opt.getValue("b"), "2");
    EXPECT_STREQ(opt.getValue('c'), "3");
}

// ---------------------------------------------------------------------------
// The usage text.

TEST(AnyOptionUsage, PrintedAtMostOnce) {
    // Output is a leading line end, each line followed by a line end, then a closing line end.
    // Once printed, the text is not printed again by either printUsage or printAutoUsage.
    AnyOption opt;
    opt.addUsage("");
    opt.addUsage("Usage: ");
    opt.addUsage(" -od .        Output directory  ");
    opt.addUsage("");
    EXPECT_EQ(captured([&] {
                  opt.printUsage();
                  opt.printUsage();
                  opt.printAutoUsage();
              }),
              "\n\nUsage: \n -od .        Output directory  \n\n\n");
}

TEST(AnyOptionUsage, NoLinesGiveTwoLineEnds) {
    // With no lines, only the leading and closing line ends are printed.
    AnyOption opt;
    EXPECT_EQ(captured([&] { opt.printUsage(); }), "\n\n");
}

TEST(AnyOptionUsage, AutomaticUsageOnParseErrorOnce) {
    // Two unknown words produce two parse errors, but automatic usage prints the text only once.
    // Parsing goes on after the errors, so v still gets "2".
    AnyOption opt;
    opt.setOption("v");
    opt.addUsage("use me");
    Argv args({"--x", "--y=1", "--v", "2"});
    // Off by default: errors print nothing.
    EXPECT_EQ(captured([&] { opt.processCommandArgs(args.argc(), args.argv()); }), "");
    AnyOption autoOpt;
    autoOpt.setOption("v");
    autoOpt.addUsage("use me");
    autoOpt.autoUsagePrint(true);
    EXPECT_EQ(captured([&] { autoOpt.processCommandArgs(args.argc(), args.argv()); }),
              "\nuse me\n\n");
    EXPECT_STREQ(autoOpt.getValue("v"), "2");
}

// ---------------------------------------------------------------------------
// Diagnostics, with setVerbose().

struct VerboseCase {
    const char* label;
    bool posix;
    std::vector<std::string> args;
    const char* output;
};

// Each word can produce several notices. In POSIX mode, "-a=5" reports '=' and '5' as unknown
// characters after the flag a, and then the whole word. A long word with "=" reports the bare name
// first and then the name with its value. "-q" is reported twice.
const VerboseCase kVerboseCases[] = {
    {"positional into the list", false, {"in.txt"}, ""},
    {"unknown long name", false, {"--zzz"}, "Unknown command argument option : zzz\n"},
    {"long prefix alone", false, {"--"}, "Unknown command argument option : \n"},
    {"prefix alone, POSIX off", false, {"-"}, "Unknown command argument option : \n"},
    {"file-only name", false, {"--cfg", "v"}, "Unknown command argument option : cfg\n"},
    {"unknown name with value", false, {"--zzz=1"},
     "Unknown command argument option : zzz\nUnknown command argument option : zzz=1\n"},
    {"flag with value", false, {"-keep=x"}, "Unknown command argument option : keep=x\n"},
    {"file-only name with value", false, {"-cfg=1"},
     "Unknown command argument option : cfg\nUnknown command argument option : cfg=1\n"},
    {"known option, flag, option last", false, {"-nfis", "1", "-keep", "-nfis"}, ""},
    {"unknown character", true, {"-q"},
     "Unknown command argument option : q\nUnknown command argument option : q\n"},
    {"group of flags", true, {"-a"}, "Unknown command argument option : a\n"},
    {"empty group", true, {"-"}, "Unknown command argument option : \n"},
    {"flag with equals", true, {"-a=5"},
     "Unknown command argument option : =\nUnknown command argument option : 5\n"
     "Unknown command argument option : a=5\n"},
    {"flag then option", true, {"-ab", "5"}, ""},
    {"character value attached", true, {"-b5"}, ""},
};

TEST(AnyOptionVerbose, DiagnosticTexts) {
    // Each case declares the flag keep/'a', the option nfis/'b' and the file-only cfg. Only the
    // parse itself is captured, so notices about refused characters in non-POSIX cases are not
    // part of the expected text.
    for (const VerboseCase& c : kVerboseCases) {
        SCOPED_TRACE(c.label);
        AnyOption opt;
        if (!c.posix) opt.noPOSIX();
        opt.setFlag("keep", 'a');
        opt.setOption("nfis", 'b');
        opt.setFileOption("cfg");
        opt.setVerbose();
        Argv args(c.args);
        EXPECT_EQ(captured([&] { opt.processCommandArgs(args.argc(), args.argv()); }), c.output);
    }
}

TEST(AnyOptionVerbose, RefusedCharacterAndExtraArgument) {
    // With verbose on, refusing a character prints its notice at declaration time. A positional
    // past the limit of 1 is reported and dropped.
    AnyOption opt;
    opt.setVerbose();
    opt.noPOSIX();
    EXPECT_EQ(captured([&] { opt.setOption("x", 'x'); }),
              "Ignoring the option character \"x\" ( POSIX options are turned off )\n");
    Argv args({"a", "b"});
    EXPECT_EQ(captured([&] { opt.processCommandArgs(args.argc(), args.argv(), 1); }),
              "Ignoring extra argument: b\n");
    EXPECT_EQ(positionals(opt), std::vector<std::string>{"a"});
}

TEST(AnyOptionVerbose, QuietWithoutVerbose) {
    // The same refusals, extra argument, unknown option and bare prefixes as above print nothing
    // when verbose is off.
    AnyOption opt;
    opt.noPOSIX();
    Argv args({"a", "b", "--x=1", "-", "--"});
    EXPECT_EQ(captured([&] {
                  opt.setOption("x", 'x');
                  opt.processCommandArgs(args.argc(), args.argv(), 1);
              }),
              "");
}

// ---------------------------------------------------------------------------
// Allocation failures: run in a child process with its address space capped
// a little above what it already uses.

class AnyOptionAllocation : public testing::Test {
protected:
    // A skip in SetUp also skips the test body. The file name includes the test name and process
    // id, and any leftover file is removed first, so stale output cannot make a test pass.
    void SetUp() override {
#ifdef ZORVI_UNDER_SANITIZER
        GTEST_SKIP() << "address-space caps do not work under sanitizers";
#endif
        // The child is forked here (the default death-test style), so it
        // writes to the same file that the parent then reads.
        path_ = testing::TempDir() + "anyoption_alloc_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(getpid()) + ".txt";
        std::remove(path_.c_str());
    }
    // In the child: standard output into the file, then the cap.
    void redirectAndCap() const {
        // Standard output is reopened before the cap, so opening the file is not itself limited.
        // 8u << 20 is 8 MiB.
        if (std::freopen(path_.c_str(), "w", stdout) == nullptr) std::abort();
        test_support::cap_address_space(8u << 20);
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string output() const { return test_support::read_file(path_); }
    std::string path_;
};

// Every allocation test expects this text followed by exit status 0, not a crash or an exception.
const char kFailedMemory[] = "\nOPTIONS ERROR : Failed allocating memory\nExiting.\n";

TEST_F(AnyOptionAllocation, LongTableCannotBeMade) {
    // The table for 100'000'000 long entries is requested in the constructor, after the cap is
    // set, so building the object itself fails.
    EXPECT_EXIT(
        {
            redirectAndCap();
            AnyOption opt(100'000'000, 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), kFailedMemory);
}

TEST_F(AnyOptionAllocation, CharacterTableCannotBeMade) {
    EXPECT_EXIT(
        {
            redirectAndCap();
            AnyOption opt(1, 500'000'000);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), kFailedMemory);
}

TEST_F(AnyOptionAllocation, LongTableCannotGrow) {
    // 1 << 22 declarations fill the long table exactly before the cap is set. The next declaration
    // needs the table to double, and that doubling fails under the cap.
    EXPECT_EXIT(
        {
            AnyOption opt(1 << 22, 1);
            for (int i = 0; i < (1 << 22); ++i) opt.setOption("o");
            redirectAndCap();
            opt.setOption("last");
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(),
              "\nOPTIONS ERROR : Failed allocating extra memory \n"
              "While adding the option : \"last\"\nExiting.\n\n");
}

TEST_F(AnyOptionAllocation, CharacterTableCannotGrow) {
    // 1 << 23 character declarations fill the character table. "name" still fits into the long
    // table of capacity 1, so the failing growth is the character table's, and the message names
    // 'q'.
    EXPECT_EXIT(
        {
            AnyOption opt(1, 1 << 23);
            for (int i = 0; i < (1 << 23); ++i) opt.setFlag('x');
            redirectAndCap();
            opt.setFlag("name", 'q');
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(),
              "\nOPTIONS ERROR : Failed allocating extra memory \n"
              "While adding the option: \"q\"\nExiting.\n\n");
}

TEST_F(AnyOptionAllocation, UsageTableCannotGrow) {
    // Starting at 3 and doubling 21 times gives 3 · 2^21 lines, a full usage table. The next line
    // forces one more doubling, which fails under the cap.
    EXPECT_EXIT(
        {
            AnyOption opt;
            for (int i = 0; i < 3 * (1 << 21); ++i) opt.addUsage("");
            redirectAndCap();
            opt.addUsage("one more");
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(),
              "\nOPTIONS ERROR : Failed allocating extra memory \n"
              "While adding the usage/help  : \"one more\"\nExiting.\n\n");
}

TEST_F(AnyOptionAllocation, ValueStoreCannotBeMade) {
    // With POSIX off, each refused character leaves the character table untouched but still takes
    // a slot. The slot counter reaches 20'000'000 cheaply, and processOptions then fails to size a
    // store that large.
    EXPECT_EXIT(
        {
            AnyOption opt;
            opt.noPOSIX();  // refused characters still use up their slots
            for (int i = 0; i < 20'000'000; ++i) opt.setFileFlag('z');
            redirectAndCap();
            opt.processOptions();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), kFailedMemory);
}

}  // namespace
