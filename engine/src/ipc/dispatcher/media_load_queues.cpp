#include "ipc/dispatcher/media_load_queues.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/timelines_and_grids.hpp"
#include "grid/grid_document.hpp"
#include "grid/document_sources.hpp"
#include "timeline/clip_sources.hpp"
#include "ipc/dispatcher/media_ids.hpp"
#include "timeline/timeline_document.hpp"

namespace ipc::dispatcher {

namespace {

using Source = compositor::LayerSource;
using grid::DocumentSource;
using grid::MediaRef;
using grid::MediaRefKind;

struct DocumentWords {
    const char* prefix;      // "[Timeline]" or "[Grid]"
    const char* video_skip;  // the debug line's text around the video id
    const char* video_skip_end;
};

constexpr DocumentWords kTimelineWords{"[Timeline]", " Skip legacy IPC preload for video '",
                                       "' (runtime-managed instances)"};
constexpr DocumentWords kGridWords{"[Grid]", " Skip eager preload for video '", "' (runtime-managed active slots)"};

// A shader or TouchEngine component is asked for once: a cache entry means
// the frame loop has it (or tried it) already.
template <class Info, class Request>
void enqueue_runtime_file(const engine::MediaCaches& media, const engine::Locked<engine::Map<Info>>& cache,
                          engine::RequestQueue<Request>& queue, const std::string& media_id) {
    if (cache.read()->contains(media_id)) {
        return;
    }
    auto path = media_file_path(media.storage.get(), media_id);
    if (!path) {
        return;
    }
    Request load;
    load.kind = Request::Kind::load;
    if constexpr (std::is_same_v<Request, engine::ShaderRequest>) {
        load.shader_id = media_id;
    } else {
        load.component_id = media_id;
    }
    load.path = std::move(*path);
    queue.push(std::move(load));
}

template <class Document>
void enqueue_document_media_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                                  const Document& document, const DocumentWords& words) {
    const storage::StorageManager* storage = media.storage.get();
    MediaIdSet input_videos;
    MediaIdSet input_images;
    if constexpr (std::is_same_v<Document, timeline::TimelineDocument>) {
        collect_timeline_shader_input_media_refs(storage, document, input_videos, input_images);
    } else {
        collect_grid_shader_input_media_refs(storage, document, input_videos, input_images);
    }
    enqueue_shader_input_media_loads(storage, requests, input_videos, input_images);

    for (const MediaRef& ref : referenced_media(document)) {
        switch (ref.kind) {
        case MediaRefKind::video: {
            std::string line = words.prefix;
            line += words.video_skip;
            line += ref.media_id;
            line += words.video_skip_end;
            common::log_debug(line);
            break;
        }
        case MediaRefKind::image:
            if (auto path = media_file_path(storage, ref.media_id)) {
                engine::ImageRequest load;
                load.kind = engine::ImageRequest::Kind::load;
                load.image_id = ref.media_id;
                load.path = std::move(*path);
                requests.image_requests.push(std::move(load));
            }
            break;
        case MediaRefKind::shader:
            enqueue_runtime_file(media, media.shader_info_cache, requests.shader_requests, ref.media_id);
            break;
        case MediaRefKind::touch:
            enqueue_runtime_file(media, media.touch_info_cache, requests.touch_requests, ref.media_id);
            break;
        }
    }
}

}  // namespace

void enqueue_shader_input_media_loads(const storage::StorageManager* storage, engine::RequestQueues& requests,
                                      const MediaIdSet& video_ids, const MediaIdSet& image_ids) {
    std::vector<engine::VideoRequest> videos;
    std::vector<engine::ImageRequest> images;
    for (const std::string& id : video_ids) {
        auto kind = classify_media_id(storage, id);
        if (!kind || kind->is_still_image) {
            continue;
        }
        engine::VideoRequest load;
        load.kind = engine::VideoRequest::Kind::load;
        load.video_id = id;
        load.path = std::move(kind->file_path);
        videos.push_back(std::move(load));
        engine::VideoRequest play;
        play.kind = engine::VideoRequest::Kind::play;
        play.video_id = id;
        videos.push_back(std::move(play));
    }
    for (const std::string& id : image_ids) {
        auto kind = classify_media_id(storage, id);
        if (!kind || !kind->is_still_image) {
            continue;
        }
        engine::ImageRequest load;
        load.kind = engine::ImageRequest::Kind::load;
        load.image_id = id;
        load.path = std::move(kind->file_path);
        images.push_back(std::move(load));
    }
    if (!videos.empty()) {
        requests.video_requests.push_all(std::move(videos));
    }
    if (!images.empty()) {
        requests.image_requests.push_all(std::move(images));
    }
}

void enqueue_timeline_media_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                                  const timeline::TimelineDocument& document) {
    enqueue_document_media_loads(media, requests, document, kTimelineWords);
}

void enqueue_grid_media_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                              const grid::GridDocument& document) {
    enqueue_document_media_loads(media, requests, document, kGridWords);
}

void enqueue_grid_timeline_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                                 const engine::TimelinesAndGrids& playback, const grid::GridDocument& document) {
    std::set<std::string> seen;
    for (const DocumentSource& slot : document_sources(document)) {
        const auto* played = slot.source.get_if<Source::Timeline>();
        if (played == nullptr || grid::is_grid_ref(played->timeline_id)) {
            continue;
        }
        auto timeline_id = timeline::normalize_timeline_id(played->timeline_id);
        if (!timeline_id || !seen.insert(*timeline_id).second) {
            continue;
        }
        if (playback.timelines.read()->timeline_document(*timeline_id) != nullptr) {
            continue;
        }
        auto loaded = media.storage ? timeline::load_timeline_document(*media.storage, *timeline_id)
                                    : common::Result<timeline::TimelineDocument>(
                                          common::fail("Failed to load timeline: the media library is not available"));
        if (!loaded) {
            std::string line = "[Grid] Failed to autoload timeline '";
            line += *timeline_id;
            line += "' referenced by slot '";
            line += slot.owner_id;
            line += ':';
            line += slot.item_id;
            line += "': ";
            line += loaded.error();
            common::log_warn(line);
            continue;
        }
        enqueue_timeline_media_loads(media, requests, *loaded);
        timeline::TimelineRequest load;
        load.kind = timeline::TimelineRequest::Kind::load;
        load.timeline_id = *timeline_id;
        load.document = std::move(*loaded);
        requests.timeline_requests.push(std::move(load));
    }
}

}  // namespace ipc::dispatcher
