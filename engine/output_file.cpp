#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "failure.h"

namespace {

bool report(const std::string& message, const OutputKind& kind) {
    if (kind.fatal) fail(message);
    std::cout.flush();
    std::cerr << message << std::endl;
    return false;
}

}  // namespace

std::string output_label(const std::string& name, const OutputKind& kind) {
    if (kind.kind == nullptr) return "file " + name;
    return std::string("the ") + kind.kind + " file \"" + name + "\"";
}

bool open_output(std::ofstream& out, const std::string& name, const OutputKind& kind, std::ios::openmode mode) {
    out.open(name, mode);
    if (out.is_open()) return true;
    return report("Could not create " + output_label(name, kind), kind);
}

// A write that failed earlier leaves its bytes in the stream's buffer, and the
// close tries them once more: errno then holds the system's reason.
bool finish_output(std::ofstream& out, const std::string& name, const OutputKind& kind) {
    if (!out.is_open()) return false;
    errno = 0;
    out.flush();
    int reason = out.fail() ? errno : 0;
    out.close();
    if (reason == 0) reason = errno;
    if (!out.fail()) return true;
    const std::string why = reason != 0 ? std::strerror(reason) : "the data did not reach the file";
    return report("Could not write " + output_label(name, kind) + ": " + why, kind);
}
