#include "metal_engine/video/guarded_call.hpp"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/logging.hpp"

namespace metal_engine::video {

void log_guarded_call_failure(std::string_view label, const std::exception* error) {
    std::string line = "[MetalVideoDecoder] Panic during platform call context='";
    line.append(label).append("'; call skipped");
    if (error != nullptr) {
        line.append(" (").append(error->what()).append(")");
    }
    line.append("\n");
    void* frames[48];
    const int count = backtrace(frames, 48);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int index = 0; symbols && index < count; ++index) {
        line.append("  ").append(symbols.get()[index]).append("\n");
    }
    common::log_error(line);
}

}  // namespace metal_engine::video
