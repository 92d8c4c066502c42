// The result set that switches a command's outputs together: a signal or a
// crash at any point of the switch, the journal a later process finishes or
// refuses, and the refusals before any work.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/errors.h"
#include "state/fingerprint.h"
#include "state/result_set.h"
#include "state/results_lock.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::hiddenFiles;
using test::TempDir;

/// Raises SIGINT inside the switch, after its first rename: the moment a
/// Ctrl-C would split the set.
void interruptAfterFirstRename(std::size_t renamed) {
    if (renamed == 1) ::raise(SIGINT);
}

TEST(ResultSet, ASignalDuringTheSwitchEndsTheProcessWithTheWholeSetReplaced) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write(name, std::string("old ") + name);
    const auto commitThree = [] {
        removeTemporariesOnSignal();
        ResultSet set(".");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            set.output(name, name);
            set.write(name, std::string("new ") + name);
        }
        ResultSet::setCommitHook(interruptAfterFirstRename);
        set.commit();
        std::_Exit(0);  // not reached: the held signal ends the process
    };
    EXPECT_EXIT(commitThree(), ::testing::KilledBySignal(SIGINT), "");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(dir.read(name), std::string("new ") + name);
    EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});
}

/// Ends the process inside the switch after `crashAfter` steps, by a signal
/// nothing can hold back: a kill -9 or a crash at that moment.
std::size_t crashAfter = 0;
void crashInsideTheSwitch(std::size_t done) {
    if (done == crashAfter) ::raise(SIGKILL);
}

