#include "input_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "output_file.h"
#include "output_names.h"

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    std::string name;
};

// The identities of the inputs that exist and are not directories (a
// directory is refused as an input anyway, and no output replaces one).
std::vector<Identity> input_identities(const std::vector<OutputNames>& runs) {
    std::vector<Identity> inputs;
    for (const OutputNames& run : runs) {
        struct stat info {};
        if (stat(run.file_name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            inputs.push_back({info.st_dev, info.st_ino, run.file_name});
    }
    return inputs;
}

// How an output name is told apart from another. A regular file that exists
// is known by its device and inode, whatever the spelling or link that names
// it; a name that does not exist yet by the name a write to it creates (its
// links followed, see written_name) as an absolute path with ".", ".." and
// the links of its existing directories resolved. A name whose links loop
// is LOOPED: no write reaches a file through it. Anything else (the empty
// name, a directory, a device such as /dev/null, a name the system cannot
// look up) is no file that one output could write over another's, and is
// not compared.
struct FileKey {
    enum Kind { NOT_COMPARED, EXISTING, NEW, LOOPED };
    Kind kind = NOT_COMPARED;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

bool same_file(const FileKey& a, const FileKey& b) {
    if ((a.kind != FileKey::EXISTING && a.kind != FileKey::NEW) || a.kind != b.kind) return false;
    if (a.kind == FileKey::EXISTING) return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

// The absolute path of `path` with ".", ".." and the links of its existing
// part resolved.
std::string normalised(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal().string();
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : resolved.string();
}

// Normalised directories by the text that names them: the outputs of one
// input file share theirs, which is then looked up once.
using DirectoryCache = std::map<std::string, std::string>;

std::string normalised_path(const std::string& name, DirectoryCache& directories) {
    const std::filesystem::path path(name);
    const std::filesystem::path leaf = path.filename();
    if (leaf.empty() || leaf == "." || leaf == "..") return normalised(path);
    const std::string parent = path.parent_path().string();
    auto found = directories.find(parent);
    if (found == directories.end()) found = directories.emplace(parent, normalised(parent.empty() ? "." : parent)).first;
    return (std::filesystem::path(found->second) / leaf).string();
}

// The most links followed from one name: as many as the system follows in
// one lookup. More are taken for a loop.
constexpr int MOST_LINKS = 40;

// The name that a write to `name`, which does not exist, creates: every link
// that the name ends in is followed, also one whose target does not exist
// yet, a relative target being taken from the link's own directory. Returns
// false when the links do not end within MOST_LINKS.
bool written_name(std::string& name) {
    namespace fs = std::filesystem;
    for (int hops = 0;; ++hops) {
        std::error_code error;
        const fs::path path(name);
        if (!fs::is_symlink(fs::symlink_status(path, error))) return true;
        if (hops == MOST_LINKS) return false;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return true;
        name = (target.is_absolute() ? target : path.parent_path() / target).string();
    }
}

FileKey file_key(const std::string& name, DirectoryCache& directories) {
    FileKey key;
    if (name.empty()) return key;
    struct stat info {};
    if (stat(name.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            key.kind = FileKey::EXISTING;
            key.device = info.st_dev;
            key.inode = info.st_ino;
        }
        return key;
    }
    if (errno == ELOOP) key.kind = FileKey::LOOPED;
    if (errno != ENOENT) return key;
    std::string written = name;
    if (!written_name(written)) {
        key.kind = FileKey::LOOPED;
        return key;
    }
    key.kind = FileKey::NEW;
    key.path = normalised_path(written, directories);
    return key;
}

std::vector<FileKey> file_keys(const std::vector<std::string>& names, DirectoryCache& directories) {
    std::vector<FileKey> keys;
    for (const std::string& name : names) keys.push_back(file_key(name, directories));
    return keys;
}

// The refusal when an output name's links loop: the one that its write
// would meet.
std::string looped_output(const std::vector<std::string>& outputs, const std::vector<FileKey>& keys) {
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k].kind == FileKey::LOOPED)
            return "Could not create " + output_label(outputs[k], RESULT_FILE) + ": " + std::strerror(ELOOP);
    return "";
}

// The refusal when two different outputs of one input file are one file.
std::string own_outputs_clash(const OutputNames& run, const std::vector<std::string>& outputs,
                              const std::vector<FileKey>& keys) {
    for (size_t a = 0; a < keys.size(); ++a)
        for (size_t b = a + 1; b < keys.size(); ++b)
            if (same_file(keys[a], keys[b]))
                return "Input file \"" + run.file_name + "\": its output files \"" + outputs[a] + "\" and \"" +
                       outputs[b] + "\" are the same file";
    return "";
}

}  // namespace

std::string check_inputs_spared(const std::vector<OutputNames>& runs, const RunSettings& settings) {
    const std::vector<Identity> inputs = input_identities(runs);
    if (inputs.empty()) return "";
    for (const OutputNames& run : runs) {
        for (const std::string& output : run_output_names(run, settings)) {
            struct stat info {};
            if (stat(output.c_str(), &info) != 0) continue;
            for (const Identity& input : inputs)
                if (input.device == info.st_dev && input.inode == info.st_ino)
                    return "Input file \"" + input.name + "\" would be replaced by the output file \"" + output + "\"";
        }
    }
    return "";
}

std::string check_outputs_distinct(const std::vector<OutputNames>& runs, const RunSettings& settings) {
    DirectoryCache directories;
    for (const OutputNames& run : runs) {
        const std::vector<std::string> outputs = prefixed_output_names(run, settings);
        const std::vector<FileKey> keys = file_keys(outputs, directories);
        const std::string looped = looped_output(outputs, keys);
        if (!looped.empty()) return looped;
        if (settings.stats_given) {
            const std::string statistics = statistics_file_name(run, settings);
            const FileKey statistics_key = file_key(statistics, directories);
            if (statistics_key.kind == FileKey::LOOPED) return looped_output({statistics}, {statistics_key});
            for (size_t k = 0; k < keys.size(); ++k)
                if (same_file(statistics_key, keys[k]))
                    return "Input file \"" + run.file_name + "\": the statistics file \"" + statistics +
                           "\" is the same file as its output file \"" + outputs[k] + "\"";
        }
        const std::string clash = own_outputs_clash(run, outputs, keys);
        if (!clash.empty()) return clash;
    }
    return "";
}
