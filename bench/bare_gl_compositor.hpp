#pragma once
// The smallest OpenGL program that does a compositor's work: full-screen
// quads blended into an 8-bit BGRA target, sources uploaded from memory every
// frame and the result read back through a two-slot pixel-pack ring. The
// benchmark runs it on the engine's own GL context, beside the engine's
// compositor, as the bar the compositor is measured against.
#include <cstdint>
#include <memory>
#include <vector>

namespace bench_support {

enum class SourceKind { solid, rgba, nv12 };
// Normal, add and screen map onto fixed-function blending exactly; overlay
// needs the destination in the shader, so it draws into the other texture of
// a pair and reads the one below (the quads cover the whole frame).
enum class BlendKind { normal, add, screen, overlay };

const char* name(SourceKind kind);
const char* name(BlendKind kind);

// One frame's inputs: a picture per layer (BGRA, or NV12's luma then
// interleaved chroma), uploaded each frame as a playing clip would be.
struct SourcePictures {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::vector<std::uint8_t>> bgra;     // per layer, rgba kind
    std::vector<std::vector<std::uint8_t>> luma;     // per layer, nv12 kind
    std::vector<std::vector<std::uint8_t>> chroma;   // per layer, nv12 kind
};

class BareGlCompositor {
public:
    // Needs a current GL 4.5 context; compiles its one program here.
    BareGlCompositor(std::uint32_t width, std::uint32_t height, SourceKind source, BlendKind blend, int layers);
    ~BareGlCompositor();
    BareGlCompositor(const BareGlCompositor&) = delete;
    BareGlCompositor& operator=(const BareGlCompositor&) = delete;

    // Uploads, draws every layer and starts the readback; the older slot's
    // pixels are copied out first.
    void frame(const SourcePictures& pictures);
    // Waits for the readbacks still running and copies them out.
    void drain();
    // Leaves the GL state as the engine's device expects it.
    static void restore_engine_state();

private:
    struct Slot {
        unsigned buffer = 0;
        void* fence = nullptr;
    };
    void finish(Slot& slot);

    std::uint32_t width_;
    std::uint32_t height_;
    SourceKind source_;
    BlendKind blend_;
    int layers_;
    unsigned program_ = 0;
    unsigned vertex_array_ = 0;
    unsigned framebuffer_ = 0;
    unsigned sampler_ = 0;
    unsigned targets_[2]{};
    int current_ = 0;
    std::vector<unsigned> planes_;  // per layer: one texture (rgba) or two (nv12)
    Slot slots_[2];
    int next_slot_ = 0;
    std::vector<std::uint8_t> readback_;
};

}  // namespace bench_support
