// pwsim: a simulated line of devices on a pseudo-terminal. Prints the path
// of the line's serial side and serves until SIGINT or SIGTERM.
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devsim/cable.h"
#include "devsim/calibration_source.h"
#include "devsim/line.h"

namespace {

// Printed to stdout for a lone --help, and to stderr after any argument or --fault error.
const char kUsage[] =
    "usage: pwsim [--profile FILE | --demo] [--pace] [--link PATH] [--fault LINE]...\n"
    "             [--source [PATH]] [--source-fault echo|silence|late|nosocket]\n"
    "       pwsim --cable [--link PATH [--link PATH]] [--fault CABLE-FAULT]...\n"
    "  --profile FILE  devices from a line profile (with its fault and reply lines)\n"
    "  --demo          the demo line (default): transducers at 01 and 02, 9600 baud\n"
    "  --pace          take the wire's time: the request's bytes, then the reply's\n"
    "  --link PATH     also make PATH a symbolic link to the line\n"
    "  --fault LINE    one more fault or reply filter, written as in a profile:\n"
    "                  \"fault silence skip=2\", \"reply 0x07 record=3 fault=silence\",\n"
    "                  \"reply 0x2C byte=5 xor=0x01\"\n"
    "  --source [PATH] also serve as the calibration source of the line's bench\n"
    "                  transducers, on PATH (default\n"
    "                  $XDG_RUNTIME_DIR/phasewarden/build-exchange.sock)\n"
    "  --source-fault  the source changes one echoed value, stays silent,\n"
    "                  answers after 6 s, or makes no socket\n"
    "  --cable         a loopback cable instead of a line: two ends whose bytes are\n"
    "                  relayed while both are set to one speed; its faults damage\n"
    "                  byte K (from 0) of cycle N (20 bytes, from 1) at a speed:\n"
    "                  \"drop baud=9600 cycle=2 byte=5\", \"alter baud=9600 byte=0 xor=0x55\"\n"
    "Prints the line's device path (a cable: its two ends, one a line), then\n"
    "serves until SIGINT or SIGTERM.\n";

// Filled by parseArgs. cableLinks is used only in cable mode and linkPath only in line mode. An
// empty sourcePath leaves CalibrationSource to choose its default path.
struct Options {
    std::string profilePath;
    bool demo = false;
    bool pace = false;
    std::string linkPath;
    std::vector<std::string> faultLines;
    bool source = false;
    std::string sourcePath;
    devsim::SourceFault sourceFault = devsim::SourceFault::None;
    bool cable = false;
    std::vector<std::string> cableLinks;
};

// Walks argv once. An option that needs a value takes the next argument only when one exists;
// otherwise it falls through to the unknown-option error. Order matters: --link goes to cableLinks
// only after --cable has been seen and while fewer than two are held. So "--cable --link a --link
// b --link c" puts c into linkPath, and the cable check below then refuses the whole line.
bool parseArgs(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--cable")
            options.cable = true;
        else if (arg == "--link" && hasValue && options.cable && options.cableLinks.size() < 2)
            options.cableLinks.push_back(argv[++i]);
        else if (arg == "--profile" && hasValue)
            options.profilePath = argv[++i];
        else if (arg == "--link" && hasValue)
            options.linkPath = argv[++i];
        else if (arg == "--fault" && hasValue)
            options.faultLines.push_back(argv[++i]);
        else if (arg == "--source") {
            options.source = true;
            // The path is optional: the next argument becomes the path unless it begins with "--".
            // So "--source --pace" keeps the default path and still sees --pace.
            if (hasValue && std::strncmp(argv[i + 1], "--", 2) != 0) options.sourcePath = argv[++i];
        } else if (arg == "--source-fault" && hasValue) {
            const auto fault = devsim::parseSourceFault(argv[++i]);
            if (!fault) {
                std::fprintf(stderr, "pwsim: unknown source fault %s\n", argv[i]);
                return false;
            }
            options.sourceFault = *fault;
        } else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--pace")
            options.pace = true;
        else {
            // Also reached by a value option given last with no value, such as a trailing
            // "--profile".
            std::fprintf(stderr, "pwsim: unknown or incomplete option %s\n", arg.c_str());
            return false;
        }
    }
    // Checked only after every argument has been read. It also catches a --link that came before
    // --cable, since that one was stored as linkPath.
    if (options.cable && (options.demo || options.pace || !options.profilePath.empty() || !options.linkPath.empty())) {
        std::fputs("pwsim: --cable takes only --link and --fault (give --cable first)\n", stderr);
        return false;
    }
    // --demo only names the default, but giving it together with a profile is refused rather than
    // one silently winning.
    if (options.demo && !options.profilePath.empty()) {
        std::fputs("pwsim: --profile and --demo exclude each other\n", stderr);
        return false;
    }
    return true;
}

