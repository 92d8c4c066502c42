// How results are written: what OutputFile does with each kind of target,
// and its temporaries (unique, with the umask's permissions, gone after a
// failure or a signal).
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
#include "state/result_set.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::hiddenFiles;
using test::TempDir;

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

}  // namespace
}  // namespace varnock
