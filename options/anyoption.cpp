// AnyOption: construction, the declaration tables and their growth, the
// settings, the declarations, the usage text and the diagnostics.
#include "anyoption.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>

namespace {

// Resizes a table array to `size` elements, the new ones set to `empty`.
// Returns false when the memory cannot be had.
template <typename T>
bool resizeTable(std::vector<T>& table, std::size_t size, T empty) {
    // vector::resize reports running out of memory as bad_alloc and a size beyond max_size as
    // length_error. Both become false here, so each caller can print its own message and end the
    // process instead of letting an exception escape.
    try {
        table.resize(size, empty);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Size of a grown table: 2 x capacity + 1, or 0 when that overflows.
std::size_t grownSize(int capacity) {
    // The new size is 2 x capacity + 1 because the caller then doubles the int capacity, and every
    // array keeps one element more than its capacity. For example, capacity 10 gives 21 elements
    // for the new capacity 20. The limit keeps that doubled int from overflowing.
    if (capacity > (INT_MAX - 1) / 2) return 0;
    return 2 * static_cast<std::size_t>(capacity) + 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

AnyOption::AnyOption() { init(); }

// The same count is used for both the long-name table and the option-character table.
AnyOption::AnyOption(int maxOptions) { init(maxOptions, maxOptions); }

AnyOption::AnyOption(int maxOptions, int maxCharOptions) {
    init(maxOptions, maxCharOptions);
}

AnyOption::~AnyOption() {
    // The tables are only cleared when alloc finished all three tables, since alloc clears this
    // flag again after any partial failure.
    if (tablesAllocated) cleanup();
}

void AnyOption::init() { init(10, 10); }

// Every other field starts at its member initialiser. A capacity below 1
// would never grow (doubling 0 stays 0), so it is raised to 1.
void AnyOption::init(int maxOptions, int maxCharOptions) {
    longCapacity = maxOptions < 1 ? 1 : maxOptions;
    charCapacity = maxCharOptions < 1 ? 1 : maxCharOptions;
    // The usage table always starts with room for three lines, whatever the constructor was given.
    usageCapacity = 3;
    longPrefix[0] = '-';
    longPrefix[1] = '-';
    // A failed allocation ends the process, so any AnyOption that is constructed has all three
    // tables.
    if (!alloc()) allocError();
}

// Makes the three tables with capacity + 1 elements per array, all empty.
bool AnyOption::alloc() {
    // A second call leaves the existing tables and their entries as they are.
    if (tablesAllocated) return true;
    const std::size_t longSize = static_cast<std::size_t>(longCapacity) + 1;
    if (!resizeTable<const char*>(longNames, longSize, nullptr) ||
        !resizeTable(longKinds, longSize, 0) || !resizeTable(longSlots, longSize, -1))
        return false;
    // The flag is raised after the long-name table and dropped again if the character or usage
    // table fails, so it is only true when all three exist.
    tablesAllocated = true;
    const std::size_t charSize = static_cast<std::size_t>(charCapacity) + 1;
    // Unused character entries hold '0', the same character that parsePOSIX returns to mean that
    // no option is pending.
    if (!resizeTable(optionChars, charSize, '0') || !resizeTable(charKinds, charSize, 0) ||
        !resizeTable(charSlots, charSize, -1)) {
        tablesAllocated = false;
        return false;
    }
    const std::size_t usageSize = static_cast<std::size_t>(usageCapacity) + 1;
    if (!resizeTable<const char*>(usageLines, usageSize, nullptr)) {
        tablesAllocated = false;
        return false;
    }
    return true;
}

// The arrays are resized before the capacity changes. If any resize fails, the capacity keeps its
// old value, and the caller ends the process through addOptionError.
bool AnyOption::doubleOptStorage() {
    const std::size_t size = grownSize(longCapacity);
    if (size == 0 || !resizeTable<const char*>(longNames, size, nullptr) ||
        !resizeTable(longKinds, size, 0) || !resizeTable(longSlots, size, -1))
        return false;
    // The capacity goes from 10 to 20, which fits the 21 elements set above.
    longCapacity *= 2;
    return true;
}

bool AnyOption::doubleCharStorage() {
    const std::size_t size = grownSize(charCapacity);
    if (size == 0 || !resizeTable(optionChars, size, '0') ||
        !resizeTable(charKinds, size, 0) || !resizeTable(charSlots, size, -1))
        return false;
    charCapacity *= 2;
    return true;
}

bool AnyOption::doubleUsageStorage() {
    const std::size_t size = grownSize(usageCapacity);
    if (size == 0 || !resizeTable<const char*>(usageLines, size, nullptr)) return false;
    usageCapacity *= 2;
    return true;
}

// Releases the tables, the value store (with the value copies) and the
// positional index list.
void AnyOption::cleanup() {
    // Names and usage lines are the caller's pointers, so emptying these vectors drops only the
    // pointers and leaves the texts alone.
    longNames = {};
    longKinds = {};
    longSlots = {};
    optionChars = {};
    charKinds = {};
    charSlots = {};
    usageLines = {};
    valueStore = {};
    positionalIndexes = {};
    tablesAllocated = false;
}

// ---------------------------------------------------------------------------
// Allocation failures: the message on standard output, then status 0.

void AnyOption::allocError() {
    std::cout << '\n' << "OPTIONS ERROR : Failed allocating memory" << '\n'
              << "Exiting." << '\n';
    std::cout.flush();
    std::exit(0);
}

void AnyOption::addOptionError(const char* name) const {
    std::cout << '\n' << "OPTIONS ERROR : Failed allocating extra memory " << '\n'
              << "While adding the option : \"" << (name ? name : "") << "\"" << '\n'
              << "Exiting." << '\n' << '\n';
    std::cout.flush();
    std::exit(0);
}

void AnyOption::addOptionError(char c) const {
    std::cout << '\n' << "OPTIONS ERROR : Failed allocating extra memory " << '\n'
              << "While adding the option: \"" << c << "\"" << '\n'
              << "Exiting." << '\n' << '\n';
    std::cout.flush();
    std::exit(0);
}

void AnyOption::addUsageError(const char* line) const {
    std::cout << '\n' << "OPTIONS ERROR : Failed allocating extra memory " << '\n'
              << "While adding the usage/help  : \"" << (line ? line : "") << "\"" << '\n'
              << "Exiting." << '\n' << '\n';
    std::cout.flush();
    std::exit(0);
}

// ---------------------------------------------------------------------------
// Settings

void AnyOption::noPOSIX() { posixOn = false; }

bool AnyOption::POSIX() { return posixOn; }

void AnyOption::setVerbose() { verboseOn = true; }

void AnyOption::autoUsagePrint(bool on) { autoUsage = on; }

void AnyOption::setCommandPrefixChar(char c) { prefixChar = c; }

// The long prefix is always two characters; a shorter text (or none) would
// let the parse read past the end of an argument, so it changes nothing.
void AnyOption::setCommandLongPrefix(char* text) {
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return;
    longPrefix[0] = text[0];
    longPrefix[1] = text[1];
}

void AnyOption::setFileCommentChar(char c) { commentCharSetting = c; }

void AnyOption::setFileDelimiterChar(char c) { delimiterCharSetting = c; }

// ---------------------------------------------------------------------------
// Declarations: each call appends its entries, then hands out the next slot.

void AnyOption::addOption(const char* name, int kind) {
    // When the table is full it doubles first, and a failure ends the process. The writes below
    // therefore always land inside the arrays.
    if (longCount >= longCapacity && !doubleOptStorage()) addOptionError(name);
    longNames[longCount] = name;
    longKinds[longCount] = kind;
    // slotCounter is not advanced here. The set* wrappers advance it once per call, so a long name
    // and a character declared together get the same slot.
    longSlots[longCount] = slotCounter;
    ++longCount;
}

void AnyOption::addOption(char c, int kind) {
    // With POSIX off the character entry is dropped, but the calling set* wrapper still advances
    // slotCounter. A combined declaration keeps its slot through the long name alone.
    if (!posixOn) {
        printVerbose("Ignoring the option character \"");
        printVerbose(c);
        printVerbose("\" ( POSIX options are turned off )");
        printVerbose();
        return;
    }
    // The character table grows the same way as the long-name table, and a failure here also ends
    // the process.
    if (charCount >= charCapacity && !doubleCharStorage()) addOptionError(c);
    optionChars[charCount] = c;
    charKinds[charCount] = kind;
    charSlots[charCount] = slotCounter;
    ++charCount;
}

// For example, if this is the first declaration, setOption("size") gives "size" slot 0, and the
// next declaration gets slot 1.
void AnyOption::setOption(const char* name) { addOption(name, kOption); ++slotCounter; }
void AnyOption::setOption(char c) { addOption(c, kOption); ++slotCounter; }
// setOption("size", 's') gives both entries the same slot, so a value set through either one is
// stored in that single slot.
void AnyOption::setOption(const char* name, char c) {
    addOption(name, kOption);
    addOption(c, kOption);
    ++slotCounter;
}

void AnyOption::setCommandOption(const char* name) { addOption(name, kCommandOption); ++slotCounter; }
void AnyOption::setCommandOption(char c) { addOption(c, kCommandOption); ++slotCounter; }
void AnyOption::setCommandOption(const char* name, char c) {
    addOption(name, kCommandOption);
    addOption(c, kCommandOption);
    ++slotCounter;
}

void AnyOption::setFileOption(const char* name) { addOption(name, kFileOption); ++slotCounter; }
void AnyOption::setFileOption(char c) { addOption(c, kFileOption); ++slotCounter; }
void AnyOption::setFileOption(const char* name, char c) {
    addOption(name, kFileOption);
    addOption(c, kFileOption);
    ++slotCounter;
}

void AnyOption::setFlag(const char* name) { addOption(name, kFlag); ++slotCounter; }
void AnyOption::setFlag(char c) { addOption(c, kFlag); ++slotCounter; }
void AnyOption::setFlag(const char* name, char c) {
    addOption(name, kFlag);
    addOption(c, kFlag);
    ++slotCounter;
}

void AnyOption::setCommandFlag(const char* name) { addOption(name, kCommandFlag); ++slotCounter; }
void AnyOption::setCommandFlag(char c) { addOption(c, kCommandFlag); ++slotCounter; }
void AnyOption::setCommandFlag(const char* name, char c) {
    addOption(name, kCommandFlag);
    addOption(c, kCommandFlag);
    ++slotCounter;
}

void AnyOption::setFileFlag(const char* name) { addOption(name, kFileFlag); ++slotCounter; }
void AnyOption::setFileFlag(char c) { addOption(c, kFileFlag); ++slotCounter; }
void AnyOption::setFileFlag(const char* name, char c) {
    addOption(name, kFileFlag);
    addOption(c, kFileFlag);
    ++slotCounter;
}

// ---------------------------------------------------------------------------
// Usage text

void AnyOption::addUsage(const char* line) {
    // The usage table doubles from 3 to 6, then to 12, and so on. Lines are only pointers, so the
    // caller keeps each text alive.
    if (usageCount >= usageCapacity && !doubleUsageStorage()) addUsageError(line);
    usageLines[usageCount] = line;
    ++usageCount;
}

// The text goes out once per object: an empty line, the lines, an empty line.
void AnyOption::printUsage() {
    // The pending flag is cleared on the first print. Several unknown arguments that each call
    // printAutoUsage still produce the text only once.
    if (!usagePending) return;
    usagePending = false;
    std::cout << '\n';
    for (int i = 0; i < usageCount; ++i) {
        // A null line from addUsage prints as an empty line.
        if (usageLines[i] != nullptr) std::cout << usageLines[i];
        std::cout << '\n';
    }
    std::cout << '\n';
}

void AnyOption::printAutoUsage() {
    // The parse diagnostics call this method, so the usage text appears on a bad argument only
    // after autoUsagePrint(true).
    if (autoUsage) printUsage();
}

// ---------------------------------------------------------------------------
// Diagnostics

void AnyOption::printVerbose() const {
    // Nothing is printed unless setVerbose() was called, so the "Ignoring" and "Unknown"
    // diagnostics are silent by default.
    if (verboseOn) std::cout << '\n';
}

void AnyOption::printVerbose(const char* text) const {
    // A null text prints nothing, even in verbose mode.
    if (verboseOn && text != nullptr) std::cout << text;
}

void AnyOption::printVerbose(char* text) const {
    // This overload forwards to the const char* overload, so both pointer forms print the same
    // way.
    printVerbose(static_cast<const char*>(text));
}

void AnyOption::printVerbose(char c) const {
    // A single character is printed as it is, with no newline added.
    if (verboseOn) std::cout << c;
}
