#pragma once
// Timeline document, transport and render command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"
#include "json/value.hpp"

namespace ipc {

struct TimelineCreate {
    std::string timeline_id{};
    std::optional<std::string> name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineCreate&) const = default;
};

struct TimelineSave {
    std::string timeline_id{};
    json::Value document{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineSave&) const = default;
};

struct TimelineSync {
    std::string timeline_id{};
    json::Value document{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineSync&) const = default;
};

struct TimelineCurveInteractionOverride {
    std::string timeline_id{};
    std::string track_id{};
    std::string clip_id{};
    std::optional<bool> enabled{};
    std::optional<std::uint64_t> hold_ms{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineCurveInteractionOverride&) const = default;
};

struct TimelineLoad {
    std::string timeline_id{};
    std::optional<std::string> path{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineLoad&) const = default;
};

struct TimelineList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineList&) const = default;
};

struct TimelineDelete {
    std::string timeline_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineDelete&) const = default;
};

struct TimelinePlay {
    std::string timeline_id{};
    bool operator==(const TimelinePlay&) const = default;
};

struct TimelinePause {
    std::string timeline_id{};
    bool operator==(const TimelinePause&) const = default;
};

struct TimelineStop {
    std::string timeline_id{};
    bool operator==(const TimelineStop&) const = default;
};

struct TimelineSeek {
    std::string timeline_id{};
    double time{};
    bool operator==(const TimelineSeek&) const = default;
};

struct TimelinePlayNextCue {
    std::string timeline_id{};
    bool operator==(const TimelinePlayNextCue&) const = default;
};

struct TimelinePlayFirstToNextCue {
    std::string timeline_id{};
    bool operator==(const TimelinePlayFirstToNextCue&) const = default;
};

struct TimelineRenderStart {
    std::string timeline_id{};
    std::string codec{};
    std::optional<std::uint8_t> quality{};
    std::optional<bool> audio_enabled{};
    std::optional<double> fps{};
    std::optional<std::string> screen_id{};
    std::optional<std::string> bus{};
    std::optional<std::string> output_name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineRenderStart&) const = default;
};

struct TimelineRenderStatus {
    std::string job_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineRenderStatus&) const = default;
};

struct TimelineRenderCancel {
    std::string job_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const TimelineRenderCancel&) const = default;
};

}  // namespace ipc
