// How results are written: what OutputFile does with each kind of target,
// its temporaries (unique, with the umask's permissions, gone after a
// failure or a signal), the result set that switches them together (its
// refusals, its crash points, the journal a later process finishes or
// refuses), and the lock on a results directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "state/errors.h"
#include "state/fingerprint.h"
#include "state/result_set.h"
#include "state/results_lock.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// Hidden names in the working directory: the temporaries.
std::vector<std::string> hiddenFiles(const std::string& dir = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && name != kResultsLockFile) names.push_back(name);
    }
    return names;
}

void writeFile(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.write(text);
    file.commit();
}

mode_t typeOf(const std::string& path, bool follow = false) {
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return 0;
    return info.st_mode & S_IFMT;
}

TEST(OutputFile, EachKindOfTargetIsWrittenAndKeepsItsKind) {
    struct Case {
        const char* what;
        const char* name;  // given to OutputFile
        std::function<void(TempDir&)> setUp;
        const char* file;  // where the text must end up
        mode_t nameType;   // what `name` must still be
    } cases[] = {
        {"no file yet", "new.txt", [](TempDir&) {}, "new.txt", S_IFREG},
        {"a regular file", "old.txt", [](TempDir& d) { d.write("old.txt", "old old old\n"); }, "old.txt", S_IFREG},
        {"a link to a file", "link.txt",
         [](TempDir& d) {
             fs::create_directory("sub");
             d.write("sub/real.txt", "old\n");
             fs::create_symlink("sub/real.txt", "link.txt");
         },
         "sub/real.txt", S_IFLNK},
        {"a link to no file yet", "dangling.txt",
         [](TempDir&) {
             fs::create_directory("sub");
             fs::create_symlink("sub/none.txt", "dangling.txt");
         },
         "sub/none.txt", S_IFLNK},
        // Each relative link is read from its own directory.
        {"a chain of links", "a.txt",
         [](TempDir& d) {
             fs::create_directories("x/y");
             d.write("x/y/c.txt", "old\n");
             fs::create_symlink("y/c.txt", "x/b.txt");
             fs::create_symlink("x/b.txt", "a.txt");
         },
         "x/y/c.txt", S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setUp(dir);
        EXPECT_NO_THROW(OutputFile::check(c.name));
        writeFile(c.name, "new text\n");
        EXPECT_EQ(dir.read(c.file), "new text\n");
        EXPECT_EQ(typeOf(c.name), c.nameType);
        EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});
        EXPECT_EQ(hiddenFiles(fs::path(c.file).parent_path().empty() ? "." : fs::path(c.file).parent_path().string()),
                  std::vector<std::string>{});
    }
}

