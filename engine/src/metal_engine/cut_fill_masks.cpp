#include "metal_engine/cut_fill_masks.hpp"

#include "common/text.hpp"

namespace metal_engine {
namespace {

constexpr std::string_view kFamilyPrefix = "__grd_mask__:";
constexpr std::string_view kMemberSeparator = "::";

std::string_view trimmed(std::string_view text) {
    return common::trim_unicode_whitespace(text);
}

}  // namespace

std::optional<std::string> cut_fill_mask_family_from_ref(std::string_view reference) {
    const std::string_view text = trimmed(reference);
    if (!text.starts_with(kFamilyPrefix)) return std::nullopt;
    const std::string_view family = trimmed(text.substr(kFamilyPrefix.size()));
    if (family.empty()) return std::nullopt;
    return std::string(family);
}

bool layer_matches_cut_fill_mask_ref(std::string_view layer_id, std::string_view reference) {
    const std::string_view id = trimmed(layer_id);
    const std::string_view ref = trimmed(reference);
    if (id.empty() || ref.empty()) return false;
    if (const auto family = cut_fill_mask_family_from_ref(ref)) {
        return id.starts_with(*family) && id.substr(family->size()).starts_with(kMemberSeparator);
    }
    return id == ref;
}

std::optional<CutFillMaskEntry> resolve_cut_fill_mask_entry(const CutFillMaskRegistry& registry,
                                                            std::string_view reference) {
    const std::string_view ref = trimmed(reference);
    if (ref.empty()) return std::nullopt;
    if (!cut_fill_mask_family_from_ref(ref)) {
        const auto it = registry.find(std::string(ref));
        if (it == registry.end()) return std::nullopt;
        return it->second;
    }
    const CutFillMaskEntry* best = nullptr;
    for (const auto& [id, entry] : registry) {
        if (!layer_matches_cut_fill_mask_ref(id, ref)) continue;
        // A NaN opacity compares false both ways, so it neither wins nor loses.
        if (best == nullptr || entry.effective_opacity > best->effective_opacity) best = &entry;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

CutFillMaskMetadata cut_fill_mask_metadata_from_source(const CompositorContent& content) {
    return std::visit(
        [](const auto& c) -> CutFillMaskMetadata {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, content::Texture> || std::is_same_v<T, content::CopiedTexture>) {
                return {c.texture, {}};
            } else if constexpr (std::is_same_v<T, content::VideoNv12> || std::is_same_v<T, content::DisplayLinkNv12>) {
                return {c.luma, {}};
            } else if constexpr (std::is_same_v<T, content::Solid>) {
                return {nullptr, {1.0f, c.color, {}, 0.0f, 0.0f}};
            } else if constexpr (std::is_same_v<T, content::Checkerboard>) {
                return {nullptr, {2.0f, c.color_a, c.color_b, c.cells, 0.0f}};
            } else if constexpr (std::is_same_v<T, content::Gradient>) {
                return {nullptr, {3.0f, c.color_start, c.color_end, c.angle, 0.0f}};
            } else if constexpr (std::is_same_v<T, content::Noise>) {
                return {nullptr, {4.0f, {}, {}, c.seed, 0.0f}};
            } else if constexpr (std::is_same_v<T, content::TestPattern>) {
                return {nullptr, {5.0f, {c.time, c.speed, c.line_width, static_cast<float>(c.direction)}, {}, 0.0f, 0.0f}};
            } else if constexpr (std::is_same_v<T, content::Stroboscope>) {
                return {nullptr, {6.0f, c.color_a, c.color_b, c.time, c.speed}};
            } else {
                static_assert(std::is_same_v<T, content::Shape>);
                // The mask shader draws the shape kind with its stroke; the
                // other shape settings are fixed for masks.
                return {nullptr, {9.0f, c.fill, c.stroke, c.kind, c.params[0]}};
            }
        },
        content);
}

}  // namespace metal_engine
