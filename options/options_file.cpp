// AnyOption: the options file.
//
// The file is read whole and split at '\n'; text after the last line end is
// ignored, and reading stops at the first zero byte. A line that starts with
// '#' is a comment, an empty line is skipped. "name : value" sets an option
// (split at the first ':', both sides trimmed of blanks), a bare name sets a
// flag. Only options and flags declared for the file (kinds 1, 3, 4, 6) are
// matched here. The comment mark and the delimiter are always '#' and ':'.
// A file with a line longer than a line length can hold (an int) is refused
// as an unreadable one: false, nothing printed, nothing applied.
#include "anyoption.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <ios>
#include <iterator>
#include <new>

void AnyOption::useFiileName(const char* name) {
    optionsFileName = name;
    fileSet = true;
}

bool AnyOption::FileSet() { return fileSet; }

bool AnyOption::processFile(const char* name) {
    useFiileName(name);
    return processFile();
}

bool AnyOption::processFile() {
    if (!valueStoreOK() || !fileSet) return false;
    const std::optional<std::string> buffer = readFile();
    return consumeFile(buffer ? buffer->c_str() : nullptr);
}

std::optional<std::string> AnyOption::readFile() { return readFile(optionsFileName); }

// The whole file as text, or nothing when it cannot be opened or read. The
// content is read to the end of the stream rather than by a length taken
// from seeking, which gives the same text for a regular file and stays sound
// for a file that cannot seek. A file that opens but cannot be read (a
// directory) makes the stream throw from its read, whatever its exception
// mask: that is a file that gives nothing.
std::optional<std::string> AnyOption::readFile(const char* name) {
    if (name == nullptr) return std::nullopt;
    std::ifstream in(name);
    if (!in) return std::nullopt;
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        allocError();
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

namespace {

// Calls take(line, length) for every line that is applied, in file order:
// each line that ends with a line end and does not begin with the comment
// mark. A line's length counts its characters up to its line end.
template <typename Take>
void walkLines(const char* buffer, char lineEnd, char comment, char terminator, Take take) {
    bool lineStart = true;
    const char* line = nullptr;  // the open line, if any
    std::size_t length = 0;
    for (const char* p = buffer; *p != terminator; ++p) {
        if (*p == lineEnd) {
            if (line != nullptr) take(line, length);
            line = nullptr;
            lineStart = true;
            continue;
        }
        if (lineStart) {
            lineStart = false;
            if (*p != comment) {
                line = p;
                length = 0;
            }
        }
        if (line != nullptr) ++length;
    }
}

}  // namespace

bool AnyOption::consumeFile(const char* buffer) { return consumeFile(buffer, kMaxFileLine); }

// Splits the text into lines and applies each one in file order. A file
// that holds a line longer than maxLine is refused whole, before any line
// is applied, as a file that cannot be read.
bool AnyOption::consumeFile(const char* buffer, std::size_t maxLine) {
    if (buffer == nullptr) return false;
    bool fits = true;
    walkLines(buffer, lineEndChar, commentChar, terminatorChar,
              [&](const char*, std::size_t length) { fits = fits && length <= maxLine; });
    if (!fits) return false;
    walkLines(buffer, lineEndChar, commentChar, terminatorChar,
              [&](const char* line, std::size_t length) { processLine(line, static_cast<int>(length)); });
    return true;
}

// One line, without its line end. A line that begins or ends with the
// delimiter goes whole to the flag lookup, where it names no declared flag
// (unless a declared name holds the delimiter).
void AnyOption::processLine(const char* line, int length) {
    std::string copy;
    try {
        copy.assign(line, static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        allocError();
    }
    char* text = copy.data();
    if (text[0] == delimiterChar || text[length - 1] == delimiterChar) {
        justValue(text);
        return;
    }
    char* delimiter = std::strchr(text, delimiterChar);
    if (delimiter == nullptr) {
        justValue(text);
        return;
    }
    *delimiter = terminatorChar;
    valuePairs(text, delimiter + 1);
}

// Trims blanks at both ends, in place; the result points into text.
char* AnyOption::chomp(char* text) const {
    while (*text == blankChar) ++text;
    char* end = text + std::strlen(text);
    while (end > text && end[-1] == blankChar) --end;
    *end = terminatorChar;
    return text;
}

void AnyOption::valuePairs(char* name, char* value) {
    applyFileEntry(chomp(name), chomp(value), kOption, kFileOption);
}

void AnyOption::justValue(char* name) {
    applyFileEntry(chomp(name), nullptr, kFlag, kFileFlag);
}

// Gives the first file entry of kind kindA or kindB with this (trimmed)
// name the value, or sets it as a flag when value is null. A one-character
// name is looked up among the option characters first.
void AnyOption::applyFileEntry(char* name, char* value, int kindA, int kindB) {
    if (name[0] != '\0' && name[1] == '\0') {
        for (int i = 0; i < charCount; ++i) {
            const int kind = charKinds[i];
            if (optionChars[i] != name[0] || (kind != kindA && kind != kindB)) continue;
            if (value != nullptr)
                setValue(name[0], value);
            else
                setFlagOn(name[0]);
            return;
        }
    }
    for (int i = 0; i < longCount; ++i) {
        const int kind = longKinds[i];
        if (std::strcmp(longNames[i], name) != 0 || (kind != kindA && kind != kindB)) continue;
        if (value != nullptr)
            setValue(name, value);
        else
            setFlagOn(name);
        return;
    }
    printVerbose("Unknown option in resourcefile : ");
    printVerbose(name);
    printVerbose();
}