TEST(OutputFile, FifosAndDevicesAreWrittenThroughNeverReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in("pipe", std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    writeFile("pipe", std::string(3 << 20, 'x'));  // more than a pipe holds: written as it goes
    reader.join();
    EXPECT_EQ(received, std::string(3 << 20, 'x'));
    EXPECT_EQ(typeOf("pipe"), static_cast<mode_t>(S_IFIFO));

    writeFile("/dev/null", "nothing\n");
    EXPECT_EQ(typeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    // A device that refuses the bytes is an error, not a replaced device.
    try {
        writeFile("/dev/full", "x");
        ADD_FAILURE() << "/dev/full took the text";
    } catch (const OutputError& e) {
        EXPECT_STREQ(e.what(), "/dev/full: cannot write: No space left on device");
    }
    EXPECT_EQ(typeOf("/dev/full"), static_cast<mode_t>(S_IFCHR));
    for (const auto& name : hiddenFiles("/dev")) {
        EXPECT_NE(name.rfind(".null.", 0), 0u) << "a temporary beside a device: " << name;
        EXPECT_NE(name.rfind(".full.", 0), 0u) << "a temporary beside a device: " << name;
    }
}

TEST(OutputFile, RefusedTargetsAreNamedWithTheReason) {
    TempDir dir;
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_symlink("loop2", "loop1");
    fs::create_symlink("loop1", "loop2");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        const char* name;
        OutputFile::Target rule;
        const char* message;
    } cases[] = {
        {"folder", OutputFile::Target::Any, "folder: cannot write: a directory of that name is in the way"},
        {"socket", OutputFile::Target::Any,
         "socket: cannot write: it is a socket, expected a regular file, a FIFO or a character device"},
        {"loop1", OutputFile::Target::Any, "loop1: cannot write: Too many levels of symbolic links"},
        {"no/such/dir.txt", OutputFile::Target::Any, "no/such/dir.txt: cannot write: No such file or directory"},
        // A file the run reads back must be one it can read back.
        {"pipe", OutputFile::Target::ReadBack,
         "pipe: cannot write: it is a FIFO, but the run reads this file back, so it must be a regular file (or not "
         "exist yet)"},
        {"/dev/null", OutputFile::Target::ReadBack, "/dev/null: cannot write: it is a character device, but the run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool construct : {false, true}) {
            try {
                if (construct) {
                    OutputFile file(c.name, c.rule);
                } else {
                    OutputFile::check(c.name, c.rule);
                }
                ADD_FAILURE() << "accepted";
            } catch (const OutputError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        }
    }
    ::close(sock);
    EXPECT_EQ(typeOf("pipe"), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});
}

TEST(OutputFile, TemporariesAreUniqueAndGetTheUmasksPermissions) {
    TempDir dir;
    const mode_t saved = ::umask(027);
    {
        // Two writers of one name at once (two processes, or two commands)
        // never share a temporary: each commit puts its own whole text.
        OutputFile first("result.txt");
        OutputFile second("result.txt");
        first.write("first\n");
        second.write("second\n");
        const auto temporaries = hiddenFiles();
        ASSERT_EQ(temporaries.size(), 2u);
        for (const auto& name : temporaries) EXPECT_EQ(name.rfind(".result.txt.", 0), 0u) << name;
        first.commit();
        EXPECT_EQ(dir.read("result.txt"), "first\n");
        second.commit();
        EXPECT_EQ(dir.read("result.txt"), "second\n");
    }
    EXPECT_EQ(fs::status("result.txt").permissions(), fs::perms(0640));
    ::umask(0);
    writeFile("open.txt", "x");
    EXPECT_EQ(fs::status("open.txt").permissions(), fs::perms(0666));
    ::umask(saved);
}

TEST(OutputFile, NothingIsReplacedUnlessEveryFileCanBe) {
    TempDir dir;
    dir.write("a.txt", "old a\n");
    {
        OutputFile a("a.txt");
        a.write("new a\n");
        // Destroyed uncommitted (an exception): the old file stays, no temporary.
    }
    EXPECT_EQ(dir.read("a.txt"), "old a\n");
    EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});

    ResultSet set(".");
    set.output("a", "a.txt");
    set.output("b", "b.txt");
    set.write("a.txt", "new a\n");
    set.write("b.txt", "new b\n");
    fs::create_directory("b.txt");  // in the way by the end of the run
    EXPECT_THROW(set.commit(), OutputError);
    EXPECT_EQ(dir.read("a.txt"), "old a\n");
}

TEST(OutputFile, ASignalRemovesTheTemporariesAndEndsTheProcessByIt) {
    // The default ("fast") style forks here, so the child writes into this
    // test's directory.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        dir.write("result.txt", "previous\n");
        EXPECT_EXIT(
            {
                removeTemporariesOnSignal();
                OutputFile result("result.txt");
                OutputFile other("other.txt");
                result.write(std::string(2 << 20, 'x'));  // tens of megabytes in a real run
                ::raise(signal);
            },
            ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});
        EXPECT_EQ(dir.read("result.txt"), "previous\n");
        EXPECT_FALSE(dir.exists("other.txt"));
    }
}

TEST(OutputFile, ASignalOfAnyNumberOfTemporariesRemovesThemAll) {
    // More temporaries than one block of signal slots holds (many replicates
    // side by side, each with its files open).
    TempDir dir;
    EXPECT_EXIT(
        {
            removeTemporariesOnSignal();
            std::vector<std::unique_ptr<OutputFile>> files;
            for (int k = 0; k < 200; ++k) files.push_back(std::make_unique<OutputFile>("r" + std::to_string(k)));
            ::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(hiddenFiles(), std::vector<std::string>{});
}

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
