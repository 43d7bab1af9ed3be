#include "switcher/layer.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "switcher/unsigned_decimal.hpp"

namespace switcher {
namespace {

// Kinds that show media with a size of their own; generated pictures fill
// whatever frame they are given.
constexpr std::array<std::string_view, 9> kMediaKinds{"video",  "image", "timeline", "capture", "airplay",
                                                      "ndi",    "syphon", "orvane_display", "screen"};

constexpr std::string_view kPdfPagePrefix = "pdfpage::";
constexpr std::string_view kPdfPageSeparator = "::";

}  // namespace

std::optional<std::string> normalize_bus_note(std::optional<std::string> note) {
    if (!note) return std::nullopt;
    std::string_view trimmed = common::trim_unicode_whitespace(*note);
    if (trimmed.empty()) return std::nullopt;
    return std::string(common::truncate_chars(trimmed, kBusNoteMaxChars));
}

Layer Layer::create(std::string id, std::int32_t z_order, compositor::LayerSource source) {
    Layer layer;
    const std::string_view kind = source.type();
    layer.lock_aspect_ratio = std::ranges::find(kMediaKinds, kind) != kMediaKinds.end();
    // A capture card's sound would otherwise play the moment the layer appears.
    if (kind == "capture") layer.effects.audio.mute = true;
    layer.pdf_instance_id = derive_pdf_instance_id_from_source(source);
    layer.id = std::move(id);
    layer.z_order = z_order;
    layer.source = std::move(source);
    layer.timeline_loop_mode = "manual";
    return layer;
}

void Layer::set_aspect_ratio(std::uint32_t width, std::uint32_t height) {
    if (height == 0) return;
    aspect_ratio = static_cast<float>(width) / static_cast<float>(height);
}

std::string Layer::normalize_video_start_policy(std::string_view policy) {
    std::string folded = common::ascii_lowercase(common::trim_unicode_whitespace(policy));
    if (folded == "manual" || folded == "on_take" || folded == "timecode") return folded;
    return "auto";
}

std::optional<std::string> Layer::normalize_cut_fill_mask_layer_id(std::optional<std::string_view> id) {
    if (!id) return std::nullopt;
    std::string_view trimmed = common::trim_unicode_whitespace(*id);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> Layer::derive_pdf_instance_id_from_source(const compositor::LayerSource& source) {
    const auto* image = source.get_if<compositor::LayerSource::Image>();
    if (!image) return std::nullopt;
    std::string_view rest = image->image_id;
    if (!rest.starts_with(kPdfPagePrefix)) return std::nullopt;
    rest.remove_prefix(kPdfPagePrefix.size());
    // The document part may itself hold "::"; the page number follows the last one.
    const std::size_t separator = rest.rfind(kPdfPageSeparator);
    if (separator == std::string_view::npos) return std::nullopt;
    std::string_view document = common::trim_unicode_whitespace(rest.substr(0, separator));
    if (document.empty()) return std::nullopt;
    if (!detail::parse_unsigned_decimal(rest.substr(separator + kPdfPageSeparator.size()))) return std::nullopt;
    return std::string(document);
}

}  // namespace switcher
