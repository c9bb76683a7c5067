// Basic services of the desktop layer: the exception type that event
// handlers raise and the error box shows, and path helpers.
#pragma once

#include <stdexcept>
#include <string>

// The one exception class of the layer; its message is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The directory part of a path, up to and including its last '/';
// empty when the path holds no separator.
std::string ExtractFilePath(const std::string& path);

// The full path of the running program file (empty if it cannot be read).
std::string RunningProgramPath();
