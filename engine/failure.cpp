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
