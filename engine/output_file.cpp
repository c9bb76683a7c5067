#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "failure.h"

namespace {

// The system's reason for errno value `reason`, after ": "; nothing when
// there is none.
std::string because(int reason) { return reason != 0 ? std::string(": ") + std::strerror(reason) : ""; }

}  // namespace

bool report_output_failure(const std::string& message, const OutputKind& kind) {
    if (kind.fatal) fail(message);
    std::cout.flush();
    std::cerr << message << std::endl;
    return false;
}

std::string output_label(const std::string& name, const OutputKind& kind) {
    if (kind.kind == nullptr) return "file " + name;
    return std::string("the ") + kind.kind + " file \"" + name + "\"";
}

bool open_output(std::ofstream& out, const std::string& name, const OutputKind& kind, std::ios::openmode mode) {
    errno = 0;
    out.open(name, mode);
    if (out.is_open()) return true;
    return report_output_failure("Could not create " + output_label(name, kind) + because(errno), kind);
}

bool report_write_failure(const std::string& name, const OutputKind& kind, int reason) {
    const std::string why = reason != 0 ? because(reason) : ": the data did not reach the file";
    return report_output_failure("Could not write " + output_label(name, kind) + why, kind);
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
    return report_write_failure(name, kind, reason);
}
