#include "state/results_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "state/errors.h"
#include "state/output_file.h"
#include "state/result_set.h"
#include "state/text_io.h"

namespace varnock {

namespace {

/// The locks this process holds. An fcntl lock belongs to the process, and
/// closing any descriptor of the file drops it: so a nested taking keeps its
/// descriptor open here, and all of them are closed with the last release.
struct Held {
    int count = 0;
    std::vector<int> descriptors;
};
std::mutex heldMutex;
std::map<std::pair<unsigned long long, unsigned long long>, Held> heldLocks;
/// The process the entries are of: a child made by fork() inherits the
/// entries but not the locks, so it starts afresh.
pid_t heldBy = 0;

void forgetInheritedLocks() {
    if (heldBy == ::getpid()) return;
    for (auto& entry : heldLocks) {
        for (int fd : entry.second.descriptors) ::close(fd);
    }
    heldLocks.clear();
    heldBy = ::getpid();
}

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

std::string holder(long pid) {
    return pid > 0 ? "another varnock process (pid " + std::to_string(pid) + ")" : "another varnock process";
}

}  // namespace

ResultsLock::ResultsLock(const std::string& dir, const std::string& advice,
                         const std::function<void(const std::string&)>& onWait) {
    const std::string path = inDirectory(dir, kResultsLockFile);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Nothing can be written there either; the command says so at its
        // first file.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return;
        throw Error(path + ": cannot take the lock on the results directory: " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw Error(path + ": cannot take the lock on the results directory: " + std::strerror(error));
    }
    const auto key = std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                    static_cast<unsigned long long>(info.st_ino));
    std::lock_guard guard(heldMutex);
    forgetInheritedLocks();
    Held& held = heldLocks[key];
    if (held.count == 0) {
        bool waited = false;
        for (;;) {
            struct flock lock = wholeFile(F_WRLCK);
            if (::fcntl(fd, waited ? F_SETLKW : F_SETLK, &lock) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) {
                // A file system without locks: go on as before there were any.
                heldLocks.erase(key);
                ::close(fd);
                return;
            }
            long pid = 0;
            struct flock probe = wholeFile(F_WRLCK);
            if (::fcntl(fd, F_GETLK, &probe) == 0) {
                if (probe.l_type == F_UNLCK) continue;  // released in between
                pid = probe.l_pid;
            }
            const std::string situation = holder(pid) + " is writing results in " +
                                          (dir.empty() || dir == "." ? "the current directory" : dir);
            if (!onWait) {
                heldLocks.erase(key);
                ::close(fd);
                throw Error(situation + "; " + advice);
            }
            onWait(situation);
            waited = true;
        }
    }
    // A set whose process died between its renames is completed before this
    // one writes anything: a mixed set would otherwise stay.
    if (held.count == 0) finishedRenames_ = finishInterruptedCommit(dir, &journalWarnings_);
    ++held.count;
    held.descriptors.push_back(fd);
    locked_ = true;
    device_ = key.first;
    inode_ = key.second;
}

ResultsLock::~ResultsLock() {
    if (!locked_) return;
    std::lock_guard guard(heldMutex);
    if (heldBy != ::getpid()) return;  // taken by the parent before a fork
    const auto at = heldLocks.find({device_, inode_});
    if (at == heldLocks.end() || --at->second.count > 0) return;
    for (int fd : at->second.descriptors) ::close(fd);
    heldLocks.erase(at);
}

}  // namespace varnock
