/*
 * Thread starts, single or pooled, go through one atomic function pointer, so a swapped starter
 * takes effect for both.
 */
#include "detection/threads.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace varnock {

namespace {

std::jthread startSystemThread(std::function<void()> work) { return std::jthread(std::move(work)); }

std::atomic<ThreadStarter> gStarter{startSystemThread};

}  // namespace

std::jthread tryStartThread(std::function<void()> work) {
    try {
        return gStarter.load()(std::move(work));
    } catch (const std::system_error&) {
        // Other exceptions, such as std::bad_alloc, still reach the caller.
        return {};
    }
}

std::vector<std::jthread> startHelpers(long count, const std::function<void()>& work) {
    std::vector<std::jthread> helpers;
    for (long k = 0; k < count; ++k) {
        std::jthread helper = tryStartThread(work);
        // With count 4 and the third start refused, two helpers are returned; a count of zero or
        // less gives none.
        if (!helper.joinable()) break;
        helpers.push_back(std::move(helper));
    }
    return helpers;
}

ThreadStarter setThreadStarter(ThreadStarter starter) { return gStarter.exchange(starter); }

}  // namespace varnock
