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
#include <sstream>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

std::string JoinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string AbsolutePath(const std::string& path, const std::string& base)
{
    return (!path.empty() && path[0] == '/') ? path : JoinPath(base, path);
}

std::string CurrentDirectory()
{
    std::string buffer(4096, '\0');
    if (getcwd(&buffer[0], buffer.size()) == nullptr) return ".";
    return buffer.c_str();
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info;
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
        if (name[0] == '.' && pattern[0] != '.') continue;
        if (MatchesWildcard(pattern, name)) names.push_back(name);
    }
    closedir(listing);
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
    for (const std::string& name : MatchingNames(directory, pattern)) result.push_back(prefix + name);
    return result;
}

// Terminal emulator and its option for the program to run, when a display
// and the system's terminal emulator are there.
std::vector<std::string> TerminalPrefix()
{
    const char* display = std::getenv("DISPLAY");
    const char* path = std::getenv("PATH");
    if (display == nullptr || *display == '\0' || path == nullptr) return {};
    const std::string terminal = FindProgram("x-terminal-emulator", "", "", path);
    if (terminal.empty()) return {};
    return {terminal, "-e"};
}

void ReportFailure(int channel)
{
    const int reason = errno;
    ssize_t ignored = write(channel, &reason, sizeof reason);
    (void)ignored;
    _exit(127);
}

// Starts argv[0] as a grandchild: the intermediate child exits at once and
// is reaped here, so the program belongs to no one and leaves no zombie.
// The program leads a process group of its own, so that the signals of the
// terminal the caller was started from (Ctrl+C) do not reach it. A
// close-on-exec pipe tells whether the program image was loaded.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& directory)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (setpgid(0, 0) != 0) ReportFailure(report[1]);
            if (!directory.empty() && chdir(directory.c_str()) != 0) ReportFailure(report[1]);
            execv(pointers[0], pointers.data());
            ReportFailure(report[1]);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    if (child > 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    int failure = 0;
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {}
    close(report[0]);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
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
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current.text += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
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
    if (inArgument) arguments.push_back(current);
    return arguments;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name)
{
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
    return p == pattern.size();
}

std::vector<std::string> ExpandWildcards(const std::vector<SplitArgument>& arguments,
                                         const std::string& workingDirectory)
{
    std::vector<std::string> result;
    for (const SplitArgument& argument : arguments) {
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
    if (file.size() <= 4) return file;
    std::string ending = file.substr(file.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".exe" ? file.substr(0, file.size() - 4) : file;
}

std::string FindProgram(const std::string& name, const std::string& workingDirectory,
                        const std::string& ownDirectory, const std::string& pathList)
{
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) {
        const std::string path = AbsolutePath(name, workingDirectory);
        return IsExecutableFile(path) ? path : std::string();
    }
    std::vector<std::string> directories = {workingDirectory, ownDirectory};
    std::istringstream entries(pathList);
    for (std::string entry; std::getline(entries, entry, ':');) directories.push_back(entry);
    for (const std::string& directory : directories) {
        if (directory.empty()) continue;
        const std::string path = JoinPath(AbsolutePath(directory, workingDirectory), name);
        if (IsExecutableFile(path)) return path;
    }
    return std::string();
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters,
                        const char* directory, int)
{
    if (verb == nullptr || std::string(verb) != "open" || file == nullptr) return SE_ERR_NOASSOC;
    const std::string here = CurrentDirectory();
    const std::string start = (directory != nullptr && *directory != '\0') ? AbsolutePath(directory, here) : "";
    const std::string searchFrom = start.empty() ? here : start;
    const char* pathList = std::getenv("PATH");
    const std::string program = FindProgram(ProgramFileName(file), searchFrom,
                                            ExtractFilePath(RunningProgramPath()), pathList ? pathList : "");
    if (program.empty()) return SE_ERR_FNF;
    std::vector<std::string> argv = TerminalPrefix();
    argv.push_back(program);
    for (const std::string& argument :
         ExpandWildcards(SplitArguments(parameters ? parameters : ""), searchFrom))
        argv.push_back(argument);
    return SpawnDetached(argv, start) ? SE_STARTED : SE_ERR_ACCESSDENIED;
}