TEST(ResultSet, ACrashAtAnyPointOfTheSwitchIsFinishedByWhoeverLocksTheDirectoryNext) {
    // The set of a genome run: results in the locked directory and in a
    // chromosome's subdirectory, a summary outside it, and stale files of an
    // earlier run (a whole null's) removed in the same switch. Steps: the
    // outside member, the three inside, the two removals.
    struct Member {
        const char* path;
        bool inside;
    };
    const Member members[] = {{"../elsewhere/summary.json", false},
                              {"regions.tsv", true},
                              {"genome.svg", true},
                              {"sub/genetic_map.txt", true}};
    const char* staleNames[] = {"null.tsv", "thresholds.tsv"};
    for (std::size_t crash = 1; crash <= 6; ++crash) {
        SCOPED_TRACE(crash);
        TempDir top;
        fs::create_directories("out/sub");
        fs::create_directories("elsewhere");
        for (const Member& m : members) top.write(std::string("out/") + m.path, std::string("old ") + m.path);
        for (const char* name : staleNames) top.write(std::string("out/") + name, "old null");
        crashAfter = crash;
        const auto commit = [&] {
            ResultSet set("out");
            for (const Member& m : members) {
                const std::string path = std::string("out/") + m.path;
                set.output(m.path, path);
                set.write(path, std::string("new ") + m.path);
            }
            for (const char* name : staleNames) set.stale(std::string("out/") + name);
            ResultSet::setCommitHook(crashInsideTheSwitch);
            set.commit();
            std::_Exit(0);  // not reached
        };
        EXPECT_EXIT(commit(), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(top.read("elsewhere/summary.json"), "new ../elsewhere/summary.json");
        EXPECT_TRUE(top.exists(std::string("out/") + kCommitJournalFile));
        {
            const ResultsLock lock("out", "");
            EXPECT_EQ(lock.finishedRenames(), 6 - crash);
            EXPECT_EQ(lock.journalWarnings(), std::vector<std::string>{});
        }
        for (const Member& m : members) {
            EXPECT_EQ(top.read(std::string("out/") + m.path), std::string("new ") + m.path);
        }
        for (const char* name : staleNames) EXPECT_FALSE(top.exists(std::string("out/") + name)) << name;
        EXPECT_EQ(hiddenFiles("out"), std::vector<std::string>{});
        EXPECT_EQ(hiddenFiles("out/sub"), std::vector<std::string>{});
    }
}

TEST(ResultSet, AJournalNamingAnythingButItsOwnTemporariesIsIgnoredWithAWarning) {
    // A planted or stale journal must not move one user file over another:
    // only a temporary beside its target inside the locked directory, and
    // only a stale result's name, are acted on.
    auto entry = [](std::initializer_list<std::string> fields) {
        std::string text;
        for (const std::string& f : fields) text.append(f).append(1, '\0');
        return text;
    };
    const std::string magic = entry({"varnock result set 2"});
    struct Case {
        const char* name;
        std::string journal;
        const char* warning;
    };
    TempDir top;
    const std::string victim = top.path() + "/victim";
    const Case cases[] = {
        {"an old journal of absolute paths", entry({victim + "/data.txt", victim + "/pedigree.ped"}),
         "not a journal of this version"},
        {"an absolute temporary", magic + entry({"rename", victim + "/data.txt", "pedigree.ped"}), "ignored the entry"},
        {"a file that is no temporary", magic + entry({"rename", "data.txt", "pedigree.ped"}), "ignored the entry"},
        {"a temporary of another target", magic + entry({"rename", ".data.txt.AbCd12", "pedigree.ped"}),
         "ignored the entry"},
        {"a way out by ..", magic + entry({"rename", "../victim/.pedigree.ped.AbCd12", "../victim/pedigree.ped"}),
         "ignored the entry"},
        {"a way out by a link", magic + entry({"rename", "link/.pedigree.ped.AbCd12", "link/pedigree.ped"}),
         "ignored the entry"},
        {"a removal of an input", magic + entry({"remove", "pedigree.ped"}), "ignored the entry removing"},
        {"a removal outside", magic + entry({"remove", "../victim/null.tsv"}), "ignored the entry removing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("victim");
        fs::remove_all("out");
        fs::create_directories("victim");
        fs::create_directories("out");
        for (const char* d : {"victim", "out"}) {
            for (const char* name : {"data.txt", "pedigree.ped", ".pedigree.ped.AbCd12", ".data.txt.AbCd12", "null.tsv"}) {
                top.write(std::string(d) + "/" + name, std::string(d) + " " + name);
            }
        }
        fs::create_directory_symlink(fs::absolute("victim"), "out/link");
        top.write(std::string("out/") + kCommitJournalFile, c.journal);
        const std::string before = contentFingerprint({"victim/data.txt", "victim/pedigree.ped", "victim/null.tsv",
                                                       "out/data.txt", "out/pedigree.ped", "out/null.tsv"});
        {
            const ResultsLock lock("out", "");
            EXPECT_EQ(lock.finishedRenames(), 0u);
            ASSERT_EQ(lock.journalWarnings().size(), 1u);
            EXPECT_NE(lock.journalWarnings()[0].find(c.warning), std::string::npos) << lock.journalWarnings()[0];
        }
        EXPECT_EQ(contentFingerprint({"victim/data.txt", "victim/pedigree.ped", "victim/null.tsv", "out/data.txt",
                                      "out/pedigree.ped", "out/null.tsv"}),
                  before);
        EXPECT_FALSE(top.exists(std::string("out/") + kCommitJournalFile));
    }
}

TEST(ResultSet, RefusesAnOutputOntoAnInputOrTwoOutputsInOneFileOrStream) {
    TempDir dir;
    dir.write("in.txt", "input");
    fs::create_directories("sub");
    fs::create_symlink("in.txt", "link.txt");
    const std::string viaProc = "/proc/self/cwd/in.txt";
    struct Case {
        std::vector<NamedFile> outputs;
        const char* expected;  ///< nullptr: accepted
    };
    const Case cases[] = {
        {{{"--summary", "in.txt"}}, "is the same file as the input"},
        {{{"--summary", "link.txt"}}, "is the same file as the input"},
        {{{"--summary", "sub/../in.txt"}}, "is the same file as the input"},
        {{{"--summary", viaProc}}, "is the same file as the input"},
        {{{"--summary", "new.txt"}, {"--plot", "./new.txt"}}, "expected a file of its own for each"},
        {{{"--summary", "-"}, {"--plot", "-"}}, "are the same stream"},
        {{{"--summary", "/dev/null"}, {"--plot", "/dev/null"}}, nullptr},
        {{{"--summary", "a.txt"}, {"--plot", "b.txt"}, {"--svg", "-"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs.front().path);
        ResultSet set(".");
        set.input("the pedigree", "in.txt");
        for (const NamedFile& output : c.outputs) set.output(output.what, output.path);
        if (!c.expected) {
            EXPECT_NO_THROW(set.check());
            continue;
        }
        try {
            set.check();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A file in memory (/dev/shm) is a file like any other.
    if (fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) {
        const std::string shm = "/dev/shm/varnock_set_" + std::to_string(::getpid());
        { std::ofstream(shm) << "input"; }
        ResultSet set(".");
        set.input("children.ped", shm);
        set.output("--summary", shm);
        EXPECT_THROW(set.check(), Error);
        fs::remove(shm);
    }
}

// ---- The results directory's lock --------------------------------------------------

}  // namespace
}  // namespace varnock
