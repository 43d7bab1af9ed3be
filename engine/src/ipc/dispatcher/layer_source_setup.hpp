#pragma once
// Internal to the dispatcher: what "layer.add" and "layer.patch" do with a
// source they store. They differ in a few points, told apart by the variant.
#include <string_view>

#include "compositor/layer_source.hpp"
#include "switcher/presentation.hpp"

namespace switcher {
struct Switcher;
}

namespace ipc::dispatcher {

struct Request;

enum class SetupVariant { add, patch };

// "add": a timer takes over the source of a timer layer already on a screen
// when there is one. Both: every timer shares the global instance, and a
// screen source's bus becomes "pgm" or "pvw".
void normalize_source(compositor::LayerSource& source, SetupVariant variant, const switcher::Switcher& switcher);

// A timeline source's document (a timeline, or a grid for "grid:<id>") is
// read from the media library on the engine's blocking worker and queued
// for the frame loop; a document that cannot be read is logged. The command
// does not wait for it.
void start_timeline_source_setup(const Request& request, const compositor::LayerSource& source,
                                 std::string_view screen_id, SetupVariant variant);

// A PixelHue source's preset is applied to the processor for the bus the
// layer is on; the command does not wait for it.
void start_pixelhue_auto_apply(const compositor::LayerSource& source, switcher::BusType bus, SetupVariant variant);

}  // namespace ipc::dispatcher
