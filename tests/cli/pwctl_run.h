// Runs the pwctl program as a user would: arguments in, standard output,
// standard error and the exit status out; a test may act while it runs
// (send it a signal once some output came).
//
// Any thread.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace pwctl_test {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `during` is called each time output arrives, with the output so far and
// the child's pid; the run is stopped with SIGKILL after timeoutMs.
Outcome runPwctl(const std::vector<std::string> &args, int timeoutMs = 30000,
                 const std::function<void(const std::string &out, pid_t pid)> &during = {});

// Lines of a text, without their line breaks; a last line without a break
// is kept (and a test can tell it by `whole`).
std::vector<std::string> lines(const std::string &text, bool *lastWhole = nullptr);

}  // namespace pwctl_test
