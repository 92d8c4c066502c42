#include "cli/targets.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>

#include "state/errors.h"
#include "state/quoting.h"

namespace varnock {

namespace {

/// What tells two names of one file apart from two files: the device and
/// inode of an existing regular file, or the resolved directory and the name
/// of one not made yet. None for standard output, a device or a FIFO.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string missing;  ///< non-empty for a file not made yet
    bool operator==(const FileKey&) const = default;
};

std::optional<FileKey> keyOf(const std::string& path) {
    // Names of standard output (/dev/stdout, /proc/self/fd/1) append to it,
    // whatever file it was sent to, so two of them lose nothing.
    if (path.empty() || path == "-" || path.starts_with("/dev/") || path.starts_with("/proc/")) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        return FileKey{info.st_dev, info.st_ino, {}};
    }
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char real[PATH_MAX];
    if (!::realpath(directory.c_str(), real)) return std::nullopt;  // the write itself will say why
    return FileKey{0, 0, std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1)};
}

}  // namespace

void checkTargetsApart(const std::vector<NamedFile>& targets, const std::vector<NamedFile>& inputs) {
    std::vector<std::pair<FileKey, const NamedFile*>> seen;
    for (const NamedFile& input : inputs) {
        if (auto key = keyOf(input.path)) seen.emplace_back(*key, &input);
    }
    const std::size_t inputCount = seen.size();
    for (const NamedFile& target : targets) {
        const auto key = keyOf(target.path);
        if (!key) continue;
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (!(seen[k].first == *key)) continue;
            const NamedFile& other = *seen[k].second;
            const std::string same = other.path == target.path ? "" : " (" + quoted(other.path) + ")";
            throw Error(target.what + " " + quoted(target.path) + " is the same file as " +
                        (k < inputCount ? "the input " : "") + other.what + same +
                        (k < inputCount ? ", which the run reads (expected an output file of its own)"
                                        : " (expected a file of its own for each)"));
        }
        seen.emplace_back(*key, &target);
    }
}

}  // namespace varnock
