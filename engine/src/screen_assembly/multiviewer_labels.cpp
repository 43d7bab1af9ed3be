#include "screen_assembly/multiviewer_labels.hpp"

#include <array>
#include <charconv>
#include <type_traits>

#include "common/text.hpp"
#include "orvane_display/orvane_display_layer_manager.hpp"

namespace screen_assembly {

namespace {

namespace src = compositor::source_kinds;

constexpr std::array kCodecTags{std::string_view("(lx h264)"), std::string_view("(lx h265)"),
                                std::string_view("(hx)")};
constexpr std::array kStreamSuffixes{
    std::string_view(" webrtc"),         std::string_view(" udp-h264"),    std::string_view(" udp-h265"),
    std::string_view(" udp-prores422"),  std::string_view(" tcp-h264"),    std::string_view(" tcp-h265"),
    std::string_view(" h264"),           std::string_view(" h265"),        std::string_view(" hevc"),
    std::string_view(" avc"),            std::string_view(" prores422proxy"), std::string_view(" prores422lt"),
    std::string_view(" prores422hq"),    std::string_view(" prores422"),   std::string_view(" prores"),
    std::string_view(" apcn"),           std::string_view(" apco"),        std::string_view(" apcs"),
    std::string_view(" apch"),           std::string_view(" av1"),         std::string_view(" udp"),
    std::string_view(" tcp")};

std::string_view trim(std::string_view text) { return common::trim_unicode_whitespace(text); }

std::string prefixed(std::string_view prefix, std::string_view text, std::size_t limit) {
    std::string label(prefix);
    label.append(short_multiviewer_label(text, limit));
    return label;
}

std::string ascii_uppercase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// One or more digits, optionally after "+", fitting 32 bits.
std::optional<std::uint32_t> parse_screen_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "Prefix n" for a positive number after the prefix, else `otherwise`.
std::optional<std::string> numbered_name(std::string_view id, std::string_view prefix, std::string_view name,
                                         std::string_view otherwise) {
    if (id.size() < prefix.size() || !common::ascii_equals_ignore_case(id.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    const auto number = parse_screen_number(id.substr(prefix.size()));
    if (number && *number > 0) {
        std::string label(name);
        label.append(" ").append(std::to_string(*number));
        return label;
    }
    return std::string(otherwise);
}

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           common::ascii_equals_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

template <std::size_t N>
bool cut_first_matching(std::string& name, const std::array<std::string_view, N>& endings) {
    for (std::string_view ending : endings) {
        if (!ends_with_ignore_case(name, ending)) continue;
        name.resize(name.size() - ending.size());
        name = std::string(trim(name));
        return true;
    }
    return false;
}

}  // namespace

std::string short_multiviewer_label(std::string_view text, std::size_t limit) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r') && line.size() < text.size()) line.remove_suffix(1);
    std::string label(common::truncate_chars(trim(line), limit));
    if (label.empty()) return "Source";
    if (common::char_count(text) > limit) label.append("...");
    return label;
}

std::string default_screen_display_label(std::string_view screen_id) {
    const std::string_view id = trim(screen_id);
    if (common::ascii_equals_ignore_case(id, "main")) return "LED";
    if (common::ascii_equals_ignore_case(id, "multiviewer")) return "Multiviewer";
    if (auto name = numbered_name(id, "multiviewer_", "Multiviewer", "Multiviewer")) return *name;
    if (auto name = numbered_name(id, "screen", "Screen", id)) return *name;
    return std::string(id);
}

std::string screen_display_label(std::string_view screen_id, const ScreenLabels& screen_labels) {
    const std::string id(trim(screen_id));
    if (const auto found = screen_labels.find(id); found != screen_labels.end()) {
        const std::string_view label = trim(found->second);
        if (!label.empty()) return std::string(label);
    }
    return default_screen_display_label(id);
}

std::string clean_orvane_stream_name(std::string_view name, std::string_view fallback) {
    std::string cleaned(trim(name));
    if (cleaned.empty()) return std::string(fallback);
    for (std::string before; before != cleaned;) {
        before = cleaned;
        cut_first_matching(cleaned, kCodecTags);
        cut_first_matching(cleaned, kStreamSuffixes);
        while (!cleaned.empty() && (cleaned.back() == '|' || cleaned.back() == ':' || cleaned.back() == '-')) {
            cleaned.pop_back();
        }
        cleaned = std::string(trim(cleaned));
    }
    return cleaned.empty() ? std::string(fallback) : cleaned;
}

std::string orvane_stream_codec_suffix(std::string_view codec, std::string_view transport, std::string_view name,
                                       std::string_view stream_id) {
    std::string joined(codec);
    joined.append(" ").append(transport).append(" ").append(name).append(" ").append(stream_id);
    const std::string text = common::ascii_lowercase(joined);
    const auto contains_any = [&text](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&text](std::string_view word) { return text.contains(word); });
    };
    if (contains_any({"prores", "apcn", "apco", "apcs", "apch"})) return "HX";
    if (contains_any({"h265", "hevc"})) return "LX H265";
    if (contains_any({"h264", "avc"})) return "LX H264";
    return {};
}

