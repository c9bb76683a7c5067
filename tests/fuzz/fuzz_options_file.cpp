// Fuzz target: an options file read by AnyOption::processFile. The bytes are
// written to a temporary file, read by a parser that declares every kind of
// entry by name and by character, and every value and flag is read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anyoption.h"

namespace {

std::string file_name;

const char* const option_names[] = {"alpha", "size", "cmd", "name:with:colons", "#hash"};
const char* const flag_names[] = {"quiet", "verbose", "cmdflag"};
const char option_chars[] = {'a', 's', 'c', 'x'};
const char flag_chars[] = {'q', 'v', 'f', '#'};

void declare(AnyOption& opt) {
    opt.setOption("alpha", 'a');
    opt.setFileOption("size", 's');
    opt.setCommandOption("cmd", 'c');
    opt.setFileOption("name:with:colons");
    opt.setOption("#hash");
    opt.setFileOption('x');
    opt.setFlag("quiet", 'q');
    opt.setFileFlag("verbose", 'v');
    opt.setCommandFlag("cmdflag", 'f');
    opt.setFileFlag('#');
}

void read_back(AnyOption& opt) {
    std::size_t total = 0;
    for (const char* name : option_names)
        if (const char* v = opt.getValue(name)) total += std::string(v).size();
    for (char c : option_chars)
        if (const char* v = opt.getValue(c)) total += std::string(v).size();
    for (const char* name : flag_names) total += opt.getFlag(name);
    for (char c : flag_chars) total += opt.getFlag(c);
    (void)total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/zorvi-fuzz-options-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    file_name = pattern;
    std::atexit([] { std::remove(file_name.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(file_name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    AnyOption opt;
    declare(opt);
    opt.processFile(file_name.c_str());
    read_back(opt);
    return 0;
}
