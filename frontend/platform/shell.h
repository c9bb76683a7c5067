// Starting a program the way the desktop shell "opens" it: the parameter
// string is split into arguments by the usual command-line rules, the
// program is looked up by the usual search and started as a separate
// process, never through a command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using HWND = void*;
using HINSTANCE = std::intptr_t;
constexpr int SW_SHOWDEFAULT = 10;
// Results of ShellExecuteA; values above 32 mean the program was started.
constexpr HINSTANCE SE_ERR_FNF = 2;
constexpr HINSTANCE SE_ERR_ACCESSDENIED = 5;
constexpr HINSTANCE SE_ERR_NOASSOC = 31;
constexpr HINSTANCE SE_STARTED = 42;

// One argument of a split command line; `quoted` tells whether any part of
// it stood between quotation marks (such an argument is never expanded).
struct SplitArgument {
    std::string text;
    bool quoted = false;
};

// Splits a command line: blanks (space, tab) separate arguments; a stretch
// between quotation marks belongs to the argument without its marks and may
// hold blanks; a backslash right before a quotation mark makes that mark a
// literal character (the backslash is dropped); other backslashes stay.
std::vector<SplitArgument> SplitArguments(const std::string& line);

// Whether a name matches a pattern in which '*' stands for any run of
// characters and '?' for any one character; nothing else is special.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

// Replaces every unquoted argument that holds '*' or '?' in its last path
// component by the sorted names of the matching entries, relative paths
// being resolved against `workingDirectory`; an argument that matches
// nothing stays as it is. Names beginning with '.' match only a pattern
// that begins with '.'.
std::vector<std::string> ExpandWildcards(const std::vector<SplitArgument>& arguments,
                                         const std::string& workingDirectory);

// Splitting and expansion together, against the current working directory.
std::vector<std::string> SplitCommandLine(const std::string& line);

// The name under which a program is looked for: a final ".exe" (in any
// case) is dropped, since programs here carry no extension.
std::string ProgramFileName(const std::string& file);

// Looks a program up: a name with a '/' is taken as a path (relative to
// the working directory); a bare name is searched in the working
// directory, then in `ownDirectory`, then in the directories of `pathList`
// (':'-separated). Returns the first executable regular file found, with
// its directory, or an empty string.
std::string FindProgram(const std::string& name, const std::string& workingDirectory,
                        const std::string& ownDirectory, const std::string& pathList);

// Why FindProgram found nothing for the same arguments, in words: for the
// first file of that name in the search that is there but cannot be run,
// its path and the system's reason; when there is none, that the program
// was found nowhere.
std::string MissingProgramReason(const std::string& name, const std::string& workingDirectory,
                                 const std::string& ownDirectory, const std::string& pathList);

// Opens `file` with the verb "open": finds the program (see FindProgram,
// the front end's own directory coming second), splits `parameters`, and
// starts it in `directory` (the caller's working directory when empty), in a
// terminal window of its own when a display and the system's terminal
// emulator are available, otherwise on the caller's console. Returns at
// once; the started process is not waited for and leaves no zombie.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand);

// ShellExecuteA that also tells why: when the program was not started (a
// result of 32 or less), `reason` says why in words (MissingProgramReason,
// or the system's reason of the step that failed); otherwise it is empty.
HINSTANCE ShellExecuteWithReason(HWND owner, const char* verb, const char* file, const char* parameters,
                                 const char* directory, int showCommand, std::string& reason);
