#include "state/result_set.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "state/errors.h"
#include "state/quoting.h"

namespace varnock {

// ---- Telling files apart ------------------------------------------------------------

namespace {

/// What tells two names of one file apart from two files: the device and
/// inode of what exists (a regular file, or the stream behind a device or
/// standard output), or the resolved directory and the name of a file not
/// made yet.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string missing;  ///< non-empty for a file not made yet
    bool regular = false;
    bool discards = false;  ///< /dev/null: any number of targets lose nothing there
    bool operator==(const FileKey& other) const {
        return device == other.device && inode == other.inode && missing == other.missing;
    }
};

bool isDevNull(const struct stat& info) {
    struct stat null {};
    return ::stat("/dev/null", &null) == 0 && info.st_dev == null.st_dev && info.st_ino == null.st_ino;
}

std::optional<FileKey> keyOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    struct stat info {};
    const bool exists =
        path == kStandardOutputName ? ::fstat(STDOUT_FILENO, &info) == 0 : ::stat(path.c_str(), &info) == 0;
    if (exists) {
        return FileKey{info.st_dev, info.st_ino, {}, S_ISREG(info.st_mode), !S_ISREG(info.st_mode) && isDevNull(info)};
    }
    if (path == kStandardOutputName) return std::nullopt;  // closed: its write says so
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char real[PATH_MAX];
    if (!::realpath(directory.c_str(), real)) return std::nullopt;  // the write itself will say why
    return FileKey{0, 0, std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1), true, false};
}

}  // namespace

void checkTargetsApart(const std::vector<NamedFile>& targets, const std::vector<NamedFile>& inputs) {
    std::vector<std::pair<FileKey, const NamedFile*>> seen;
    for (const NamedFile& input : inputs) {
        // Standard input or a pipe read by the run cannot be written over by
        // a target that happens to be the same terminal.
        if (auto key = keyOf(input.path); key && key->regular) seen.emplace_back(*key, &input);
    }
    const std::size_t inputCount = seen.size();
    for (const NamedFile& target : targets) {
        const auto key = keyOf(target.path);
        if (!key) continue;
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (!(seen[k].first == *key)) continue;
            const NamedFile& other = *seen[k].second;
            // Whatever reaches /dev/null is lost by wish; but "-" twice is
            // refused wherever standard output goes, as its user meant a stream.
            if (key->discards && !(target.path == kStandardOutputName && other.path == kStandardOutputName)) continue;
            const std::string same = other.path == target.path ? "" : " (" + quoted(other.path) + ")";
            if (!key->regular || target.path == kStandardOutputName || other.path == kStandardOutputName) {
                throw Error(target.what + " " + quoted(target.path) + " and " + other.what + same +
                            " are the same stream, where the two would be written one after the other (expected "
                            "a file of its own for each)");
            }
            throw Error(target.what + " " + quoted(target.path) + " is the same file as " +
                        (k < inputCount ? "the input " : "") + other.what + same +
                        (k < inputCount ? ", which the run reads (expected an output file of its own)"
                                        : " (expected a file of its own for each)"));
        }
        seen.emplace_back(*key, &target);
    }
}

bool isRemovableResultName(std::string_view name) {
    // The genome run's null, its thresholds and the evidence drawn from them
    // (a run without a null, or with a slice, must not leave a whole null's
    // beside its new regions), the
    // sex-specific maps of prepare (read with the sex-averaged one), and the
    // calibration of detect, and the shared-region detector's files and the
    // detectable truth (a window-scan run must not leave an earlier run's
    // beside its new family), and a several-family run's null places and
    // combination (a slice has none).
    for (std::string_view removable : {"null.tsv", "thresholds.tsv", "evidence.bedGraph", "evidence.svg",
                                       "genetic_map_male.txt", "genetic_map_female.txt",
                                       "calibration.txt", "calibration.svg", "shared_regions.bed", "shared_regions.tsv",
                                       "detectable_region.bed", "null_places.tsv", "combined_regions.tsv",
                                       "combined_evidence.bedGraph", "combined_evidence.svg"}) {
        if (name == removable) return true;
    }
    return false;
}

// ---- The set ------------------------------------------------------------------------

namespace {

void (*commitHook)(std::size_t) = nullptr;

std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) { return path.substr(directoryPart(path).size()); }

/// The resolved form of directory `dir` ("" for the current one); empty when
/// it cannot be resolved.
std::string resolvedDirectory(const std::string& dir) {
    char real[PATH_MAX];
    if (!::realpath(dir.empty() ? "." : dir.c_str(), real)) return {};
    return real;
}

