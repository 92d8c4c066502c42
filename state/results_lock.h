// The lock on a results directory. Two processes writing the same result
// files would leave a mixed set: the files of one run beside those of the
// other. So whatever writes results (a command-line process for its whole
// command chain, a window for each command) holds this lock on the directory
// while it does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace varnock {

/// The lock file in the results directory. It is never removed: a process
/// waiting on the old file would otherwise take its lock beside a third
/// process holding one on a new file of the same name.
inline constexpr const char* kResultsLockFile = ".varnock.lock";

/// An advisory lock (fcntl, on kResultsLockFile) on a results directory,
/// held until destruction. The kernel keeps it per process and drops it when
/// the process ends however it ends, and it names the holder's process id,
/// which the refusal tells the user. Taking it again in a process that holds
/// it already nests.
///
/// A directory varnock cannot create the lock file in cannot receive results
/// either, and a file system without locks cannot give one: in both cases
/// the command goes on unlocked, and its first write reports a directory it
/// cannot write to, as it did before there was a lock.
class ResultsLock {
public:
    /// Takes the lock on `dir`. When another process holds it, what is going
    /// on ("another varnock process (pid N) is writing results in DIR") is
    /// either thrown as an Error, followed by "; " and `advice`, or, given
    /// `onWait`, passed to it once before waiting for the lock.
    ResultsLock(const std::string& dir, const std::string& advice,
                const std::function<void(const std::string&)>& onWait = {});
    ~ResultsLock();
    ResultsLock(const ResultsLock&) = delete;
    ResultsLock& operator=(const ResultsLock&) = delete;

    /// The files of an earlier run's set that taking the lock put in place,
    /// finishing renames that run's end cut short (finishInterruptedCommit);
    /// 0 almost always. For a note to the user.
    std::size_t finishedRenames() const { return finishedRenames_; }
    /// What a journal found there named that was not acted on (a journal of
    /// an older layout, a name outside the directory): for a warning.
    const std::vector<std::string>& journalWarnings() const { return journalWarnings_; }

private:
    std::size_t finishedRenames_ = 0;
    std::vector<std::string> journalWarnings_;
    bool locked_ = false;
    unsigned long long device_ = 0, inode_ = 0;  ///< the lock file's identity
};

}  // namespace varnock
