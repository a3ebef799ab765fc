/*
 * Simulates a text indicator with lines of up to eight characters, a brightness and a blink flag.
 * The constructor's handlers set the configuration, write one line at a time and run display
 * actions. The accessors read the same fields under the module lock.
 */
#include "devsim/modules/indicator.h"

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr size_t kLineLength = 8;
enum DisplayAction : uint8_t { kBlinkOff = 0, kBlinkOn = 1, kClear = 2 };
}  // namespace

IndicatorModule::IndicatorModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    on(IO5309_7311_GET_CONFIG, [this](const Request &) { return Reply{0, {brightness_, blinking_}}; });
    onWrite(IO5309_7311_SET_CONFIG, [this](const Request &request) -> std::optional<Reply> {
        brightness_ = request.params[0];
        blinking_ = request.params[1];
        return std::nullopt;
    });
    // The text runs to the first zero or to the end of the block.
    on(IO5309_7311_SET_TEXT, [this](const Request &request) -> std::optional<Reply> {
        const uint8_t line = request.params[0];
        if (line < lines_.size()) {
            std::string text;
            // Bytes 1-8 hold the characters; a shorter text ends at its first zero.
            for (size_t i = 1; i <= kLineLength && request.params[i] != 0; ++i)
                text.push_back(static_cast<char>(request.params[i]));
            // An empty text also replaces the line.
            lines_[line] = text;
        }
        return std::nullopt;
    });
    on(IO5309_7311_DISPLAY, [this](const Request &request) -> std::optional<Reply> {
        const bool blinkRequest = request.params[0] == kBlinkOff || request.params[0] == kBlinkOn;
        // With ignoreBlink set, blink commands are dropped, but clearing still works.
        if (blinkRequest && this->identity().ignoreBlink) return std::nullopt;
        switch (request.params[0]) {
            case kBlinkOff:
                blinking_ = 0;
                break;
            case kBlinkOn:
                blinking_ = 1;
                break;
            case kClear:
                // Resets every line to an empty string.
                lines_ = {};
                break;
            default:
                break;
        }
        return std::nullopt;
    });
}

std::string IndicatorModule::line(int n) const {
    const auto guard = lock();
    // at() throws for an index outside lines_.
    return lines_.at(static_cast<size_t>(n));
}

uint8_t IndicatorModule::brightness() const {
    const auto guard = lock();
    return brightness_;
}

bool IndicatorModule::blinking() const {
    const auto guard = lock();
    return blinking_ != 0;
}

}  // namespace devsim
