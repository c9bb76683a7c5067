/*
 * Turns an open request into a started program, without a command interpreter.
 * ShellExecuteWithReason resolves the start directory, finds the program through Candidates and
 * FindProgram (MissingProgramReason explains a miss), splits the parameters with SplitArguments,
 * expands unquoted wildcards, then hands the argument list to SpawnDetached, which forks and execs
 * it. The outcome is mapped to shell-style result codes; ShellExecuteA is the same call with the
 * reason dropped. Relative paths are resolved against a working directory that the caller passes
 * in, and no state is kept between calls.
 */
#include "shell.h"

#include "sysutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

std::string JoinPath(const std::string& directory, const std::string& name)
{
    // An empty directory gives the bare name, and a trailing '/' is not doubled:
    // JoinPath("/usr/bin/", "ls") and JoinPath("/usr/bin", "ls") both give "/usr/bin/ls".
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string AbsolutePath(const std::string& path, const std::string& base)
{
    // Only a leading '/' counts as absolute; "../x" against "/home/a" becomes "/home/a/../x", left
    // unnormalised.
    return (!path.empty() && path[0] == '/') ? path : JoinPath(base, path);
}

std::string CurrentDirectory()
{
    std::string buffer(4096, '\0');
    // When getcwd fails (the path does not fit, for instance), "." is returned, so callers still
    // get a relative base; c_str() cuts the result at the NUL that getcwd wrote.
    if (getcwd(&buffer[0], buffer.size()) == nullptr) return ".";
    return buffer.c_str();
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to an executable counts; the S_ISREG test keeps out
    // directories, which pass X_OK for search.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> MatchingNames(const std::string& directory, const std::string& pattern)
{
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Hidden entries match only a pattern that starts with '.'; the pattern is never empty
        // here because Expand returns before calling with one.
        if (name[0] == '.' && pattern[0] != '.') continue;
        if (MatchesWildcard(pattern, name)) names.push_back(name);
    }
    closedir(listing);
    // Sorted by byte value, not by locale, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// The replacement of one wildcard argument; empty when nothing matches.
std::vector<std::string> Expand(const std::string& argument, const std::string& workingDirectory)
{
    const std::string::size_type slash = argument.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : argument.substr(0, slash + 1);
    const std::string pattern = argument.substr(prefix.size());
    if (pattern.empty() || HasWildcard(prefix)) return {};
    const std::string directory = prefix.empty() ? workingDirectory : AbsolutePath(prefix, workingDirectory);
    std::vector<std::string> result;
    // The prefix is kept as typed, so a relative argument gives relative results such as
    // "data/a.txt".
    for (const std::string& name : MatchingNames(directory, pattern)) result.push_back(prefix + name);
    return result;
}

// Terminal emulator and its option for the program to run, when a display
// and the system's terminal emulator are there.
std::vector<std::string> TerminalPrefix()
{
    const char* display = std::getenv("DISPLAY");
    const char* path = std::getenv("PATH");
    // Without a non-empty DISPLAY, or without PATH, no terminal is used. The emulator is looked
    // for on PATH only, because Candidates skips the empty working and own directories.
    if (display == nullptr || *display == '\0' || path == nullptr) return {};
    const std::string terminal = FindProgram("x-terminal-emulator", "", "", path);
    if (terminal.empty()) return {};
    return {terminal, "-e"};
}

// The paths that the program search tries, in order.
std::vector<std::string> Candidates(const std::string& name, const std::string& workingDirectory,
                                    const std::string& ownDirectory, const std::string& pathList)
{
    if (name.empty()) return {};
    // A name holding '/' is the only candidate, so there is no search. Empty PATH entries ("::" or
    // a leading ':') are skipped rather than taken as the current directory, and relative entries
    // are joined to workingDirectory.
    if (name.find('/') != std::string::npos) return {AbsolutePath(name, workingDirectory)};
    std::vector<std::string> directories = {workingDirectory, ownDirectory};
    std::istringstream entries(pathList);
    for (std::string entry; std::getline(entries, entry, ':');) directories.push_back(entry);
    std::vector<std::string> paths;
    for (const std::string& directory : directories)
        if (!directory.empty()) paths.push_back(JoinPath(AbsolutePath(directory, workingDirectory), name));
    return paths;
}

// The step of a start that failed, and the system's reason, as a process
// of the start reports them to the caller.
enum SpawnStep { kStepSpawn, kStepDirectory, kStepProgram };
// Written as raw bytes through the pipe and read back the same way by the forking process, so both
// ends share its layout.
struct SpawnFailure {
    int step;
    int reason;
};

void ReportFailure(int channel, int step)
{
    // errno is captured before write can change it, and _exit skips the atexit handlers and stdio
    // flushing of the forked copy. A short or failed write is ignored; the parent then sees a
    // partial or empty read.
    const SpawnFailure failure{step, errno};
    ssize_t ignored = write(channel, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

std::string DescribeFailure(const SpawnFailure& failure, const std::string& program, const std::string& directory)
{
    const std::string reason = std::strerror(failure.reason);
    // Only the directory and program steps get a subject prefixed, e.g. "/tmp/x: No such file or
    // directory".
    if (failure.step == kStepDirectory) return directory + ": " + reason;
    if (failure.step == kStepProgram) return program + ": " + reason;
    return reason;
}

// Starts argv[0] as a grandchild: the intermediate child exits at once and
// is reaped here, so the program belongs to no one and leaves no zombie.
// The program leads a process group of its own, so that the signals of the
// terminal the caller was started from (Ctrl+C) do not reach it. A
// close-on-exec pipe tells whether the program image was loaded, and if
// not, which step failed and why. Returns that reason in words, or an
// empty string when the program was started.
std::string SpawnDetached(const std::vector<std::string>& argv, const std::string& directory)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    int report[2];
    // With O_CLOEXEC the write end closes when execv succeeds, so the parent reads 0 bytes; if a
    // step fails, a SpawnFailure is written first.
    if (pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);
    const pid_t child = fork();
    // Saved at once because the parent's later calls may overwrite errno; it is used only when
    // fork returned a negative value.
    const int forkReason = errno;
    if (child == 0) {
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (setpgid(0, 0) != 0) ReportFailure(report[1], kStepSpawn);
            if (!directory.empty() && chdir(directory.c_str()) != 0) ReportFailure(report[1], kStepDirectory);
            // execv does no PATH search, so argv[0] must already be a path, as FindProgram
            // returns.
            execv(pointers[0], pointers.data());
            ReportFailure(report[1], kStepProgram);
        }
        // The intermediate child exits 0 whether or not the grandchild was forked; its own fork
        // failure is reported as kStepSpawn.
        if (grandchild < 0) ReportFailure(report[1], kStepSpawn);
        _exit(0);
    }
    // The parent closes its write end so that read can see end-of-file once exec or _exit has
    // closed every other copy.
    close(report[1]);
    int status = 0;
    if (child > 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    SpawnFailure failure{kStepSpawn, 0};
    ssize_t got = 0;
    if (child > 0) {
        // Blocks until the grandchild has either exec'd (0 bytes) or reported; a report smaller
        // than PIPE_BUF arrives in one piece, so a full-size read means a report.
        while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {}
    }
    close(report[0]);
    // Order of the checks: failed fork, then a full report, then a partial read or an intermediate
    // child that did not exit 0. Only a 0-byte read with exit status 0 means started.
    if (child < 0) return std::strerror(forkReason);
    if (got == static_cast<ssize_t>(sizeof failure)) return DescribeFailure(failure, argv[0], directory);
    if (got != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the process that starts it ended abnormally";
    return std::string();
}

}  // namespace

std::vector<SplitArgument> SplitArguments(const std::string& line)
{
    std::vector<SplitArgument> arguments;
    SplitArgument current;
    bool inArgument = false;
    bool inQuotes = false;
    for (std::string::size_type i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash before '"' gives a literal quote without setting quoted, so a\"b becomes a"b
        // and \"* can still be expanded.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current.text += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            // A quote toggles quoting and always creates an argument, so "" on its own yields one
            // empty, quoted argument.
            inQuotes = !inQuotes;
            current.quoted = true;
            inArgument = true;
        } else if (IsBlank(c) && !inQuotes) {
            if (inArgument) arguments.push_back(current);
            current = SplitArgument();
            inArgument = false;
        } else {
            current.text += c;
            inArgument = true;
        }
    }
    // An unclosed quote runs to the end of the line, and its text is still kept.
    if (inArgument) arguments.push_back(current);
    return arguments;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name)
{
    // Greedy matching with one backtrack point. The latest '*' records where in the name it
    // started; on a mismatch it absorbs one more character. Tracing "a*c" against "abbc": 'a'
    // matches, '*' sets resume=1, 'c' fails on 'b' at n=1 and at n=2, then matches at n=3.
    std::string::size_type p = 0, n = 0;
    std::string::size_type star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Once the name is used up, only trailing '*' may remain, so "abc*" matches "abc" but "abc?"
    // does not.
    return p == pattern.size();
}

std::vector<std::string> ExpandWildcards(const std::vector<SplitArgument>& arguments,
                                         const std::string& workingDirectory)
{
    std::vector<std::string> result;
    for (const SplitArgument& argument : arguments) {
        // Quoted arguments and those without '*' or '?' pass through, as does a pattern with no
        // match: "*.xyz" is passed literally.
        const std::vector<std::string> names =
            (argument.quoted || !HasWildcard(argument.text)) ? std::vector<std::string>()
                                                             : Expand(argument.text, workingDirectory);
        if (names.empty()) result.push_back(argument.text);
        else result.insert(result.end(), names.begin(), names.end());
    }
    return result;
}

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    return ExpandWildcards(SplitArguments(line), CurrentDirectory());
}

std::string ProgramFileName(const std::string& file)
{
    // Four characters or fewer are kept whole, so ".exe" stays; "Run.EXE" becomes "Run".
    if (file.size() <= 4) return file;
    std::string ending = file.substr(file.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".exe" ? file.substr(0, file.size() - 4) : file;
}

std::string FindProgram(const std::string& name, const std::string& workingDirectory,
                        const std::string& ownDirectory, const std::string& pathList)
{
    // The first executable regular file in Candidates' order wins; an earlier file that cannot be
    // run is passed over silently.
    for (const std::string& path : Candidates(name, workingDirectory, ownDirectory, pathList))
        if (IsExecutableFile(path)) return path;
    return std::string();
}

std::string MissingProgramReason(const std::string& name, const std::string& workingDirectory,
                                 const std::string& ownDirectory, const std::string& pathList)
{
    const bool isPath = name.find('/') != std::string::npos;
    for (const std::string& path : Candidates(name, workingDirectory, ownDirectory, pathList)) {
        struct stat info;
        int reason = 0;
        // For a bare name, a candidate that is not there is normal and skipped (reason 0); for a
        // path, stat's errno is the answer. A directory gives EISDIR, another non-regular file
        // EACCES, and a regular file without execute rights access's errno.
        if (stat(path.c_str(), &info) != 0) reason = isPath ? errno : 0;
        else if (S_ISDIR(info.st_mode)) reason = EISDIR;
        else if (!S_ISREG(info.st_mode)) reason = EACCES;
        else if (access(path.c_str(), X_OK) != 0) reason = errno;
        // The first candidate with a reason is reported, in the order FindProgram searched.
        if (reason != 0) return path + ": " + std::strerror(reason);
    }
    // Also reached for an empty name, which has no candidates.
    return "it was found neither in the working directory, nor beside this program, nor on PATH";
}

HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand)
{
    std::string reason;
    return ShellExecuteWithReason(owner, verb, file, parameters, directory, showCommand, reason);
}

HINSTANCE ShellExecuteWithReason(HWND, const char* verb, const char* file, const char* parameters,
                                 const char* directory, int, std::string& reason)
{
    // owner and showCommand are ignored. When file is null, that reason wins even if the verb is
    // also wrong.
    if (verb == nullptr || std::string(verb) != "open" || file == nullptr) {
        reason = file == nullptr ? "no file was given" : "only the verb \"open\" is known";
        return SE_ERR_NOASSOC;
    }
    const std::string here = CurrentDirectory();
    // With no directory, start stays empty and the program inherits the caller's directory; the
    // search and the wildcard expansion then use the current directory.
    const std::string start = (directory != nullptr && *directory != '\0') ? AbsolutePath(directory, here) : "";
    const std::string searchFrom = start.empty() ? here : start;
    const char* pathVariable = std::getenv("PATH");
    const std::string pathList = pathVariable ? pathVariable : "";
    const std::string name = ProgramFileName(file);
    // Empty when the running program's path cannot be read; Candidates then skips it.
    const std::string ownDirectory = ExtractFilePath(RunningProgramPath());
    const std::string program = FindProgram(name, searchFrom, ownDirectory, pathList);
    if (program.empty()) {
        reason = MissingProgramReason(name, searchFrom, ownDirectory, pathList);
        return SE_ERR_FNF;
    }
    // With a terminal, argv becomes {terminal, "-e", program, arguments...}; only the terminal's
    // start is then checked, not what the program does inside it.
    std::vector<std::string> argv = TerminalPrefix();
    argv.push_back(program);
    // A null parameters pointer is an empty line; expansion uses the same directory the program
    // was searched from.
    for (const std::string& argument :
         ExpandWildcards(SplitArguments(parameters ? parameters : ""), searchFrom))
        argv.push_back(argument);
    reason = SpawnDetached(argv, start);
    // Every spawn failure, whatever its step, maps to SE_ERR_ACCESSDENIED; the reason text tells
    // the steps apart.
    return reason.empty() ? SE_STARTED : SE_ERR_ACCESSDENIED;
}
