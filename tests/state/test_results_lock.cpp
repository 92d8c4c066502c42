// The lock on a results directory: held by one process at a time, named when
// refused, waited for when asked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "state/errors.h"
#include "state/results_lock.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(ResultsLock, AnotherProcessIsRefusedWithTheHolderNamed) {
    TempDir dir;
    {
        const ResultsLock lock(dir.path(), "come back later");
        {
            // Taken again in the same process (nested): releasing the inner
            // one must not drop the lock the outer one still holds.
            const ResultsLock inner(dir.path(), "");
        }
        EXPECT_EQ(test::tryLockFromAnotherProcess(dir.path()),
                  "another varnock process (pid " + std::to_string(::getpid()) + ") is writing results in " +
                      dir.path() + "; ");
    }
    EXPECT_EQ(test::tryLockFromAnotherProcess(dir.path()), "");
    EXPECT_TRUE(dir.exists(kResultsLockFile));  // kept for the next one
}

TEST(ResultsLock, WaitingSaysSoOnceAndTakesItWhenReleased) {
    TempDir dir;
    test::LockHolder holder(".");
    try {
        const ResultsLock refused(".", "give --wait");
        ADD_FAILURE() << "taken while held";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "another varnock process (pid " + std::to_string(holder.pid()) +
                                             ") is writing results in the current directory; give --wait");
    }
    int told = 0;
    const ResultsLock lock(".", "", [&](const std::string& situation) {
        ++told;
        EXPECT_EQ(situation, "another varnock process (pid " + std::to_string(holder.pid()) +
                                 ") is writing results in the current directory");
        holder.release();  // the holder ends while this one waits
    });
    EXPECT_EQ(told, 1);
    EXPECT_NE(test::tryLockFromAnotherProcess("."), "");
}

TEST(ResultsLock, ADirectoryThatCannotBeWrittenIsNotLocked) {
    TempDir dir;
    fs::create_directory("readonly");
    fs::permissions("readonly", fs::perms(0555));
    if (::access("readonly", W_OK) == 0) {
        fs::permissions("readonly", fs::perms(0755));
        GTEST_SKIP() << "running as root: every directory is writable";
    }
    EXPECT_NO_THROW(ResultsLock("readonly", ""));
    EXPECT_FALSE(fs::exists("readonly/" + std::string(kResultsLockFile)));
}

}  // namespace
}  // namespace varnock
