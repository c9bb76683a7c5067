/*
 * Path helpers: ExtractFilePath splits at the last '/', and RunningProgramPath reads the
 * /proc/self/exe link.
 */
#include "sysutils.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

std::string ExtractFilePath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RunningProgramPath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no NUL, so its returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}
