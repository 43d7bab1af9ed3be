#pragma once
// A bare OpenGL 4.5 core context on Mesa's surfaceless EGL platform, made
// current on the calling thread: what a minimal headless GL program starts
// with, for references that must not borrow the engine's device.
#include <memory>
#include <string>

namespace bench_support {

class BareGlContext {
public:
    // Nothing, with `error` set, when no context can be made.
    static std::unique_ptr<BareGlContext> create(std::string& error);
    ~BareGlContext();
    BareGlContext(const BareGlContext&) = delete;
    BareGlContext& operator=(const BareGlContext&) = delete;

private:
    BareGlContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace bench_support
