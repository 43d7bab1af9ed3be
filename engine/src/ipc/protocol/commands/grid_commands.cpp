// Member tables of the grid family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kGridCreate{"struct variant IpcCommand::GridCreate",
    {field<&GridCreate::grid_id>("grid_id"),
     field<&GridCreate::name>("name", defaulted),
     field<&GridCreate::message_id>("message_id", optional)}};

const json::RecordDef kGridSave{"struct variant IpcCommand::GridSave",
    {field<&GridSave::grid_id>("grid_id"),
     field<&GridSave::document>("document"),
     field<&GridSave::message_id>("message_id", optional)}};

const json::RecordDef kGridSync{"struct variant IpcCommand::GridSync",
    {field<&GridSync::grid_id>("grid_id"),
     field<&GridSync::document>("document"),
     field<&GridSync::broadcast>("broadcast", defaulted),
     field<&GridSync::message_id>("message_id", optional)}};

const json::RecordDef kGridLoad{"struct variant IpcCommand::GridLoad",
    {field<&GridLoad::grid_id>("grid_id"),
     field<&GridLoad::path>("path", defaulted),
     field<&GridLoad::apply_autostart>("apply_autostart", defaulted),
     field<&GridLoad::message_id>("message_id", optional)}};

const json::RecordDef kGridList{"struct variant IpcCommand::GridList",
    {field<&GridList::message_id>("message_id", optional)}};

const json::RecordDef kGridDelete{"struct variant IpcCommand::GridDelete",
    {field<&GridDelete::grid_id>("grid_id"),
     field<&GridDelete::message_id>("message_id", optional)}};

const json::RecordDef kGridTrigger{"struct variant IpcCommand::GridTrigger",
    {field<&GridTrigger::grid_id>("grid_id"),
     field<&GridTrigger::layer_id>("layer_id"),
     field<&GridTrigger::slot_id>("slot_id"),
     field<&GridTrigger::message_id>("message_id", optional)}};

const json::RecordDef kGridStopLayer{"struct variant IpcCommand::GridStopLayer",
    {field<&GridStopLayer::grid_id>("grid_id"),
     field<&GridStopLayer::layer_id>("layer_id"),
     field<&GridStopLayer::message_id>("message_id", optional)}};

const json::RecordDef kGridClear{"struct variant IpcCommand::GridClear",
    {field<&GridClear::grid_id>("grid_id"),
     field<&GridClear::message_id>("message_id", optional)}};

const json::RecordDef kGridPlayback{"struct variant IpcCommand::GridPlayback",
    {field<&GridPlayback::grid_id>("grid_id"),
     field<&GridPlayback::message_id>("message_id", optional)}};

const json::RecordDef kGridSlotVideoSample{"struct variant IpcCommand::GridSlotVideoSample",
    {field<&GridSlotVideoSample::grid_id>("grid_id"),
     field<&GridSlotVideoSample::layer_id>("layer_id"),
     field<&GridSlotVideoSample::slot_id>("slot_id"),
     field<&GridSlotVideoSample::message_id>("message_id", optional)}};

const json::RecordDef kGridThumbnailStore{"struct variant IpcCommand::GridThumbnailStore",
    {field<&GridThumbnailStore::grid_id>("grid_id"),
     field<&GridThumbnailStore::layer_id>("layer_id"),
     field<&GridThumbnailStore::slot_id>("slot_id"),
     field<&GridThumbnailStore::data_url>("data_url"),
     field<&GridThumbnailStore::message_id>("message_id", optional)}};
}  // namespace

void add_grid_kinds(KindTable& kinds) {
    put<45>(kinds, kGridCreate);
    put<46>(kinds, kGridSave);
    put<47>(kinds, kGridSync);
    put<48>(kinds, kGridLoad);
    put<49>(kinds, kGridList);
    put<50>(kinds, kGridDelete);
    put<51>(kinds, kGridTrigger);
    put<52>(kinds, kGridStopLayer);
    put<53>(kinds, kGridClear);
    put<54>(kinds, kGridPlayback);
    put<55>(kinds, kGridSlotVideoSample);
    put<56>(kinds, kGridThumbnailStore);
}

}  // namespace ipc::detail
