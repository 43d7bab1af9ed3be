#include "platform/audio/pipeline_port.hpp"

#include "common/text.hpp"

namespace platform::audio {

bool internal_monitor_switch(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*value));
    return !(word == "0" || word == "false" || word == "no");
}

namespace {

class DetachedPipeline final : public AudioPipelinePort {
public:
    explicit DetachedPipeline(bool monitor_active) : monitor_active_(monitor_active) {}
    void publish_audio_samples(float, std::uint32_t, std::uint32_t, std::span<const float>) override {}
    void publish_audio_samples_for_source(float, std::uint32_t, std::uint32_t, std::span<const float>,
                                          std::string_view) override {}
    bool has_screen_route_for_source(std::string_view) const override { return false; }
    bool is_timeline_export_audio_mode() const override { return false; }
    bool has_record_audio_sink() const override { return false; }
    bool pipeline_audio_monitor_active() const override { return monitor_active_; }

private:
    const bool monitor_active_;
};

}  // namespace

std::shared_ptr<AudioPipelinePort> detached_audio_pipeline(bool monitor_active) {
    return std::make_shared<DetachedPipeline>(monitor_active);
}

}  // namespace platform::audio
