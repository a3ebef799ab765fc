// The simulator's request parser and its devices on any byte stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "devsim/device.h"
#include "devsim/frame.h"
#include "devsim/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const devsim::LineProfile profile = devsim::demoProfile();
    static std::vector<std::unique_ptr<devsim::Device>> devices = [] {
        std::vector<std::unique_ptr<devsim::Device>> list;
        for (const auto &config : profile.devices) list.push_back(devsim::makeDevice(config));
        return list;
    }();
    devsim::RequestScanner scanner;
    for (const auto &frame : scanner.feed(std::span<const uint8_t>(data, size))) {
        // The line drops frames with a bad checksum; the devices are fuzzed
        // with every frame all the same, to reach their handlers.
        const devsim::Request request = devsim::decodeRequest(frame);
        for (auto &device : devices) {
            if (request.address != device->address() && request.address != 0xFF) continue;
            if (auto reply = device->handle(request)) (void)devsim::encodeReply(*reply).bytes();
        }
    }
    return 0;
}
