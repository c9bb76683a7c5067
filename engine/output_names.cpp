#include "output_names.h"

std::string output_name(const OutputNames& names, const std::string& suffix) {
    return names.odir + names.file_prefix + suffix;
}

std::string sample_file_name(const OutputNames& names, const std::string& kind, int j) {
    return output_name(names, kind + std::to_string(j) + ".txt");
}

// A '.' from the second character on marks an extension of three letters:
// the last four characters are dropped. Then the directory part up to the
// last '/' goes, unless that '/' opens the name.
std::string derive_prefix(const std::string& file_name) {
    std::string name = file_name;
    if (name.size() > 1 && name.find('.', 1) != std::string::npos)
        name.erase(name.size() >= 4 ? name.size() - 4 : name.size());
    const std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos || slash == 0) return name;
    return name.substr(slash + 1);
}
