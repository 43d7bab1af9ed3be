#pragma once
// The media library and presets, and what the frame loop publishes about
// each loaded item for the commands and pages that ask.
#include <memory>

#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "engine_state/previews.hpp"
#include "engine_state/requests.hpp"
#include "ipc/protocol/status_records.hpp"

namespace storage {
class StorageManager;
}
namespace presets {
class PresetManager;
}

namespace engine {

struct MediaCaches {
    MediaCaches(std::shared_ptr<storage::StorageManager> storage, std::shared_ptr<presets::PresetManager> presets);

    Locked<Map<CachedVideoInfo>> video_info_cache;
    Locked<Map<ipc::VideoPlaybackMetricsInfo>> video_playback_metrics;
    Locked<Map<CachedCaptureInfo>> capture_info_cache;
    Locked<Map<CachedDesktopCaptureInfo>> desktop_capture_info_cache;
    Locked<Map<CachedAirPlayInfo>> airplay_info_cache;
    Locked<Map<CachedShaderInfo>> shader_info_cache;
    Locked<Map<CachedTouchInfo>> touch_info_cache;
    Locked<Map<CachedPdfInfo>> pdf_info_cache;
    Locked<Map<PdfAutoAdvanceRuntimeState>> pdf_auto_advance;
    Locked<ShaderInputMediaRefs> shader_input_media_refs;
    const std::shared_ptr<storage::StorageManager> storage;
    const std::shared_ptr<presets::PresetManager> presets;
};

}  // namespace engine
