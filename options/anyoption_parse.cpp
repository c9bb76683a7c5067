// AnyOption: recording and parsing the command line.
//
// An argument that begins with the long prefix ("--") names a long option;
// one that begins with the prefix character ('-') names a group of option
// characters, or a long option once POSIX-style parsing is off. An option
// matched without an attached '=' value takes the next argument, whatever it
// looks like. Every other argument is positional.
#include "anyoption.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

void AnyOption::useCommandArgs(int argc, char** argv) {
    commandArgc = argc;
    commandArgv = argv;
    commandSet = true;
    if (argc > 1) argsGiven = true;
}

bool AnyOption::CommandSet() { return commandSet; }

void AnyOption::processCommandArgs(int argc, char** argv) {
    useCommandArgs(argc, argv);
    processCommandArgs();
}

void AnyOption::processCommandArgs(int argc, char** argv, int max) {
    positionalLimit = max;
    processCommandArgs(argc, argv);
}

void AnyOption::processCommandArgs(int max) {
    positionalLimit = max;
    processCommandArgs();
}

void AnyOption::processOptions() { valueStoreOK(); }

void AnyOption::processCommandArgs() {
    if (!valueStoreOK() || !commandSet) return;
    if (positionalLimit == 0) positionalLimit = commandArgc;
    try {
        positionalIndexes.assign(static_cast<std::size_t>(std::max(positionalLimit, 0)) + 1, 0);
    } catch (const std::bad_alloc&) {
        allocError();
    }
    // A repeated parse starts a fresh list rather than counting on over the
    // new, empty one.
    positionalCount = 0;

    for (int i = 1; i < commandArgc; ++i) {
        char* a = commandArgv[i];
        if (a[0] == longPrefix[0] && a[1] == longPrefix[1]) {
            takeLongOption(i, a + 2);
        } else if (a[0] != '\0' && a[0] == prefixChar) {
            if (!posixOn) {
                takeLongOption(i, a + 1);
                continue;
            }
            const char ch = parsePOSIX(a + 1);
            if (ch != '0' && i < commandArgc - 1) {
                ++i;
                setValue(ch, commandArgv[i]);
            }
        } else if (positionalCount < positionalLimit) {
            positionalIndexes[positionalCount] = i;
            ++positionalCount;
        } else {
            printVerbose("Ignoring extra argument: ");
            printVerbose(a);
            printVerbose();
            printAutoUsage();
        }
    }
}

// A long option named in argument i: an option with a value pending takes
// the next argument, when there is one.
void AnyOption::takeLongOption(int& i, char* text) {
    const int k = parseGNU(text);
    if (k >= 0 && i < commandArgc - 1) {
        ++i;
        setValue(longNames[k], commandArgv[i]);
    }
}

// Returns the entry whose value is the next argument, or -1 when nothing is
// pending (no match, a flag, or a value attached with '=').
int AnyOption::parseGNU(char* text) {
    const char* equals = std::strchr(text, equalsChar);
    const int n = equals ? static_cast<int>(equals - text) : 0;
    if (n < 1) return matchOpt(text);

    std::string name(text, static_cast<std::size_t>(n));
    if (matchOpt(name.data()) >= 0) {
        setValue(name.c_str(), text + n + 1);
    } else {
        printVerbose("Unknown command argument option : ");
        printVerbose(text);
        printVerbose();
        printAutoUsage();
    }
    return -1;
}

// Index of the first command-line option with this name; a command-line
// flag is set instead; file-only entries are passed over.
int AnyOption::matchOpt(char* name) {
    for (int i = 0; i < longCount; ++i) {
        if (std::strcmp(longNames[i], name) != 0) continue;
        const int kind = longKinds[i];
        if (kind == kOption || kind == kCommandOption) return i;
        if (kind == kFlag || kind == kCommandFlag) {
            setFlagOn(name);
            return -1;
        }
    }
    printVerbose("Unknown command argument option : ");
    printVerbose(name);
    printVerbose();
    printAutoUsage();
    return -1;
}

// Walks a group of option characters: flags are set; the first option with
// a value takes the rest of the group (after blanks and '='), or, when it
// ends the group, is returned so that it takes the next argument. '0' means
// no option is pending.
char AnyOption::parsePOSIX(char* group) {
    for (char* p = group; *p != '\0'; ++p) {
        if (!matchChar(*p)) continue;
        if (p[1] == '\0') return *p;
        char* value = p + 1;
        while (*value == blankChar || *value == equalsChar) ++value;
        setValue(*p, value);
        return '0';
    }
    printVerbose("Unknown command argument option : ");
    printVerbose(group);
    printVerbose();
    printAutoUsage();
    return '0';
}

// True for a command-line option character that takes a value; a flag is
// set and gives false.
bool AnyOption::matchChar(char c) {
    for (int i = 0; i < charCount; ++i) {
        if (optionChars[i] != c) continue;
        const int kind = charKinds[i];
        if (kind == kOption || kind == kCommandOption) return true;
        if (kind == kFlag || kind == kCommandFlag) {
            setFlagOn(c);
            return false;
        }
    }
    printVerbose("Unknown command argument option : ");
    printVerbose(c);
    printVerbose();
    printAutoUsage();
    return false;
}
