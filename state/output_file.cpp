#include "state/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "state/errors.h"
#include "state/numbers.h"
#include "state/quoting.h"

namespace varnock {

std::string inDirectory(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir == ".") return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path.append(name);
}

std::string uniqueSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: every input bit moves every output letter.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kLetters[x % 62];
        x /= 62;
    }
    return suffix;
}

// ---- Temporaries a signal removes ---------------------------------------------

namespace {

/// The handler may call only async-signal-safe functions: no allocation, no
/// locks. So the names sit in slots whose state is a lock-free atomic: free,
/// being filled, or holding a name to remove. The slots come in blocks of 64
/// that are added as more temporaries live at once (a run of many replicates
/// side by side keeps one per file per worker) and never freed, so the
/// handler can walk every block published so far without a lock. Slots are
/// taken round the ring, so a slot just freed is not refilled while a handler
/// on another thread might still be reading its name.
constexpr int kBlockSlots = 64;
constexpr int kMaxBlocks = 4096;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotLive };
struct SignalSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
struct SignalBlock {
    SignalSlot slots[kBlockSlots];
};
std::atomic<SignalBlock*> signalBlocks[kMaxBlocks];
std::atomic<int> signalBlockCount{0};
std::mutex growMutex;
std::atomic<unsigned> nextSignalSlot{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<SignalBlock*>::is_always_lock_free);

SignalSlot& slotAt(int index) {
    return signalBlocks[index / kBlockSlots].load()->slots[index % kBlockSlots];
}

/// A free slot of the blocks there are now, taken for filling; -1 if none.
int takeFreeSlot() {
    const int capacity = signalBlockCount.load() * kBlockSlots;
    if (capacity == 0) return -1;
    const unsigned first = nextSignalSlot.fetch_add(1);
    for (int k = 0; k < capacity; ++k) {
        const int index = static_cast<int>((first + static_cast<unsigned>(k)) % static_cast<unsigned>(capacity));
        int expected = kSlotFree;
        if (slotAt(index).state.compare_exchange_strong(expected, kSlotFilling)) return index;
    }
    return -1;
}

/// Takes a slot for `path`, made absolute so that it names the same file
/// whatever the working directory is when the signal comes. -1 when the name
/// is too long or no slot can be had: the file is then only removed by its
/// owner.
int registerForSignal(const std::string& path) {
    std::string absolute = path;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
    }
    if (absolute.size() >= PATH_MAX) return -1;
    int index = takeFreeSlot();
    while (index < 0) {
        {
            std::lock_guard lock(growMutex);
            // Another thread may have added a block meanwhile: look again first.
            index = takeFreeSlot();
            if (index >= 0) break;
            const int blocks = signalBlockCount.load();
            if (blocks == kMaxBlocks) return -1;
            signalBlocks[blocks].store(new SignalBlock);
            signalBlockCount.store(blocks + 1);
        }
        index = takeFreeSlot();
    }
    SignalSlot& slot = slotAt(index);
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.state.store(kSlotLive);
    return index;
}

void unregisterForSignal(int index) {
    if (index >= 0) slotAt(index).state.store(kSlotFree);
}

extern "C" void removeTemporariesAndDie(int signal) {
    const int blocks = signalBlockCount.load();
    for (int b = 0; b < blocks; ++b) {
        for (SignalSlot& slot : signalBlocks[b].load()->slots) {
            if (slot.state.load() == kSlotLive) ::unlink(slot.path);
        }
    }
    // The default action, now that nothing is left behind: the process ends
    // by this signal, so its parent sees 128 + signal as the status.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void removeTemporariesOnSignal() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    ::sigemptyset(&action.sa_mask);
    // SIGPIPE too: a reader that goes away (| head) ends the process by it.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int signal : signals) ::sigaddset(&action.sa_mask, signal);
    for (int signal : signals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

SignalRemoval::SignalRemoval(const std::string& path) : slot_(registerForSignal(path)) {}
SignalRemoval::~SignalRemoval() { unregisterForSignal(slot_); }

// ---- OutputFile ------------------------------------------------------------------

namespace {

/// The directory part of `path` with its slash ("" for a bare name).
std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// True for a link the kernel keeps in /proc for an open file (/dev/stdout
/// leads to /proc/self/fd/1): its text is no path ("pipe:[123]", or the name
/// of a file the shell opened), and the open file behind it is the target.
bool isProcessFileLink(const std::string& link) {
    const std::string directory = directoryPart(link);
    char real[PATH_MAX];
    return ::realpath(directory.empty() ? "." : directory.c_str(), real) &&
           std::string_view(real).substr(0, 6) == "/proc/";
}

/// The descriptor of this process that `link` (a process file link, see
/// above) names, as in /proc/self/fd/1; -1 for another process's.
int ownDescriptor(const std::string& link) {
    const std::string directory = directoryPart(link);
    char real[PATH_MAX];
    if (directory.empty() || !::realpath(directory.c_str(), real)) return -1;
    if (std::string_view(real) != "/proc/" + std::to_string(::getpid()) + "/fd") return -1;
    long long fd = -1;
    const std::string_view number = std::string_view(link).substr(directory.size());
    return parseWhole(number, fd) && fd >= INT_MIN && fd <= INT_MAX ? static_cast<int>(fd) : -1;
}

enum class Way {
    Replace,  ///< a temporary renamed onto the target
    Direct,   ///< the FIFO or device itself
    Append,   ///< an open file of this process (/dev/stdout): after what it holds
};

/// How `path` is written, with its symbolic links followed into `target`;
/// an OutputError says why it cannot be.
Way wayToWrite(const std::string& path, OutputFile::Target rule, std::string& target) {
    target = path;
    bool processFile = false;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        if (isProcessFileLink(target)) {
            processFile = true;
            break;
        }
        if (hops == 40) throw OutputError(path, std::strerror(ELOOP));
        char link[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), link, sizeof link);
        if (length < 0) throw OutputError(path, std::strerror(errno));
        if (static_cast<std::size_t>(length) == sizeof link) throw OutputError(path, std::strerror(ENAMETOOLONG));
        const std::string next(link, static_cast<std::size_t>(length));
        // A relative link is read from the directory that holds it.
        target = !next.empty() && next.front() == '/' ? next : directoryPart(target) + next;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        // No file yet: a new one is made (the directory's faults show then).
        if (errno == ENOENT && !processFile) return Way::Replace;
        throw OutputError(path, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw OutputError(path, "a directory of that name is in the way");
    const char* kind = S_ISFIFO(info.st_mode)  ? "FIFO"
                       : S_ISCHR(info.st_mode) ? "character device"
                       : S_ISREG(info.st_mode) ? (processFile ? "file open in this process" : nullptr)
                       : S_ISBLK(info.st_mode) ? "block device"
                                               : "socket";
    if (!kind) return Way::Replace;
    if (S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode)) {
        throw OutputError(path,
                          std::string("it is a ") + kind + ", expected a regular file, a FIFO or a character device");
    }
    if (rule == OutputFile::Target::ReadBack) {
        throw OutputError(path, std::string("it is a ") + kind +
                                    ", but the run reads this file back, so it must be a regular file (or not "
                                    "exist yet)");
    }
    return processFile ? Way::Append : Way::Direct;
}

/// Opens a target written in place (`way` is not Replace). Never O_CREAT or
/// O_TRUNC: what was looked at is a FIFO, a device or an open file, and it
/// is written as it is. A descriptor of this process (/dev/stdout) is
/// duplicated, so the text goes where the process's own writes go and moves
/// their offset past it: standard output sent to a file keeps what it holds,
/// and what the process writes there later comes after, not over it. An open
/// file of another process gets the text after what it holds.
int openInPlace(const std::string& path, Way way, const std::string& target) {
    int fd = -1;
    if (const int own = way == Way::Append ? ownDescriptor(target) : -1; own >= 0) {
        fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    } else {
        fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (way == Way::Append ? O_APPEND : 0));
    }
    if (fd < 0) throw OutputError(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || (way == Way::Direct && S_ISREG(info.st_mode))) {
        ::close(fd);
        throw OutputError(path, "the file was replaced while it was opened");
    }
    return fd;
}

}  // namespace

