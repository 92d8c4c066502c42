#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "detection/threads.h"
#include "engine/worker_pool.h"

namespace varnock {
namespace {

// Jobs of uneven length, so that with several threads later jobs finish
// before earlier ones and the hand-over must hold them back.
void unevenWork(std::size_t k) { std::this_thread::sleep_for(std::chrono::microseconds((k * 7919) % 13 * 50)); }

TEST(WorkerPool, HandsOverInJobOrderWhateverTheThreadCount) {
    constexpr std::size_t kJobs = 60;
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::vector<long long> results(kJobs, -1);
        std::vector<std::size_t> handed;
        const auto caller = std::this_thread::get_id();
        bool otherThread = false;
        runJobs(
            kJobs, workers,
            [&](std::size_t k) {
                unevenWork(k);
                results[k] = static_cast<long long>(k * k);
            },
            [&](std::size_t k) {
                otherThread |= std::this_thread::get_id() != caller;
                // Every job up to k has finished when k is handed over.
                for (std::size_t j = 0; j <= k; ++j) EXPECT_EQ(results[j], static_cast<long long>(j * j)) << j;
                handed.push_back(k);
            });
        EXPECT_FALSE(otherThread) << "done ran off the calling thread";
        ASSERT_EQ(handed.size(), kJobs);
        for (std::size_t k = 0; k < kJobs; ++k) EXPECT_EQ(handed[k], k);
    }
}

TEST(WorkerPool, ResultsComeInOrderAndNoneIsLost) {
    for (int workers : {1, 4}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::vector<std::string> seen;
        runJobsInOrder<std::string>(
            25, workers,
            [](std::size_t k) {
                unevenWork(k);
                return "job " + std::to_string(k);
            },
            [&](std::size_t k, std::string& result) {
                EXPECT_EQ(result, "job " + std::to_string(k));
                seen.push_back(std::move(result));
            });
        EXPECT_EQ(seen.size(), 25u);
    }
}

// Jobs 5 and 9 fail: whichever finishes first, the error of job 5 is the one
// thrown, the jobs before it are handed over and none after it.
TEST(WorkerPool, FirstFailureInJobOrderStopsThePool) {
    for (int workers : {1, 2, 6}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::vector<std::size_t> handed;
        std::atomic<std::size_t> started{0};
        try {
            runJobs(
                200, workers,
                [&](std::size_t k) {
                    ++started;
                    // Job 9 fails at once, job 5 only later.
                    if (k == 5) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        throw std::runtime_error("job 5");
                    }
                    if (k == 9) throw std::runtime_error("job 9");
                    // The rest take a while, so that the whole run outlasts
                    // job 5 by far even when the jobs themselves cost nothing:
                    // only a pool that stops leaves some of them unstarted.
                    if (k > 9) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                },
                [&](std::size_t k) { handed.push_back(k); });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 5");
        }
        EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
        EXPECT_LT(started.load(), 200u) << "the pool went on after a failure";
    }
}

TEST(WorkerPool, AFailingHandOverStopsThePool) {
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> handed;
    EXPECT_THROW(runJobs(
                     1000, 3,
                     [&](std::size_t) {
                         ++started;
                         std::this_thread::sleep_for(std::chrono::microseconds(200));
                     },
                     [&](std::size_t k) {
                         if (k == 2) throw std::logic_error("stop");
                         handed.push_back(k);
                     }),
                 std::logic_error);
    EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1}));
    EXPECT_LT(started.load(), 1000u);
}

std::jthread refuseEveryThread(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Helpers the system refuses leave the calling thread to do every job.
TEST(WorkerPool, RunsOnTheCallingThreadWhenNoHelperStarts) {
    const ThreadStarter previous = setThreadStarter(refuseEveryThread);
    std::vector<std::size_t> handed;
    const auto caller = std::this_thread::get_id();
    bool otherThread = false;
    runJobs(
        10, 4, [&](std::size_t) { otherThread |= std::this_thread::get_id() != caller; },
        [&](std::size_t k) { handed.push_back(k); });
    setThreadStarter(previous);
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(handed.size(), 10u);
}

TEST(WorkerPool, NoJobsNoCalls) {
    bool called = false;
    runJobs(0, 4, [&](std::size_t) { called = true; }, [&](std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace varnock
