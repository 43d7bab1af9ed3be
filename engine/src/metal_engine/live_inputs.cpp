#include "metal_engine/live_inputs.hpp"

#include <charconv>

#include "common/text.hpp"
#include "metal_engine/image_decode_workers.hpp"

namespace metal_engine {

namespace {

class UnavailableCaptureBackend final : public CaptureBackend {
public:
    common::Result<std::shared_ptr<CaptureSession>> create_session(std::shared_ptr<MetalDevice> /*device*/,
                                                                   const CaptureSessionSettings& settings) override {
        return common::fail("Failed to open capture device '" + settings.device_id +
                            "': capture devices are not available in this build");
    }
    std::vector<CaptureDeviceInfo> list_devices() override { return {}; }
    void set_audio_control(const std::string& /*session_id*/, bool /*muted*/, float /*volume*/) override {}
    void clear_audio_control(const std::string& /*session_id*/) override {}
};

class UnavailablePdfPages final : public PdfPages {
public:
    common::Result<PdfInfo> get_pdf_info(const std::string& file_path) const override {
        return common::fail("Failed to read PDF '" + file_path + "': PDF documents are not available in this build");
    }
    common::Result<DecodedImageData> render_pdf_page(const std::string& file_path,
                                                     std::uint32_t /*page_index*/) const override {
        return common::fail("Failed to render PDF page of '" + file_path +
                            "': PDF documents are not available in this build");
    }
};

}  // namespace

std::optional<std::pair<std::string, std::uint32_t>> parse_page_media_id(std::string_view media_id) {
    constexpr std::string_view kPrefix = "pdfpage::";
    if (!media_id.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = media_id.substr(kPrefix.size());
    const auto split = rest.rfind("::");
    if (split == std::string_view::npos) return std::nullopt;
    const std::string pdf_id(common::trim_unicode_whitespace(rest.substr(0, split)));
    if (pdf_id.empty()) return std::nullopt;
    const std::string_view page_text = rest.substr(split + 2);
    std::int64_t page = 0;
    const auto [end, error] = std::from_chars(page_text.data(), page_text.data() + page_text.size(), page);
    if (page_text.empty() || error != std::errc{} || end != page_text.data() + page_text.size()) return std::nullopt;
    const std::int64_t clamped = std::clamp<std::int64_t>(page, 1, UINT32_MAX);
    return std::pair{pdf_id, static_cast<std::uint32_t>(clamped)};
}

std::shared_ptr<CaptureBackend> unavailable_capture_backend() {
    return std::make_shared<UnavailableCaptureBackend>();
}

std::shared_ptr<const PdfPages> unavailable_pdf_pages() {
    return std::make_shared<const UnavailablePdfPages>();
}

}  // namespace metal_engine
