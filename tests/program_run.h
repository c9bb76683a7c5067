// Runs the built zorvirun program for the program-level tests: in a given
// working directory, without a shell, with a time limit, its standard
// streams collected. A test program that includes this header depends on
// the engine's target (tests/CMakeLists.txt); an engine that is missing all
// the same fails the test that runs it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace program_run {

namespace fs = std::filesystem;

constexpr int TIMEOUT_SECONDS = 60;

inline std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

struct Outcome {
    bool timed_out = false;
    int signal = 0;
    int status = -1;
    std::string out, err;
};

// Runs zorvirun in `dir`, its standard streams in files beside `dir`; a
// run past the time limit is killed and marked. A non-zero
// `address_space` limits the program's address space (RLIMIT_AS) to that
// many bytes.
inline Outcome run_program(const fs::path& dir, const std::vector<std::string>& args, rlim_t address_space = 0) {
    if (access(ZORVIRUN_PATH, X_OK) != 0) {
        ADD_FAILURE() << "zorvirun is not built: " << ZORVIRUN_PATH;
        return Outcome{};
    }
    const fs::path out_file = dir.string() + ".stdout";
    const fs::path err_file = dir.string() + ".stderr";
    std::vector<std::string> argv_text = {ZORVIRUN_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0 || chdir(dir.c_str()) != 0) _exit(127);
        const struct rlimit limit = {address_space, address_space};
        if (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        dup2(none, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIMEOUT_SECONDS);
    int raw = 0;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            o.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    o.out = test_support::read_file(out_file);
    o.err = test_support::read_file(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return o;
}

}  // namespace program_run
