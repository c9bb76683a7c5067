/*
 * Ends the process after a message, flushing standard output first so earlier output comes before
 * the error; the out-of-memory path writes only literals and a C string.
 */
#include "failure.h"

#include <cstdlib>
#include <iostream>

void fail(const std::string& message, int status) {
    std::cout.flush();
    std::cerr << message << '\n';
    std::cerr.flush();
    std::exit(status);
}

void fail_stdout(const std::string& message, int status) {
    std::cout << message << '\n';
    std::cout.flush();
    std::exit(status);
}

void fail_out_of_memory(const char* file_name) {
    std::cout.flush();
    if (file_name != nullptr) std::cerr << "Input file \"" << file_name << "\": ";
    std::cerr << "not enough memory for a run with these settings" << '\n';
    std::cerr.flush();
    std::exit(1);
}
