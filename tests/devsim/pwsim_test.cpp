// The pwsim program as a script starts it: in the background, stdin on
// /dev/null, ended by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "devsim/frame.h"
#include "raw_client.h"

namespace fs = std::filesystem;
using devsim_test::RawClient;

namespace {

// pwsim is built beside the test program's folder.
fs::path pwsimPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "devsim" / "pwsim"; }

// Runs the pwsim executable with stdin on /dev/null and stdout on a pipe the test reads. The
// destructor kills and reaps a child that is still running, so a failed assertion leaves no
// process behind.
struct Pwsim {
    pid_t pid = -1;
    int out = -1;

    // The child gets the pipe's write end as stdout and closes the read end. The parent then
    // closes its own write end, so reads see end of file once pwsim exits.
    explicit Pwsim(std::vector<std::string> args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string program = pwsimPath();
        // argv[0] is the program's own path.
        args.insert(args.begin(), program);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out = pipeFds[0];
        if (rc != 0) throw std::runtime_error("spawn");
    }

    ~Pwsim() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
    }

    // Reads one byte at a time up to a newline, waiting up to 2 s for each byte. A timeout or end
    // of file returns whatever came, which may be empty.
    std::string firstLine() {
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (poll(&p, 1, 2000) > 0 && read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Exit status, or -1 when it does not end in time.
    int waitExit() {
        // Polls 200 times at 10 ms, about 2 s in all. Once the child is reaped, pid becomes -1 so
        // the destructor sends no signal. A death by signal also gives -1.
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }
};

}  // namespace

// pwsim's first output line is the pty path, and --link makes a symlink to it. After SIGTERM pwsim
// must exit 0 and remove the link.
TEST(Pwsim, ServesTheDemoLineUntilSigterm) {
    if (!fs::exists(pwsimPath())) GTEST_SKIP() << "pwsim not built";
    const fs::path dir = fs::temp_directory_path() / ("pwsim-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path link = dir / "line";

    Pwsim sim({"--demo", "--link", link});
    const std::string path = sim.firstLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(fs::read_symlink(link), path);

    {
        RawClient client(link, 9600);
        // Command 8 to address 2 gets an 18-byte reply whose byte 8 is the demo transducer's
        // model, 0x18.
        const auto request = devsim::encodeRequest(2, 8);
        client.send(request);
        const auto reply = client.read(18);
        ASSERT_EQ(reply.size(), 18u);
        EXPECT_EQ(reply[8], 0x18);
    }
    usleep(100'000);  // stdin is at end of file all along: pwsim must keep running
    EXPECT_EQ(waitpid(sim.pid, nullptr, WNOHANG), 0);

    kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    fs::remove_all(dir);
}

// Pointing --link at an existing regular file must end pwsim with status 1 and leave the file
// untouched. firstLine only waits for output before checking.
TEST(Pwsim, RefusesToReplaceAFileWithItsLink) {
    if (!fs::exists(pwsimPath())) GTEST_SKIP() << "pwsim not built";
    const fs::path file = fs::temp_directory_path() / ("pwsim-file-" + std::to_string(getpid()));
    { std::ofstream(file) << "keep me"; }

    Pwsim sim({"--link", file});
    sim.firstLine();
    EXPECT_EQ(sim.waitExit(), 1);
    EXPECT_TRUE(fs::is_regular_file(file));
    fs::remove(file);
}

TEST(Pwsim, FaultOptionsActOnTheDemoLine) {
    if (!fs::exists(pwsimPath())) GTEST_SKIP() << "pwsim not built";
    // skip=1 lets the first reply pass and silences the second. The reply filter changes the first
    // identity reply, and the third reply comes back unchanged.
    Pwsim sim({"--demo", "--fault", "fault silence skip=1", "--fault", "reply 8 record=1 byte=2 xor=0x01"});
    const std::string path = sim.firstLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    RawClient client(path, 9600);
    const auto request = devsim::encodeRequest(2, 8);
    const auto first = client.exchange(request);
    ASSERT_EQ(first.size(), 18u);
    EXPECT_EQ(first[8], 0x18 ^ 0x01) << "the first identity reply has its model byte changed";
    EXPECT_TRUE(client.exchange(request).empty()) << "the second reply is silenced";
    const auto third = client.exchange(request);
    ASSERT_EQ(third.size(), 18u);
    EXPECT_EQ(third[8], 0x18);
}

TEST(Pwsim, RefusesAFaultOptionThatIsNoFaultLine) {
    if (!fs::exists(pwsimPath())) GTEST_SKIP() << "pwsim not built";
    // A --fault argument that is not a fault or reply line, including an empty one, ends pwsim
    // with status 2.
    for (const char *line : {"fault lightning", "transducer 05 9600", ""}) {
        Pwsim sim({"--demo", "--fault", line});
        EXPECT_EQ(sim.waitExit(), 2) << line;
    }
}

TEST(Pwsim, CableRelaysBetweenItsTwoEnds) {
    // --cable prints two paths, and bytes written at the first arrive at the second. The alter
    // fault XORs byte 1 with 0x0F, so {00 FF F0} arrives as {00 F0 F0}.
    Pwsim sim({"--cable", "--fault", "alter baud=9600 byte=1 xor=0x0F"});
    const std::string a = sim.firstLine();
    const std::string b = sim.firstLine();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    RawClient from(a, 9600);
    RawClient to(b, 9600);
    const devsim_test::Bytes sent{0x00, 0xFF, 0xF0};
    from.send(sent);
    EXPECT_EQ(to.read(sent.size()), (devsim_test::Bytes{0x00, 0xF0, 0xF0}));
    kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0);
}

TEST(Pwsim, CableRefusesABadFault) {
    // The cable refuses "cut byte=1" with exit status 2.
    Pwsim sim({"--cable", "--fault", "cut byte=1"});
    EXPECT_EQ(sim.waitExit(), 2);
}
