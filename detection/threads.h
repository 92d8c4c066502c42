// Starting helper threads that the system may refuse. A process limit on
// threads (ulimit -u) makes std::thread throw; every helper thread of varnock
// only speeds up work the calling thread can do alone, so a refused thread
// means fewer helpers, never a failed command.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace varnock {

/// Starts `work` on a new thread. When the system refuses one, returns a
/// jthread that is not joinable and `work` has not run: the caller does it
/// on the threads it already has.
std::jthread tryStartThread(std::function<void()> work);

/// The worker pool of every part that spreads work over threads: starts up
/// to `count` helpers, each running `work`, stopping at the first the system
/// refuses. The helpers join when the returned threads are destroyed; the
/// caller's own thread is the pool's last worker, so the work must be taken
/// from a common queue.
std::vector<std::jthread> startHelpers(long count, const std::function<void()>& work);

/// How tryStartThread starts a thread (by default std::jthread's
/// constructor). Tests swap in one that throws std::system_error, since no
/// test can make the system refuse threads to root. Returns the one before.
using ThreadStarter = std::jthread (*)(std::function<void()>);
ThreadStarter setThreadStarter(ThreadStarter starter);

}  // namespace varnock
