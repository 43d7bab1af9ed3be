// Member tables of the pixelhue family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

// The five commands that address the processor alone share one shape.
template <class Command>
json::RecordDef host_only(std::string_view expecting) {
    return {expecting,
            {field<&Command::host>("host"),
             field<&Command::message_id>("message_id", optional)}};
}

const json::RecordDef kPixelhueListPresets =
    host_only<PixelhueListPresets>("struct variant IpcCommand::PixelhueListPresets");
const json::RecordDef kPixelhueTake = host_only<PixelhueTake>("struct variant IpcCommand::PixelhueTake");
const json::RecordDef kPixelhueListScreens =
    host_only<PixelhueListScreens>("struct variant IpcCommand::PixelhueListScreens");
const json::RecordDef kPixelhueListInterfaces =
    host_only<PixelhueListInterfaces>("struct variant IpcCommand::PixelhueListInterfaces");
const json::RecordDef kPixelhueListLayers =
    host_only<PixelhueListLayers>("struct variant IpcCommand::PixelhueListLayers");

const json::RecordDef kPixelhueApplyPreset{"struct variant IpcCommand::PixelhueApplyPreset",
    {field<&PixelhueApplyPreset::host>("host"),
     field<&PixelhueApplyPreset::preset_guid>("preset_guid"),
     field<&PixelhueApplyPreset::preset_serial>("preset_serial", defaulted),
     field<&PixelhueApplyPreset::target_region>("target_region", defaulted),
     field<&PixelhueApplyPreset::message_id>("message_id", optional)}};

const json::RecordDef kPixelhueUpsertLayer{"struct variant IpcCommand::PixelhueUpsertLayer",
    {field<&PixelhueUpsertLayer::host>("host"),
     field<&PixelhueUpsertLayer::screen_id>("screen_id"),
     field<&PixelhueUpsertLayer::bus>("bus", defaulted),
     field<&PixelhueUpsertLayer::serial>("serial"),
     field<&PixelhueUpsertLayer::source_id>("source_id"),
     field<&PixelhueUpsertLayer::source_type>("source_type"),
     field<&PixelhueUpsertLayer::connector_type>("connector_type"),
     field<&PixelhueUpsertLayer::x>("x"),
     field<&PixelhueUpsertLayer::y>("y"),
     field<&PixelhueUpsertLayer::width>("width"),
     field<&PixelhueUpsertLayer::height>("height"),
     field<&PixelhueUpsertLayer::name>("name", defaulted),
     field<&PixelhueUpsertLayer::message_id>("message_id", optional)}};

const json::RecordDef kPixelhueSetLayerWindow{"struct variant IpcCommand::PixelhueSetLayerWindow",
    {field<&PixelhueSetLayerWindow::host>("host"),
     field<&PixelhueSetLayerWindow::layer_id>("layer_id"),
     field<&PixelhueSetLayerWindow::x>("x"),
     field<&PixelhueSetLayerWindow::y>("y"),
     field<&PixelhueSetLayerWindow::width>("width"),
     field<&PixelhueSetLayerWindow::height>("height"),
     field<&PixelhueSetLayerWindow::message_id>("message_id", optional)}};

const json::RecordDef kPixelhueDeleteLayer{"struct variant IpcCommand::PixelhueDeleteLayer",
    {field<&PixelhueDeleteLayer::host>("host"),
     field<&PixelhueDeleteLayer::layer_id>("layer_id"),
     field<&PixelhueDeleteLayer::message_id>("message_id", optional)}};

}  // namespace

void add_pixelhue_kinds(KindTable& kinds) {
    put<109>(kinds, kPixelhueListPresets);
    put<110>(kinds, kPixelhueApplyPreset);
    put<111>(kinds, kPixelhueTake);
    put<112>(kinds, kPixelhueListScreens);
    put<113>(kinds, kPixelhueListInterfaces);
    put<114>(kinds, kPixelhueListLayers);
    put<115>(kinds, kPixelhueUpsertLayer);
    put<116>(kinds, kPixelhueSetLayerWindow);
    put<117>(kinds, kPixelhueDeleteLayer);
}

}  // namespace ipc::detail
