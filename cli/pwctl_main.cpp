// pwctl: the command-line tool over the device link library. Parses the
// command line, runs one command and exits with its status; SIGINT and
// SIGTERM end a running read or scan after the exchange in flight.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "pwctl_commands.h"
#include "pwctl_options.h"

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop = true; }

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--man") {  // how the build makes pwctl.1
        std::fputs(pwctl::manPage().c_str(), stdout);
        return 0;
    }
    const pwctl::ParseOutcome parsed = pwctl::parseArguments(args);
    if (!parsed.invocation) {
        std::fprintf(stderr, "pwctl: %s\n%s", parsed.error.c_str(), pwctl::usageLine(parsed.command).c_str());
        return 2;
    }
    if (parsed.invocation->help) {
        std::fputs(pwctl::helpText(parsed.invocation->command).c_str(), stdout);
        return 0;
    }
    // No SA_RESTART: a wait of the paced read wakes at once.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return pwctl::runCommand(*parsed.invocation, stdout, stderr, gStop);
}
