/*
 * Starts the pwctl binary at PWCTL_PATH with the given arguments, its standard output and standard
 * error sent into two pipes. Both pipes are polled until each reaches end of file or one overall
 * deadline passes. Every chunk of standard output is passed to the test's callback. At the
 * deadline the child is killed, and it is then reaped for its exit status. lines splits the
 * collected text at '\n'.
 */
#include "pwctl_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>

// Passing environ lets the child inherit the test's environment.
extern char **environ;

namespace pwctl_test {

Outcome runPwctl(const std::vector<std::string> &args, int timeoutMs,
                 const std::function<void(const std::string &, pid_t)> &during) {
    Outcome run;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child except for the dup2 copies on 1 and 2. If a
    // pipe cannot be made, the default Outcome is returned, with status -1 and no output.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // argv points into these strings' buffers, so `all` must outlive posix_spawn. argv[0] is the
    // program path.
    std::vector<std::string> all{PWCTL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, PWCTL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that reads see end of file once the child exits. With
    // them open, the loop would run until the deadline.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // A finished stream gets fd -1, which poll skips.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        // A timeout or failed poll goes back to recompute the time left, and the deadline check
        // then ends the loop.
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        if (fds[0].revents) {
            const ssize_t n = read(outPipe[0], buf, sizeof buf);
            if (n > 0) {
                run.out.append(buf, static_cast<size_t>(n));
                if (during) during(run.out, pid);
            } else {
                outOpen = false;
            }
        }
        if (fds[1].revents) {
            const ssize_t n = read(errPipe[0], buf, sizeof buf);
            if (n > 0)
                run.err.append(buf, static_cast<size_t>(n));
            else
                errOpen = false;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    // Waits until the child has exited, whether it ended by itself or was killed. A child ended by
    // a signal reports -1.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// "a\nb\n" gives {"a","b"} with lastWhole true, and "a\nb" gives {"a","b"} with lastWhole false.
// Empty text gives no lines and lastWhole true.
std::vector<std::string> lines(const std::string &text, bool *lastWhole) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            if (lastWhole) *lastWhole = false;
            return out;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lastWhole) *lastWhole = true;
    return out;
}

}  // namespace pwctl_test