int OutputFile::openUnreplaced(const std::string& path) {
    std::string target;
    const Way way = wayToWrite(path, Target::Any, target);
    return way == Way::Replace ? -1 : openInPlace(path, way, target);
}

OutputFile::OutputFile(std::string path, Target rule) : path_(std::move(path)) {
    int fd = -1;
    const Way way = wayToWrite(path_, rule, target_);
    if (way != Way::Replace) {
        fd = openInPlace(path_, way, target_);
    } else {
        std::string name = target_.substr(directoryPart(target_).size());
        name.resize(std::min<std::size_t>(name.size(), kTemporaryNameKeeps));  // room for the suffix within NAME_MAX
        for (int attempt = 0; fd < 0; ++attempt) {
            tempPath_ = directoryPart(target_) + "." + name + "." + uniqueSuffix();
            // Registered before it exists, so no signal finds it unlisted.
            signalSlot_ = registerForSignal(tempPath_);
            // Mode 0666 as fopen uses: the umask (and a default ACL) apply.
            fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) break;
            const int error = errno;
            unregisterForSignal(signalSlot_);
            signalSlot_ = -1;
            if (error != EEXIST || attempt == 100) {
                tempPath_.clear();
                throw OutputError(path_, std::strerror(error));
            }
        }
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        unregisterForSignal(signalSlot_);
        throw OutputError(path_, std::strerror(error));
    }
    buffer_.reserve(kFlushSize + 4096);
}

OutputFile::OutputFile(StandardOutput) : path_("standard output"), target_("/dev/stdout") {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw OutputError(path_, std::strerror(errno));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        throw OutputError(path_, std::strerror(error));
    }
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    unregisterForSignal(signalSlot_);
}

void OutputFile::flush() {
    if (buffer_.empty()) return;
    if (!writes()) {
        buffer_.clear();
        return;
    }
    VARNOCK_CHECK(file_ != nullptr);
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        throw OutputError(path_, std::strerror(errno));
    }
    // What goes to a stream (standard output, a FIFO, a terminal) is read as
    // it comes: it leaves the process's buffer now, and a stream that takes
    // nothing (a full disk behind it) says so now.
    if (tempPath_.empty() && std::fflush(file_) != 0) throw OutputError(path_, std::strerror(errno));
    buffer_.clear();
}

void OutputFile::close() {
    if (!file_) return;
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        int saved = errno;
        std::fclose(file);
        throw OutputError(path_, std::strerror(saved));
    }
    if (std::fclose(file) != 0) throw OutputError(path_, std::strerror(errno));
}

void OutputFile::commit() {
    close();
    if (!tempPath_.empty() && std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        throw OutputError(path_, std::strerror(errno));
    }
    committed_ = true;
    unregisterForSignal(signalSlot_);
    signalSlot_ = -1;
}

void OutputFile::check(const std::string& path, Target rule) {
    std::string target;
    const Way way = wayToWrite(path, rule, target);
    const std::string where = way == Way::Replace ? directoryPart(target) : target;
    const int mode = way == Way::Replace ? W_OK | X_OK : W_OK;
    if (::access(where.empty() ? "." : where.c_str(), mode) != 0) throw OutputError(path, std::strerror(errno));
}

}  // namespace varnock
