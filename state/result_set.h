// The one way a command writes its results. A result set is declared up
// front with the files the command reads and the files it writes; it refuses,
// before any work, a result that would land on an input, two results in one
// file or stream, and a target that cannot be written. Its members are written
// under temporary names beside their targets and switched into place together,
// with the set's stale members removed in the same switch, under blocked
// signals and with a journal that lets the next process finish a switch a crash
// cut short.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/output_file.h"

namespace varnock {

/// A file a command reads or writes, with what names it in messages (an
/// option, or "the result file").
struct NamedFile {
    std::string what;
    std::string path;
};

/// The name standard output has among a command's targets.
inline constexpr const char* kStandardOutputName = "-";

/// Refuses (Error, exit 2) a target that is the same file as one of `inputs`
/// or the same file or stream as another target. Files are told apart by
/// device and inode, symbolic links followed, wherever they lie (/dev/shm and
/// /proc/self/cwd/... included), and a file not made yet by its resolved
/// directory and name. Standard output ("-", /dev/stdout, /proc/self/fd/1) is
/// one stream however it is named: two targets there would be concatenated.
/// /dev/null takes any number of targets. Empty paths are skipped; an input
/// that is no regular file (standard input, a pipe) cannot be written over.
void checkTargetsApart(const std::vector<NamedFile>& targets, const std::vector<NamedFile>& inputs);

/// The file names a set may remove as stale, and so the only names a journal
/// may ask to remove: results of an earlier run that a later run, writing the
/// rest of its set, must not leave behind to be read with the new ones.
bool isRemovableResultName(std::string_view name);

class ResultSet {
public:
    /// `lockedDir`: the directory whose results lock the caller holds; the
    /// journal of the switch is written there and names only temporaries
    /// inside it. Empty: no directory is locked, and no journal is written.
    explicit ResultSet(std::string lockedDir);
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    /// Declares a file the command reads. An output onto it is refused.
    void input(std::string what, std::string path);
    /// Declares a file the command writes ("-" for standard output; empty
    /// paths are skipped, for options not given). ReadBack: the member is read
    /// back through its temporary before the switch, so it must be a regular
    /// file (or none yet).
    void output(std::string what, std::string path, OutputFile::Target rule = OutputFile::Target::Any);
    /// Declares a result of an earlier run that this set replaces by nothing:
    /// removed, if there, in the switch. Its name must be a removable result
    /// name (isRemovableResultName).
    void stale(std::string path);
    /// Refuses (Error or OutputError, naming the option and the file) what the
    /// declared files cannot give: an output that is an input, two outputs in
    /// one file or stream, an unwritable target. Run before any work.
    void check() const;
    /// The member for declared output `path`, opened now (its temporary beside
    /// the target, or the FIFO, device or standard output itself). Opening a
    /// path again gives a fresh member, dropping what the first one wrote: a
    /// later command of a chain replaces an earlier one's file.
    OutputFile& open(const std::string& path);
    /// open(path), `text` written to it.
    void write(const std::string& path, std::string_view text);
    /// Closes every member (a write error throws and leaves every target as it
    /// was), then switches the set: every temporary renamed onto its target
    /// and every stale member removed, under blocked signals, with a journal of
    /// the switch in the locked directory while it lasts. Members written in
    /// place (standard output, a FIFO, a device) are finished before the
    /// switch, outside it. A set may be committed again after more members
    /// are opened.
    void commit();
    /// Tests: `hook` runs inside commit() after each rename or removal, with
    /// the number done, while the signals are held back; nullptr: none.
    static void setCommitHook(void (*hook)(std::size_t done));

private:
    struct Declared {
        std::string what;
        std::string path;
        OutputFile::Target rule;
    };
    std::string dir_;
    std::vector<NamedFile> inputs_;
    std::vector<Declared> outputs_;
    std::vector<std::string> stale_;
    std::map<std::string, std::unique_ptr<OutputFile>> open_;  ///< by declared path
    std::vector<std::string> order_;                           ///< paths in the order opened
};

/// The journal of a switch in progress, in the locked directory.
inline constexpr const char* kCommitJournalFile = ".varnock.journal";

/// Finishes a switch whose process ended inside ResultSet::commit() (a crash,
/// kill -9), from the journal in `dir`: every temporary it names that is still
/// there is renamed onto its target and every stale member it names is
/// removed, then the journal is removed. Only temporaries beside their
/// targets inside `dir` and removable result names inside `dir` are honoured;
/// anything else the journal names (an absolute path, a "..", a file that is
/// no temporary of its target) is left alone and said in `warnings`. Returns
/// the number of files renamed or removed; 0 without a journal. Run by
/// whoever takes the results lock on `dir`, before anything else is written.
std::size_t finishInterruptedCommit(const std::string& dir, std::vector<std::string>* warnings = nullptr);

}  // namespace varnock
