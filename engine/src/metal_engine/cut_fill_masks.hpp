#pragma once
// Cut-and-fill masks: which layer a fill layer is cut by, and what of the
// mask layer the shader needs to redraw its coverage. The render pass keeps
// one registry per bus and frame, keyed by layer id.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "metal_engine/compositor_layer.hpp"

namespace metal_engine {

// What one drawn layer offers as a mask. The texture is borrowed for the frame.
struct CutFillMaskEntry {
    platform::gpu::TexturePtr texture;
    std::optional<CutFillMaskSource> source;
    CutFillMaskTransform transform;
    // The layer's opacity times the pass's alpha factors; only picks among
    // the members of a family, the coverage never reads it.
    float effective_opacity = 0.0f;
};

using CutFillMaskRegistry = std::unordered_map<std::string, CutFillMaskEntry>;

// "__grd_mask__:F" names the family F (trimmed); anything else names no family.
std::optional<std::string> cut_fill_mask_family_from_ref(std::string_view reference);

// Whether a layer id is what a reference names: a member "F::…" of its family,
// or else exactly the (trimmed) id.
bool layer_matches_cut_fill_mask_ref(std::string_view layer_id, std::string_view reference);

// The entry a reference resolves to in the registry: the exact id, or the most
// opaque member of a family; none for a blank reference or no match.
std::optional<CutFillMaskEntry> resolve_cut_fill_mask_entry(const CutFillMaskRegistry& registry,
                                                            std::string_view reference);

struct CutFillMaskMetadata {
    platform::gpu::TexturePtr texture;  // texture contents only (a pair of planes gives its luma)
    CutFillMaskSource source;
};

// How the shader reproduces a layer's content as a mask.
CutFillMaskMetadata cut_fill_mask_metadata_from_source(const CompositorContent& content);

}  // namespace metal_engine