/// `path` relative to resolved directory `root`, when the directory holding
/// it lies inside `root`; empty otherwise.
std::string insideOf(const std::string& root, const std::string& path) {
    if (root.empty()) return {};
    const std::string directory = resolvedDirectory(directoryPart(path));
    if (directory.empty()) return {};
    if (directory == root) return baseName(path);
    const std::string prefix = root == "/" ? root : root + "/";
    if (!directory.starts_with(prefix)) return {};
    return directory.substr(prefix.size()) + "/" + baseName(path);
}

bool writeWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// The first field of a journal: what it is and which layout.
constexpr std::string_view kJournalMagic = "varnock result set 2";

/// Writes the journal of a switch into `dir`: the magic, then per entry its
/// kind ("rename" or "remove") and one or two names relative to `dir`, each
/// field ended by NUL; complete under its own name before it is renamed into
/// place, so a journal that exists is whole. Returns its path, or "" when it
/// cannot be written (the set is then switched without one).
std::string writeJournal(const std::string& dir, const std::string& text) {
    const std::string journal = inDirectory(dir, kCommitJournalFile);
    const std::string temporary = journal + "." + uniqueSuffix();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return {};
    const bool written = writeWhole(fd, text);
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), journal.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return {};
    }
    return journal;
}

/// A relative name without "." or ".." parts and without empty parts.
bool plainRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        const std::string_view part = name.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = slash + 1;
    }
    return true;
}

/// Whether `temporary` is a name OutputFile gives a temporary of `target`:
/// the same directory, "." + the target's name (cut as OutputFile cuts it) +
/// "." + a suffix of uniqueSuffix()'s letters.
bool isTemporaryOf(const std::string& temporary, const std::string& target) {
    if (directoryPart(temporary) != directoryPart(target)) return false;
    std::string name = baseName(target);
    name.resize(std::min(name.size(), kTemporaryNameKeeps));
    const std::string base = baseName(temporary);
    const std::string prefix = "." + name + ".";
    if (base.size() != prefix.size() + kUniqueSuffixLength || !base.starts_with(prefix)) return false;
    return std::all_of(base.begin() + static_cast<std::ptrdiff_t>(prefix.size()), base.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

ResultSet::ResultSet(std::string lockedDir) : dir_(std::move(lockedDir)) {}
ResultSet::~ResultSet() = default;

void ResultSet::setCommitHook(void (*hook)(std::size_t)) { commitHook = hook; }

void ResultSet::input(std::string what, std::string path) {
    if (!path.empty()) inputs_.push_back({std::move(what), std::move(path)});
}

void ResultSet::output(std::string what, std::string path, OutputFile::Target rule) {
    if (!path.empty()) outputs_.push_back({std::move(what), std::move(path), rule});
}

void ResultSet::stale(std::string path) {
    VARNOCK_CHECK(isRemovableResultName(baseName(path)));
    stale_.push_back(std::move(path));
}

void ResultSet::check() const {
    std::vector<NamedFile> targets;
    for (const Declared& output : outputs_) {
        if (output.path != kStandardOutputName) OutputFile::check(output.path, output.rule);
        targets.push_back({output.what, output.path});
    }
    checkTargetsApart(targets, inputs_);
}

OutputFile& ResultSet::open(const std::string& path) {
    const auto declared =
        std::find_if(outputs_.begin(), outputs_.end(), [&](const Declared& d) { return d.path == path; });
    VARNOCK_CHECK(declared != outputs_.end());
    std::unique_ptr<OutputFile> file;
    if (path == kStandardOutputName) {
        // What reaches standard output comes after the run's own lines.
        std::cout.flush();
        file = std::make_unique<OutputFile>(OutputFile::StandardOutput{});
    } else {
        file = std::make_unique<OutputFile>(path, declared->rule);
    }
    auto& slot = open_[path];
    if (!slot) order_.push_back(path);
    slot = std::move(file);
    return *slot;
}

void ResultSet::write(const std::string& path, std::string_view text) { open(path).write(text); }

void ResultSet::commit() {
    std::cout.flush();
    // Every member whole before anything is switched: a write that fails
    // leaves every target as it was (the temporaries go with the set).
    for (const std::string& path : order_) open_.at(path)->close();
    std::vector<OutputFile*> renamed;
    for (const std::string& path : order_) {
        OutputFile* file = open_.at(path).get();
        if (file->temporaryPath().empty()) continue;
        // A rename fails only on what stands in the target's place; look
        // before the first one, so that nothing is replaced unless
        // everything can be.
        struct stat info {};
        if (::stat(file->target().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            throw OutputError(file->path(), "a directory of that name is in the way");
        }
        renamed.push_back(file);
    }
    std::vector<std::string> removed;
    for (const std::string& path : stale_) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) removed.push_back(path);
    }

    // The journal names what lies inside the locked directory; members
    // elsewhere (a --summary in another directory) are switched first, so a
    // crash after them still finds the journal to finish the rest.
    const std::string root = dir_.empty() ? std::string() : resolvedDirectory(dir_);
    std::string journalText(kJournalMagic);
    journalText += '\0';
    std::size_t journalled = 0;
    std::vector<OutputFile*> outside, inside;
    for (OutputFile* file : renamed) {
        const std::string from = insideOf(root, file->temporaryPath()), to = insideOf(root, file->target());
        if (from.empty() || to.empty()) {
            outside.push_back(file);
            continue;
        }
        inside.push_back(file);
        journalText.append("rename").append(1, '\0').append(from).append(1, '\0').append(to).append(1, '\0');
        ++journalled;
    }
    for (const std::string& path : removed) {
        const std::string name = insideOf(root, path);
        if (name.empty()) continue;
        journalText.append("remove").append(1, '\0').append(name).append(1, '\0');
        ++journalled;
    }

    // A signal inside the switch would leave some files new and some old: the
    // catchable signals wait until it is whole (the clean-up handler then
    // finds no temporary of the set left to remove). What no signal mask
    // holds back (a kill -9, a crash, a power cut) is met by the journal: the
    // next process to lock the directory finishes the switch.
    sigset_t all, previous;
    ::sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) ::sigdelset(&all, fault);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const std::string journal =
        journalled > 0 && renamed.size() + removed.size() > 1 ? writeJournal(dir_, journalText) : std::string();
    std::size_t done = 0;
    try {
        for (auto* group : {&outside, &inside}) {
            for (OutputFile* file : *group) {
                file->commit();
                if (commitHook) commitHook(++done);
            }
        }
        for (const std::string& path : removed) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw OutputError(path, std::strerror(errno));
            if (commitHook) commitHook(++done);
        }
    } catch (...) {
        if (!journal.empty()) ::unlink(journal.c_str());
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    if (!journal.empty()) ::unlink(journal.c_str());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Members written in place have had their text at close().
    for (const std::string& path : order_) {
        if (open_.at(path)->temporaryPath().empty()) open_.at(path)->commit();
    }
    open_.clear();
    order_.clear();
    stale_.clear();
}

