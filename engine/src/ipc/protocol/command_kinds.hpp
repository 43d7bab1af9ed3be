#pragma once
// Internal to the command parse: how each family's .cpp contributes its kinds
// to the one tagged reader. Template-heavy; include only from ipc/ sources.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/protocol/command_types.hpp"
#include "json/read.hpp"

namespace ipc::detail {

struct CommandName {
    std::string_view name;       // "engine.ping"
    std::string_view variant;    // "Ping"
    std::string_view expecting;  // "struct variant IpcCommand::Ping"
};
extern const std::array<CommandName, kCommandCount> kCommandNames;

// Indexed by the command's place in the vocabulary.
using KindTable = std::vector<json::KindDef>;

// Skips members in the object form and takes no element in the array form.
const json::RecordDef& unit_record(std::size_t index);

template <std::size_t I>
void put(KindTable& kinds, const json::RecordDef& record) {
    kinds[I] = json::kind<CommandVariant, I>(kCommandNames[I].name, record);
}

template <std::size_t I>
void put_unit(KindTable& kinds) {
    put<I>(kinds, unit_record(I));
}

// The first id member (by the naming rule of parse_command) longer than
// kMaxIdBytes, described for the error reply; none when every id fits.
std::optional<std::string> find_over_long_id(const json::Node& command);

void add_engine_kinds(KindTable& kinds);
void add_media_kinds(KindTable& kinds);
void add_timeline_kinds(KindTable& kinds);
void add_grid_kinds(KindTable& kinds);
void add_shader_kinds(KindTable& kinds);
void add_text_generator_kinds(KindTable& kinds);
void add_storage_kinds(KindTable& kinds);
void add_preset_kinds(KindTable& kinds);
void add_capture_kinds(KindTable& kinds);
void add_screen_kinds(KindTable& kinds);
void add_pixelhue_kinds(KindTable& kinds);
void add_composition_kinds(KindTable& kinds);
void add_airplay_kinds(KindTable& kinds);
void add_ndi_kinds(KindTable& kinds);
void add_syphon_kinds(KindTable& kinds);
void add_display_link_kinds(KindTable& kinds);
void add_switcher_kinds(KindTable& kinds);

}  // namespace ipc::detail
