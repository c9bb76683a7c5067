// What the test programs share: a temporary directory of a test's own, the
// content of a file as a whole or as lines, an environment variable set for
// a while, and a cap on the address space.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// A new, empty directory under the system's temporary directory, removed
// with everything in it when the object goes. Its name is `stem` and a
// suffix that mkdtemp makes unique, so that tests, and builds running at
// the same time, never share one.
class TempDir {
public:
    explicit TempDir(const std::string& stem = "zorvi-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path and a '/', to which file names are joined as they are (an
    // output directory as the engine takes it).
    std::string prefix() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a file; none when it cannot be read.
inline std::vector<std::string> read_lines(const std::filesystem::path& name) {
    return split_lines(read_file(name));
}

// Sets the environment variable `name` to `value` for the object's
// lifetime; then gives it back its earlier value, or unsets it when it had
// none.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        const char* previous = getenv(name);
        had_value_ = previous != nullptr;
        if (had_value_) previous_ = previous;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had_value_) setenv(name_.c_str(), previous_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_value_ = false;
};

// Caps the process's address space (RLIMIT_AS) at what it uses now and
// `slack` bytes more, so that a larger allocation fails. For a child
// process only: the cap cannot be raised again.
inline void cap_address_space(rlim_t slack) {
    long used = -1;
    std::ifstream status("/proc/self/status");
    for (std::string line; used < 0 && std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) used = std::stol(line.substr(7)) * 1024;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(used) + slack;
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace test_support
