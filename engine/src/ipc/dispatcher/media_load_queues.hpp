#pragma once
// Internal to the dispatcher: the media a timeline or grid document needs,
// queued for the frame loop when the document is loaded or put on a layer,
// so that it is on its way before the document plays. Videos that clips and
// slots show are left to the playback sync, which opens its own instances
// for the clips and slots that are active.
#include "ipc/dispatcher/layer_media_refs.hpp"

namespace engine {
struct MediaCaches;
struct RequestQueues;
struct TimelinesAndGrids;
}  // namespace engine

namespace ipc::dispatcher {

// The ids that name a library file of their set's kind: a video is loaded
// and played, a still image loaded. Each queue gets its list in one append.
void enqueue_shader_input_media_loads(const storage::StorageManager* storage, engine::RequestQueues& requests,
                                      const MediaIdSet& video_ids, const MediaIdSet& image_ids);

// Input media first, then the document's images, shaders and TouchEngine
// components in document order; shaders and components already in the
// caches are not asked for again.
void enqueue_timeline_media_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                                  const timeline::TimelineDocument& document);
void enqueue_grid_media_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                              const grid::GridDocument& document);

// The timelines the grid's slots play that are not loaded yet: each is read
// from the library once, its media queued, then the document itself.
void enqueue_grid_timeline_loads(const engine::MediaCaches& media, engine::RequestQueues& requests,
                                 const engine::TimelinesAndGrids& playback, const grid::GridDocument& document);

}  // namespace ipc::dispatcher
