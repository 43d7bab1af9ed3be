#pragma once
// Shader, TouchEngine, effect plug-in, text generator, layer timeline,
// storage and preset command records. Their members wait for their own change:
// until then each reads like a unit command.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct ShaderLoad {
    bool operator==(const ShaderLoad&) const = default;
};

struct ShaderUnload {
    bool operator==(const ShaderUnload&) const = default;
};

struct ShaderUpdateInput {
    bool operator==(const ShaderUpdateInput&) const = default;
};

struct ShaderGetInfo {
    bool operator==(const ShaderGetInfo&) const = default;
};

struct TouchLoad {
    bool operator==(const TouchLoad&) const = default;
};

struct TouchUnload {
    bool operator==(const TouchUnload&) const = default;
};

struct TouchUpdateInput {
    bool operator==(const TouchUpdateInput&) const = default;
};

struct TouchGetInfo {
    bool operator==(const TouchGetInfo&) const = default;
};

struct OvfxScan {
    bool operator==(const OvfxScan&) const = default;
};

struct OvfxList {
    bool operator==(const OvfxList&) const = default;
};

struct OvfxLoad {
    bool operator==(const OvfxLoad&) const = default;
};

struct OvfxUnload {
    bool operator==(const OvfxUnload&) const = default;
};

struct OvfxAction {
    bool operator==(const OvfxAction&) const = default;
};

struct OvfxParams {
    bool operator==(const OvfxParams&) const = default;
};

struct TextGeneratorPlay {
    bool operator==(const TextGeneratorPlay&) const = default;
};

struct TextGeneratorStop {
    bool operator==(const TextGeneratorStop&) const = default;
};

struct TextGeneratorReset {
    bool operator==(const TextGeneratorReset&) const = default;
};

struct LayerTimelinePlay {
    bool operator==(const LayerTimelinePlay&) const = default;
};

struct LayerTimelineStop {
    bool operator==(const LayerTimelineStop&) const = default;
};

struct LayerTimelineReset {
    bool operator==(const LayerTimelineReset&) const = default;
};

struct StorageList {
    bool operator==(const StorageList&) const = default;
};

struct StorageUpload {
    bool operator==(const StorageUpload&) const = default;
};

struct StorageDelete {
    bool operator==(const StorageDelete&) const = default;
};

struct StorageGetPath {
    bool operator==(const StorageGetPath&) const = default;
};

struct PresetSave {
    bool operator==(const PresetSave&) const = default;
};

struct PresetLoad {
    bool operator==(const PresetLoad&) const = default;
};

struct PresetList {
    bool operator==(const PresetList&) const = default;
};

struct PresetDelete {
    bool operator==(const PresetDelete&) const = default;
};

struct PresetRename {
    bool operator==(const PresetRename&) const = default;
};

}  // namespace ipc
