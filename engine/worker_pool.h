// The one worker pool of the drivers: many numbered jobs (replicates, null
// genomes, calibration families) spread over a few threads, their results
// handed back in job order so that no answer depends on how many threads ran.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace varnock {

/// Runs job(k) for every k in [0, count), taken in index order by up to
/// `workers` threads (at least one: the calling thread is the pool's last
/// worker; a helper the system refuses means fewer helpers, never a failed
/// run). `done(k)` is called on the calling thread only, in index order, as
/// soon as job k and every job before it have finished: the place to take a
/// job's result, report progress or write a row.
///
/// The first failure stops the pool: no job is started after a job throws
/// (the jobs already taken finish), `done` is called for the jobs before the
/// failing one, and the exception of the first failing job in index order
/// is rethrown. An exception from `done` stops the pool the same way.
void runJobs(std::size_t count, int workers, const std::function<void(std::size_t)>& job,
             const std::function<void(std::size_t)>& done);

/// runJobs with a result per job: job(k) returns it on whichever thread ran
/// the job and done(k, result) takes it on the calling thread, in index
/// order. Only the results finished out of order wait in memory, never one
/// slot for every job of a long run.
template <class Result>
void runJobsInOrder(std::size_t count, int workers, const std::function<Result(std::size_t)>& job,
                    const std::function<void(std::size_t, Result&)>& done) {
    std::map<std::size_t, Result> waiting;
    std::mutex mutex;
    runJobs(
        count, workers,
        [&](std::size_t k) {
            Result result = job(k);
            const std::lock_guard lock(mutex);
            waiting.emplace(k, std::move(result));
        },
        [&](std::size_t k) {
            std::optional<Result> result;
            {
                const std::lock_guard lock(mutex);
                const auto found = waiting.find(k);
                result.emplace(std::move(found->second));
                waiting.erase(found);
            }
            done(k, *result);
        });
}

}  // namespace varnock
