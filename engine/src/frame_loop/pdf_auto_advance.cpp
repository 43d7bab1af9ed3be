#include "frame_loop/pdf_auto_advance.hpp"

namespace engine {

PdfPageWork run_pdf_auto_advance(EngineState& /*state*/, std::chrono::steady_clock::time_point /*switch_time*/) {
    return {};
}

}  // namespace engine