std::string orvane_stream_label_from_names(std::string_view layer_id, const DisplayLinkLayerNames& names) {
    const std::string_view name = !trim(names.name).empty()        ? std::string_view(names.name)
                                  : !trim(names.stream_id).empty() ? std::string_view(names.stream_id)
                                                                   : layer_id;
    std::string label = clean_orvane_stream_name(name, "Orvane Stream");
    const std::string family = orvane_stream_codec_suffix(names.codec, names.transport, names.name, names.stream_id);
    if (!family.empty()) label.append(" (").append(family).append(")");
    return label;
}

std::optional<std::string> multiviewer_orvane_stream_label(std::string_view /*layer_id*/,
                                                           const DisplayLinkManager& display_link) {
    if (!display_link) return std::nullopt;
    const auto manager = display_link->lock();
    if (!manager) return std::nullopt;
    // The display-link manager does not report per-layer status yet, so no
    // layer is known to it and the tile keeps its "Display" label.
    return std::nullopt;
}

std::string multiviewer_source_label(const compositor::LayerSource& source, const ScreenLabels& screen_labels,
                                     const DisplayLinkManager& display_link) {
    return std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, src::Solid>) return "Solid";
            else if constexpr (std::is_same_v<K, src::Checkerboard>) return "Checkerboard";
            else if constexpr (std::is_same_v<K, src::Gradient>) return "Gradient";
            else if constexpr (std::is_same_v<K, src::Shape>) return prefixed("Shape ", kind.shape, 18);
            else if constexpr (std::is_same_v<K, src::Noise>) return "Noise";
            else if constexpr (std::is_same_v<K, src::Video>) return prefixed("Video ", kind.video_id, 24);
            else if constexpr (std::is_same_v<K, src::Image>) return prefixed("Image ", kind.image_id, 24);
            else if constexpr (std::is_same_v<K, src::Timeline>) return prefixed("Timeline ", kind.timeline_id, 20);
            else if constexpr (std::is_same_v<K, src::Capture>) return prefixed("Capture ", kind.capture_id, 20);
            else if constexpr (std::is_same_v<K, src::AirPlay>) return prefixed("AirPlay ", kind.airplay_id, 20);
            else if constexpr (std::is_same_v<K, src::Ndi>) return prefixed("NDI ", kind.layer_id, 22);
            else if constexpr (std::is_same_v<K, src::Syphon>) return prefixed("Syphon ", kind.layer_id, 20);
            else if constexpr (std::is_same_v<K, src::OrvaneDisplay>) {
                if (auto stream = multiviewer_orvane_stream_label(kind.layer_id, display_link)) {
                    return short_multiviewer_label(*stream, 28);
                }
                return prefixed("Display ", kind.layer_id, 20);
            } else if constexpr (std::is_same_v<K, src::Screen>) {
                std::string label = prefixed("Screen ", screen_display_label(kind.source_screen_id, screen_labels), 16);
                label.append(":").append(short_multiviewer_label(ascii_uppercase(kind.source_bus), 8));
                return label;
            } else if constexpr (std::is_same_v<K, src::TestPattern>) return "TestPattern";
            else if constexpr (std::is_same_v<K, src::Stroboscope>) return "Strobe";
            else if constexpr (std::is_same_v<K, src::Text>) return prefixed("Text ", kind.text, 24);
            else if constexpr (std::is_same_v<K, src::Timer>) return prefixed("Timer ", kind.mode, 12);
            else if constexpr (std::is_same_v<K, src::Touch>) return prefixed("Touch ", kind.tox_id, 20);
            else if constexpr (std::is_same_v<K, src::OvfxGenerator>) return prefixed("OVFX ", kind.plugin_id, 20);
            else if constexpr (std::is_same_v<K, src::Pixelhue>) {
                const std::string_view shown = !trim(kind.preset_name).empty()   ? std::string_view(kind.preset_name)
                                               : !trim(kind.preset_guid).empty() ? std::string_view(kind.preset_guid)
                                                                                 : std::string_view(kind.host);
                return prefixed("Pixelhue ", shown, 20);
            } else {
                static_assert(std::is_same_v<K, src::Shader>);
                return prefixed("Shader ", kind.shader_id, 20);
            }
        },
        source.kind);
}

std::string orvane_layer_id_from_stream(std::string_view stream_id, std::string_view host,
                                        std::uint16_t control_port, std::optional<std::uint32_t> display) {
    std::string base(trim(stream_id));
    if (base.empty()) {
        base = std::string(trim(host));
        base.append("_").append(std::to_string(control_port)).append("_").append(std::to_string(display.value_or(0)));
    }
    std::string id = "ovdisp_";
    for (std::size_t i = 0; i < base.size();) {
        const auto byte = static_cast<unsigned char>(base[i]);
        // One "_" per character, however many bytes its UTF-8 form takes.
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        length = std::min(length, base.size() - i);
        const char c = base[i];
        const bool kept = length == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                          (c >= '0' && c <= '9') || c == '_' || c == '-');
        id.push_back(kept ? c : '_');
        i += length;
    }
    return id;
}

}  // namespace screen_assembly
