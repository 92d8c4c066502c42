#include "engine/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>

#include "detection/threads.h"

namespace varnock {

void runJobs(std::size_t count, int workers, const std::function<void(std::size_t)>& job,
             const std::function<void(std::size_t)>& done) {
    const long threads = std::clamp<long>(workers, 1, static_cast<long>(std::max<std::size_t>(count, 1)));
    // Jobs finished but not yet handed to `done`, with the exception of each
    // that failed (null for one that did not): only those finished out of
    // order wait here.
    std::map<std::size_t, std::exception_ptr> finished;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // Takes the next job and runs it; false when none is left or the pool
    // stops. A job once taken always runs to its end, so its entry always
    // comes: the hand-over below never waits for a job nobody took.
    auto workOnce = [&] {
        if (stop) return false;
        const std::size_t k = next.fetch_add(1);
        if (k >= count) return false;
        std::exception_ptr error;
        try {
            job(k);
        } catch (...) {
            error = std::current_exception();
            stop = true;
        }
        {
            const std::lock_guard lock(mutex);
            finished.emplace(k, error);
        }
        changed.notify_all();
        return true;
    };
    const auto helpers = startHelpers(threads - 1, [&] {
        while (workOnce()) {
        }
    });
    // Declared after the helpers, so it runs first when this function
    // leaves (by a throw too): the helpers stop taking jobs, then join.
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stopOnExit{stop};

    for (std::size_t emit = 0; emit < count; ++emit) {
        std::exception_ptr error;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // With every job taken (or the pool stopping), wait for the
                // helpers; else run the next job here. Job `emit` has been
                // taken by then, as jobs are taken in order.
                if (!finished.contains(emit) && (next.load() >= count || stop)) {
                    changed.wait(lock, [&] { return finished.contains(emit); });
                }
                if (const auto found = finished.find(emit); found != finished.end()) {
                    error = found->second;
                    finished.erase(found);
                    break;
                }
            }
            workOnce();
        }
        if (error) std::rethrow_exception(error);
        done(emit);
    }
}

}  // namespace varnock
