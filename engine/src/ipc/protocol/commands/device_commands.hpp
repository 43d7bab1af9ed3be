#pragma once
// Capture, screen, bus, viewport, PixelHue, snapshot, composition,
// AirPlay, NDI, Syphon, display-link and settings command records. Their
// members wait for their own change: until then each reads like a unit command.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct CaptureListDevices {
    bool operator==(const CaptureListDevices&) const = default;
};

struct CaptureStart {
    bool operator==(const CaptureStart&) const = default;
};

struct CaptureStop {
    bool operator==(const CaptureStop&) const = default;
};

struct DesktopCaptureListSources {
    bool operator==(const DesktopCaptureListSources&) const = default;
};

struct DesktopCaptureStart {
    bool operator==(const DesktopCaptureStart&) const = default;
};

struct DesktopCaptureStop {
    bool operator==(const DesktopCaptureStop&) const = default;
};

struct DesktopCaptureListSessions {
    bool operator==(const DesktopCaptureListSessions&) const = default;
};

struct ScreenCreate {
    bool operator==(const ScreenCreate&) const = default;
};

struct ScreenRename {
    std::string screen_id{};
    std::string new_screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreenRename&) const = default;
};

struct ScreenDelete {
    bool operator==(const ScreenDelete&) const = default;
};

struct ScreensList {
    bool operator==(const ScreensList&) const = default;
};

struct BusGet {
    bool operator==(const BusGet&) const = default;
};

struct BusNoteSet {
    bool operator==(const BusNoteSet&) const = default;
};

struct ViewportSet {
    bool operator==(const ViewportSet&) const = default;
};

struct ViewportCapture {
    bool operator==(const ViewportCapture&) const = default;
};

struct PixelhueListPresets {
    bool operator==(const PixelhueListPresets&) const = default;
};

struct PixelhueApplyPreset {
    bool operator==(const PixelhueApplyPreset&) const = default;
};

struct PixelhueTake {
    bool operator==(const PixelhueTake&) const = default;
};

struct PixelhueListScreens {
    bool operator==(const PixelhueListScreens&) const = default;
};

struct PixelhueListInterfaces {
    bool operator==(const PixelhueListInterfaces&) const = default;
};

struct PixelhueListLayers {
    bool operator==(const PixelhueListLayers&) const = default;
};

struct PixelhueUpsertLayer {
    bool operator==(const PixelhueUpsertLayer&) const = default;
};

struct PixelhueSetLayerWindow {
    bool operator==(const PixelhueSetLayerWindow&) const = default;
};

struct PixelhueDeleteLayer {
    bool operator==(const PixelhueDeleteLayer&) const = default;
};

struct SnapshotRequest {
    bool operator==(const SnapshotRequest&) const = default;
};

struct CompositionGet {
    bool operator==(const CompositionGet&) const = default;
};

struct CompositionSet {
    bool operator==(const CompositionSet&) const = default;
};

struct AirPlayStart {
    bool operator==(const AirPlayStart&) const = default;
};

struct AirPlayStop {
    bool operator==(const AirPlayStop&) const = default;
};

struct AirPlayStartShm {
    bool operator==(const AirPlayStartShm&) const = default;
};

struct AirPlayStopShm {
    bool operator==(const AirPlayStopShm&) const = default;
};

struct AirPlayStartStdout {
    bool operator==(const AirPlayStartStdout&) const = default;
};

struct AirPlayStopStdout {
    bool operator==(const AirPlayStopStdout&) const = default;
};

struct AirPlayStartNative {
    bool operator==(const AirPlayStartNative&) const = default;
};

struct AirPlayStopNative {
    bool operator==(const AirPlayStopNative&) const = default;
};

struct AirPlayRename {
    bool operator==(const AirPlayRename&) const = default;
};

struct AirPlayGetResolution {
    bool operator==(const AirPlayGetResolution&) const = default;
};

struct AirPlayList {
    bool operator==(const AirPlayList&) const = default;
};

struct NdiDiscover {
    bool operator==(const NdiDiscover&) const = default;
};

struct NdiAddLayer {
    bool operator==(const NdiAddLayer&) const = default;
};

struct NdiRemoveLayer {
    bool operator==(const NdiRemoveLayer&) const = default;
};

struct NdiListLayers {
    bool operator==(const NdiListLayers&) const = default;
};

struct NdiGetLayerInfo {
    bool operator==(const NdiGetLayerInfo&) const = default;
};

struct NdiPtz {
    bool operator==(const NdiPtz&) const = default;
};

struct SyphonDiscover {
    bool operator==(const SyphonDiscover&) const = default;
};

struct SyphonAddLayer {
    bool operator==(const SyphonAddLayer&) const = default;
};

struct SyphonRemoveLayer {
    bool operator==(const SyphonRemoveLayer&) const = default;
};

struct SyphonListLayers {
    bool operator==(const SyphonListLayers&) const = default;
};

struct SyphonGetLayerInfo {
    bool operator==(const SyphonGetLayerInfo&) const = default;
};

struct OrvaneDisplayDiscover {
    bool operator==(const OrvaneDisplayDiscover&) const = default;
};

struct OrvaneDisplayAddLayer {
    bool operator==(const OrvaneDisplayAddLayer&) const = default;
};

struct OrvaneDisplayGetThumbnail {
    bool operator==(const OrvaneDisplayGetThumbnail&) const = default;
};

struct OrvaneDisplayRemoveLayer {
    bool operator==(const OrvaneDisplayRemoveLayer&) const = default;
};

struct OrvaneDisplayListLayers {
    bool operator==(const OrvaneDisplayListLayers&) const = default;
};

struct OrvaneDisplayGetLayerInfo {
    bool operator==(const OrvaneDisplayGetLayerInfo&) const = default;
};

struct OrvaneDisplayRequestKeyframe {
    bool operator==(const OrvaneDisplayRequestKeyframe&) const = default;
};

struct OrvaneDisplaySetDecodeBitDepth {
    bool operator==(const OrvaneDisplaySetDecodeBitDepth&) const = default;
};

struct OrvaneDisplayKeyboardAction {
    bool operator==(const OrvaneDisplayKeyboardAction&) const = default;
};

struct SettingsGet {
    bool operator==(const SettingsGet&) const = default;
};

struct SettingsSave {
    bool operator==(const SettingsSave&) const = default;
};

}  // namespace ipc
