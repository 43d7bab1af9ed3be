#pragma once
// What the engine needs of the live inputs that other modules provide:
// capture devices (cameras, capture cards), the AirPlay receivers' frame
// decoders and PDF pages. Each is a small interface here; the modules that
// drive the devices implement it, and tests put in fakes. Until a module is
// there, the engine runs with a stand-in that reports it unavailable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

struct DecodedImageData;
class MetalDevice;

// ---- capture devices ----

struct CaptureConnectorInfo {
    std::string id;
    std::string name;
};

struct CaptureFormatInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double frame_rate = 0.0;
};

struct CaptureDeviceInfo {
    std::string id;
    std::string name;
    std::vector<CaptureFormatInfo> formats;
    std::vector<CaptureConnectorInfo> connectors;
};

struct CaptureSessionSettings {
    std::string device_id;
    std::string capture_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double frame_rate = 0.0;
    std::optional<std::string> connector;
};

// One open capture device. Several logical capture ids may share it.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    virtual void start() = 0;
    // Also clears the session's audio state with its backend.
    virtual void stop() = 0;
    virtual bool is_running() const = 0;
    virtual const std::string& device_id() const = 0;
    virtual const std::optional<std::string>& connector() const = 0;
    virtual std::pair<std::uint32_t, std::uint32_t> frame_size() const = 0;
    // The newest picture, uploaded on the render thread; none before the first.
    virtual platform::gpu::TexturePtr current_texture() = 0;
};

// Opens sessions and keeps the per-session audio controls the capture
// audio path reads.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual common::Result<std::shared_ptr<CaptureSession>> create_session(
        std::shared_ptr<MetalDevice> device, const CaptureSessionSettings& settings) = 0;
    virtual std::vector<CaptureDeviceInfo> list_devices() = 0;
    // `volume` is already clamped to 0..1.
    virtual void set_audio_control(const std::string& session_id, bool muted, float volume) = 0;
    virtual void clear_audio_control(const std::string& session_id) = 0;
};

// ---- AirPlay ----

// Turns one AirPlay receiver's decoded frames into textures.
class NativeAirPlayDecoder {
public:
    virtual ~NativeAirPlayDecoder() = default;
    // Size of the newest frame; none before the first.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution() const = 0;
    // True when the size differs from the one seen at the previous call
    // (or one appeared); remembers the current size.
    virtual bool resolution_changed() = 0;
    virtual platform::gpu::TexturePtr poll_frame() = 0;
};

// ---- PDF pages ----

struct PdfInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Called from the still-image decode workers, so implementations are
// safe to call from several threads at once.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual common::Result<PdfInfo> get_pdf_info(const std::string& file_path) const = 0;
    // BGRA pixels of the page (zero-based index).
    virtual common::Result<DecodedImageData> render_pdf_page(const std::string& file_path,
                                                             std::uint32_t page_index) const = 0;
};

// "pdfpage::<pdf id>::<page>": the PDF id (trimmed, not empty) and the page,
// pages below 1 read as 1. Any other id gives none.
std::optional<std::pair<std::string, std::uint32_t>> parse_page_media_id(std::string_view media_id);

// The modules behind these interfaces; stand-ins report "not available".
struct LiveInputBackends {
    std::shared_ptr<CaptureBackend> capture;
    std::shared_ptr<const PdfPages> pdf;
};
std::shared_ptr<CaptureBackend> unavailable_capture_backend();
std::shared_ptr<const PdfPages> unavailable_pdf_pages();

}  // namespace metal_engine