// Adds the faults and filters of --fault options; a line that names a
// device (or nothing) is refused.
bool addFaultLines(const std::vector<std::string> &lines, devsim::LineProfile &profile) {
    // Each text is parsed as a one-line profile and accepted only if it yields no device and
    // exactly one fault or reply filter. A device line, or a line with two entries, sets the error
    // even though parsing succeeded.
    for (const std::string &text : lines) {
        std::string error;
        const auto parsed = devsim::parseProfile(text, &error);
        if (parsed && (!parsed->devices.empty() || parsed->faults.size() + parsed->filters.size() != 1))
            error = "expected one fault or reply line";
        if (!parsed || !error.empty()) {
            std::fprintf(stderr, "pwsim: --fault '%s': %s\n", text.c_str(), error.c_str());
            return false;
        }
        // Appended after the profile's own faults and filters, so those come first in the line's
        // lists.
        profile.faults.insert(profile.faults.end(), parsed->faults.begin(), parsed->faults.end());
        profile.filters.insert(profile.filters.end(), parsed->filters.begin(), parsed->filters.end());
    }
    return true;
}

// Only a link (a stale one from an earlier run) is replaced, never a file.
bool makeLink(const std::string &target, const std::string &path) {
    // lstat rather than stat, so a dangling link left by an earlier run is still seen as a link
    // and replaced.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "pwsim: %s exists and is not a link\n", path.c_str());
            return false;
        }
        // If this unlink fails, symlink below fails with EEXIST and reports it.
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "pwsim: cannot link %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link only if it still points at this run's target, so a link that someone re-pointed
// meanwhile is left alone. readlink adds no terminating NUL, hence the explicit length. A target
// of 255 bytes or more is cut short, never matches, and stays.
void removeLink(const std::string &target, const std::string &path) {
    char pointsTo[256];
    const ssize_t n = readlink(path.c_str(), pointsTo, sizeof pointsTo - 1);
    if (n > 0 && std::string(pointsTo, static_cast<size_t>(n)) == target) unlink(path.c_str());
}

// The cable mode: both ends printed, served until a stop signal.
int serveCable(const Options &options, const sigset_t &stopSignals) {
    devsim::Cable cable;
    // In cable mode the --fault texts are cable faults, not profile lines. The first bad one ends
    // the program with 2 before any pseudo-terminal exists.
    for (const std::string &text : options.faultLines) {
        devsim::CableFault fault;
        std::string error;
        if (!devsim::parseCableFault(text, fault, &error)) {
            std::fprintf(stderr, "pwsim: --fault '%s': %s\n", text.c_str(), error.c_str());
            return 2;
        }
        cable.addFault(fault);
    }
    std::string error;
    if (!cable.start(&error)) {
        std::fprintf(stderr, "pwsim: %s\n", error.c_str());
        return 1;
    }
    // The first --link names end A and the second names end B.
    const std::string ends[2] = {cable.pathA(), cable.pathB()};
    for (size_t i = 0; i < options.cableLinks.size(); ++i)
        if (!makeLink(ends[i], options.cableLinks[i])) return 1;
    // Printed only after the links exist, one end per line.
    std::printf("%s\n%s\n", ends[0].c_str(), ends[1].c_str());
    std::fflush(stdout);
    int signal = 0;
    // Returns only on SIGINT or SIGTERM, which main blocked before calling here.
    sigwait(&stopSignals, &signal);
    cable.stop();
    for (size_t i = 0; i < options.cableLinks.size(); ++i) removeLink(ends[i], options.cableLinks[i]);
    return 0;
}

}  // namespace

// Exit codes: 0 after a stop signal, 1 when starting or linking fails, 2 for bad arguments or
// faults.
int main(int argc, char **argv) {
    // --help is honoured only as the sole argument; anywhere else it is an unknown option.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (!parseArgs(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The signals are blocked before serveCable starts the relay thread, so that thread inherits
    // the mask and only sigwait receives them.
    if (options.cable) {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        return serveCable(options, stopSignals);
    }

    // The demo line is the base even without --demo, and it is replaced whole when --profile is
    // given.
    devsim::LineProfile profile = devsim::demoProfile();
    if (!options.profilePath.empty()) {
        std::string error;
        auto loaded = devsim::loadProfile(options.profilePath, &error);
        if (!loaded) {
            std::fprintf(stderr, "pwsim: %s\n", error.c_str());
            return 1;
        }
        profile = std::move(*loaded);
    }
    if (!addFaultLines(options.faultLines, profile)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Blocked before the line's thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devsim::Line line(std::move(profile));
    // Pacing is set before the line's thread starts.
    line.setPacing(options.pace);
    std::string error;
    if (!line.start(&error)) {
        std::fprintf(stderr, "pwsim: %s\n", error.c_str());
        return 1;
    }
    // The link exists before the path is announced, so a script may use
    // either as soon as it has read the line.
    const std::string slavePath = line.slavePath();
    if (!options.linkPath.empty() && !makeLink(slavePath, options.linkPath)) return 1;
    std::unique_ptr<devsim::CalibrationSource> source;
    if (options.source) {
        // The source hands its currents to the line's bench transducers and so needs the line
        // already built.
        source = std::make_unique<devsim::CalibrationSource>(options.sourcePath, line);
        // Set before start, because start checks for NoSocket and then makes no socket.
        source->setFault(options.sourceFault);
        if (!source->start(&error)) {
            std::fprintf(stderr, "pwsim: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The source stops first: its callback reaches into the line's devices.
    if (source) source->stop();
    line.stop();
    if (!options.linkPath.empty()) removeLink(slavePath, options.linkPath);
    return 0;
}
