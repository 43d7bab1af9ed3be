#pragma once
// One layer on a bus of a screen: what it shows, how it is placed and
// presented, its effects, playback settings, fade timings, animations and
// curves. Reading and writing never normalise: the normalisers below are
// applied by whoever stores a value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "compositor/layer_source.hpp"
#include "compositor/playback_mode.hpp"
#include "effects/curve_editor.hpp"
#include "effects/layer_effects.hpp"
#include "switcher/presentation.hpp"

namespace switcher {

// A bus note: trimmed of Unicode white space, none when empty, at most 280
// characters. The cut is not trimmed again, so a kept note may end in a blank.
std::optional<std::string> normalize_bus_note(std::optional<std::string> note);

inline constexpr std::size_t kBusNoteMaxChars = 280;

struct Layer {
    // Values a member takes when a document leaves it out (and, mostly, on a new layer).
    static constexpr float default_speed() { return 1.0f; }
    static constexpr bool default_restart_on_take() { return true; }
    static constexpr bool default_lock_aspect_ratio() { return true; }
    static std::string default_video_playback_mode() {
        return std::string(compositor::to_string(compositor::PlaybackMode::Loop));
    }
    static std::string default_video_start_policy() { return "auto"; }
    static std::string default_pdf_playback_mode() {
        return std::string(compositor::to_string(compositor::PlaybackMode::Loop));
    }
    static constexpr float default_pdf_page_fade_duration() { return 0.3f; }
    static constexpr float default_pdf_auto_advance_interval() { return 5.0f; }

    // Members are in their JSON order; the initializers are the reading defaults.
    std::string id;
    std::int32_t z_order = 0;
    float opacity = 1.0f;
    BlendMode blend_mode = BlendMode::normal;
    std::optional<std::string> cut_fill_mask_layer_id;
    compositor::Transform transform;
    compositor::LayerSource source;
    std::optional<std::uint8_t> ndi_ptz_preset;
    effects::LayerEffects effects;
    float aspect_ratio = 0.0f;  // media width / height; 0 until known
    bool lock_aspect_ratio = default_lock_aspect_ratio();
    bool transform_locked = false;
    FitMode fit_mode = FitMode::fit;
    LayerCrop crop;
    FlipMode flip = FlipMode::off;
    float playback_speed = default_speed();
    std::string video_playback_mode = default_video_playback_mode();
    std::string video_start_policy = default_video_start_policy();
    std::optional<ShaderResolution> shader_resolution;
    bool restart_on_take = default_restart_on_take();
    std::optional<float> seek_in;   // seconds
    std::optional<float> seek_out;  // seconds
    bool timeline_enabled = false;
    float timeline_pre_fade = 0.0f;  // seconds, like every fade timing below
    float timeline_fade_in = compositor::default_fade_duration();
    float timeline_hold = 0.0f;
    float timeline_fade_out_wait = 0.0f;
    float timeline_fade_out = compositor::default_fade_duration();
    std::string timeline_loop_mode;  // empty when read; a new layer says "manual"
    bool timeline_trigger_on_take = compositor::default_true();
    float transition_pre_delay = 0.0f;
    float transition_fade_in = compositor::default_fade_duration();
    float transition_hold = 0.0f;
    float transition_fade_out_wait = 0.0f;
    float transition_fade_out = 0.0f;  // unlike the fade-in, no default duration
    std::optional<TransitionType> timeline_transition_override;
    bool pdf_page_fade_enabled = false;
    float pdf_page_fade_duration = default_pdf_page_fade_duration();
    bool pdf_auto_advance_enabled = false;
    float pdf_auto_advance_interval = default_pdf_auto_advance_interval();
    std::string pdf_playback_mode = default_pdf_playback_mode();
    std::optional<std::string> pdf_instance_id;
    std::map<std::string, effects::UserEffectParamAnimation> parameter_animations;
    effects::LayerCurveEditor curve_editor;

    // A layer as a bus adds it: presentation defaults that depend on the source's kind.
    static Layer create(std::string id, std::int32_t z_order, compositor::LayerSource source);

    // Height 0 leaves the ratio as it was: the media size is not known yet.
    void set_aspect_ratio(std::uint32_t width, std::uint32_t height);

    // "manual", "on_take" or "timecode" (any ASCII case, blanks around); all else "auto".
    static std::string normalize_video_start_policy(std::string_view policy);
    // Trimmed; empty means none.
    static std::optional<std::string> normalize_cut_fill_mask_layer_id(std::optional<std::string_view> id);
    // The PDF document an image layer shows a page of ("pdfpage::<doc>::<page>").
    static std::optional<std::string> derive_pdf_instance_id_from_source(const compositor::LayerSource& source);

    bool operator==(const Layer&) const = default;
};

}  // namespace switcher