// ---- Recovery -----------------------------------------------------------------------

std::size_t finishInterruptedCommit(const std::string& dir, std::vector<std::string>* warnings) {
    const std::string journal = inDirectory(dir, kCommitJournalFile);
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return 0;  // unreadable: left for the user to look at
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto warn = [&](const std::string& what) {
        if (warnings) warnings->push_back(journal + ": " + what);
    };
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos) break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty() || fields.front() != kJournalMagic) {
        warn("not a journal of this version's result sets (expected temporaries named relative to the directory); "
             "removed without acting on it");
        ::unlink(journal.c_str());
        return 0;
    }
    const std::string root = resolvedDirectory(dir);
    // A name the journal gives must stay inside the directory once its
    // directories' links are followed.
    auto stays = [&](const std::string& name) {
        return plainRelative(name) && !root.empty() && insideOf(root, inDirectory(dir, name)) == name;
    };
    // Every temporary was complete before the journal was written, so the
    // switch is finished rather than undone: a temporary still there had not
    // been renamed yet; one that is gone had been.
    std::size_t finished = 0;
    for (std::size_t k = 1; k < fields.size();) {
        const std::string& kind = fields[k];
        if (kind == "rename" && k + 2 < fields.size()) {
            const std::string& from = fields[k + 1];
            const std::string& to = fields[k + 2];
            k += 3;
            if (!stays(from) || !stays(to) || !isTemporaryOf(from, to)) {
                warn("ignored the entry renaming " + quoted(from) + " onto " + quoted(to) +
                     " (expected a temporary beside its target inside the directory)");
                continue;
            }
            const std::string source = inDirectory(dir, from);
            struct stat info {};
            if (::lstat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                std::rename(source.c_str(), inDirectory(dir, to).c_str()) == 0) {
                ++finished;
            }
        } else if (kind == "remove" && k + 1 < fields.size()) {
            const std::string& name = fields[k + 1];
            k += 2;
            if (!stays(name) || !isRemovableResultName(baseName(name))) {
                warn("ignored the entry removing " + quoted(name) +
                     " (expected a stale result of varnock's inside the directory)");
                continue;
            }
            if (::unlink(inDirectory(dir, name).c_str()) == 0) ++finished;
        } else {
            warn("ignored what follows an entry it cannot read (" + quoted(kind) + ")");
            break;
        }
    }
    ::unlink(journal.c_str());
    return finished;
}

}  // namespace varnock
