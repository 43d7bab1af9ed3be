#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "support/process_probe.hpp"

// Capture sessions shared between logical capture ids, with a fake device
// backend in place of V4L2 (no capture hardware on the test machines), and
// the audio controls and texture slots of the live sources.

namespace metal_engine::testing {
namespace {

// What the fake backend saw, in order.
struct BackendLog {
    std::vector<std::string> events;
    std::map<std::string, std::pair<bool, float>> audio;
};

// Shows one colour per device: the device id's first letter sets the red.
class FakeSession final : public CaptureSession {
public:
    FakeSession(CaptureSessionSettings settings, std::shared_ptr<BackendLog> log, bool starts,
                platform::gpu::TexturePtr picture)
        : settings_(std::move(settings)), log_(std::move(log)), starts_(starts), picture_(std::move(picture)) {}
    void start() override {
        running_ = starts_;
        log_->events.push_back("start " + settings_.capture_id + " on " + settings_.device_id);
    }
    void stop() override {
        running_ = false;
        log_->events.push_back("stop " + settings_.capture_id);
    }
    bool is_running() const override { return running_; }
    const std::string& device_id() const override { return settings_.device_id; }
    const std::optional<std::string>& connector() const override { return settings_.connector; }
    std::pair<std::uint32_t, std::uint32_t> frame_size() const override { return {settings_.width, settings_.height}; }
    platform::gpu::TexturePtr current_texture() override { return running_ ? picture_ : nullptr; }

private:
    CaptureSessionSettings settings_;
    std::shared_ptr<BackendLog> log_;
    bool starts_;
    platform::gpu::TexturePtr picture_;
    bool running_ = false;
};

class FakeBackend final : public CaptureBackend {
public:
    explicit FakeBackend(std::shared_ptr<BackendLog> log) : log_(std::move(log)) {}
    common::Result<std::shared_ptr<CaptureSession>> create_session(std::shared_ptr<MetalDevice> device,
                                                                   const CaptureSessionSettings& settings) override {
        if (!device) return common::fail("no device");
        if (settings.device_id == "missing") return common::fail("Failed to open capture device 'missing'");
        log_->events.push_back("open " + settings.device_id);
        auto picture = platform::gpu::Texture::create(device->device(), 2, 2, platform::gpu::PixelFormat::rgba8);
        if (!picture) return common::fail(picture.error());
        const std::uint8_t red = static_cast<std::uint8_t>(settings.device_id.front()) * 2;
        (*picture)->upload(std::vector<std::uint8_t>{red, 40, 60, 255, red, 40, 60, 255, red, 40, 60, 255, red, 40, 60, 255});
        return std::make_shared<FakeSession>(settings, log_, settings.device_id != "busy", std::move(*picture));
    }
    std::vector<CaptureDeviceInfo> list_devices() override {
        return {CaptureDeviceInfo{"D", "Desk camera", {{1280, 720, 30.0}}, {{"hdmi", "HDMI"}, {"sdi", "SDI"}}}};
    }
    void set_audio_control(const std::string& session_id, bool muted, float volume) override {
        log_->audio[session_id] = {muted, volume};
    }
    void clear_audio_control(const std::string& session_id) override {
        log_->events.push_back("clear audio " + session_id);
    }

private:
    std::shared_ptr<BackendLog> log_;
};

class CaptureControl : public EngineTest {
protected:
    static void SetUpTestSuite() {
        // One GL context at a time: the shared renderer goes first.
        engine_.reset();
        log_ = std::make_shared<BackendLog>();
        LiveInputBackends backends;
        backends.capture = std::make_shared<FakeBackend>(log_);
        auto created = MetalEngine::create(kWidth, kHeight, std::chrono::steady_clock::now(), {}, nullptr, backends);
        ASSERT_TRUE(created) << created.error();
        engine_ = std::move(*created);
    }
    static void TearDownTestSuite() { engine_.reset(); }
    void SetUp() override {
        EngineTest::SetUp();
        for (const auto& id : {"cam1", "cam2", "cam3"}) engine().stop_capture(id);
        log_->events.clear();
        log_->audio.clear();
    }
    static std::size_t count_of(const std::string& owner) {
        const auto found = state().capture_refcounts.find(owner);
        return found == state().capture_refcounts.end() ? 0 : found->second;
    }
    static std::shared_ptr<BackendLog> log_;
};
std::shared_ptr<BackendLog> CaptureControl::log_;

TEST_F(CaptureControl, TwoIdsOnOneDeviceShareOneSessionUntilTheLastStops) {
    LogCapture log;
    ASSERT_TRUE(engine().start_capture("cam1", "D", 1280, 720, 30.0, std::nullopt));
    ASSERT_TRUE(engine().start_capture("cam2", "D", 1280, 720, 30.0, std::nullopt));
    EXPECT_EQ(log_->events, (std::vector<std::string>{"open D", "start cam1 on D"})) << "one physical session";
    EXPECT_EQ(engine().capture_owner_id("cam2"), "cam1");
    EXPECT_EQ(count_of("cam1"), 2u);
    EXPECT_TRUE(engine().is_capture_running("cam2"));
    EXPECT_EQ(engine().get_media_dimensions("cam2"), std::pair(1280u, 720u));

    engine().stop_capture("cam2");
    EXPECT_TRUE(engine().is_capture_running("cam1"));
    EXPECT_EQ(count_of("cam1"), 1u);
    engine().stop_capture("cam1");
    EXPECT_FALSE(engine().is_capture_running("cam1"));
    EXPECT_EQ(log_->events, (std::vector<std::string>{"open D", "start cam1 on D", "clear audio cam2", "stop cam1"}));

    const std::string text = log.text();
    const auto reuse = text.find("[Capture] Reusing session 'cam1' for id='cam2' (device='D', connector=None, refs=2)");
    const auto release = text.find("[Capture] Released logical id='cam2' from shared session 'cam1' (remaining refs=1)");
    const auto stop = text.find("[Capture] Stopping physical session 'cam1' (requested by id='cam1')");
    ASSERT_NE(reuse, std::string::npos) << text;
    ASSERT_NE(release, std::string::npos) << text;
    ASSERT_NE(stop, std::string::npos) << text;
    EXPECT_LT(reuse, release);
    EXPECT_LT(release, stop);
}

TEST_F(CaptureControl, ACaptureLayerDrawsItsSharedSessionsPicture) {
    Layer layer;
    layer.id = "L1";
    layer.source = sources::Capture{"cam2"};
    engine().set_layers_dual({layer}, {});
    ASSERT_TRUE(render_at(1.0));
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {0, 0, 0, 0}, 0, "no session yet");
    ASSERT_TRUE(engine().start_capture("cam1", "D", 1280, 720, 30.0, std::nullopt));
    ASSERT_TRUE(engine().start_capture("cam2", "D", 1280, 720, 30.0, std::nullopt));
    ASSERT_TRUE(render_at(1.1));
    // 'D' is 68: red 136.
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {136, 40, 60, 255}, 2,
                 "cam2 through cam1's session");
    engine().stop_capture("cam2");
    ASSERT_TRUE(render_at(1.2));
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {0, 0, 0, 0}, 0,
                 "released from the session");
}

TEST_F(CaptureControl, TheOwnerLeavingFirstKeepsTheSessionForItsSharer) {
    LogCapture log;
    ASSERT_TRUE(engine().start_capture("cam1", "D", 1280, 720, 30.0, std::nullopt));
    ASSERT_TRUE(engine().start_capture("cam2", "D", 1280, 720, 30.0, std::nullopt));
    engine().stop_capture("cam1");
    EXPECT_TRUE(engine().is_capture_running("cam2"));
    EXPECT_EQ(count_of("cam1"), 1u);
    engine().stop_capture("cam2");
    EXPECT_FALSE(engine().is_capture_running("cam2"));
    EXPECT_TRUE(state().capture_sessions.empty());
    EXPECT_NE(log.text().find("[Capture] Stopping physical session 'cam1' (requested by id='cam2')"), std::string::npos)
        << log.text();
}

TEST_F(CaptureControl, StartsThatChangeNothingOrNeedAnotherInput) {
    struct Step {
        std::string id;
        std::optional<std::string> connector;
        std::size_t sessions_after;
        std::size_t cam1_refs_after;
    };
    // cam1 on sdi; cam1 again changes nothing; cam2 without a connector
    // joins it; cam3 on hdmi needs a session of its own.
    const Step steps[] = {
        {"cam1", "sdi", 1, 1}, {"cam1", "sdi", 1, 1}, {"cam2", std::nullopt, 1, 2}, {"cam3", "hdmi", 2, 2}};
    for (const Step& step : steps) {
        ASSERT_TRUE(engine().start_capture(step.id, "D", 1280, 720, 30.0, step.connector)) << step.id;
        EXPECT_EQ(state().capture_sessions.size(), step.sessions_after) << step.id;
        EXPECT_EQ(count_of("cam1"), step.cam1_refs_after) << step.id;
    }
    EXPECT_EQ(engine().capture_owner_id("cam3"), "cam3");
    // cam2 moved to the other input leaves cam1's session and joins cam3's.
    ASSERT_TRUE(engine().start_capture("cam2", "D", 1280, 720, 30.0, "hdmi"));
    EXPECT_EQ(engine().capture_owner_id("cam2"), "cam3");
    EXPECT_EQ(count_of("cam1"), 1u);
    EXPECT_EQ(count_of("cam3"), 2u);
    EXPECT_TRUE(MetalEngine::connector_matches("sdi", std::nullopt));
    EXPECT_FALSE(MetalEngine::connector_matches(std::nullopt, "sdi"));
}

TEST_F(CaptureControl, FailuresLeaveNoSessionAliasOrCount) {
    const auto busy = engine().start_capture("cam1", "busy", 1280, 720, 30.0, std::nullopt);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(),
              "Capture session 'cam1' failed to start (device='busy'). Camera/capture hardware may still be busy or "
              "unavailable.");
    EXPECT_FALSE(engine().is_capture_running("cam1"));
    const auto missing = engine().start_capture("cam2", "missing", 1280, 720, 30.0, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to open capture device 'missing'");
    EXPECT_TRUE(state().capture_sessions.empty());
    EXPECT_TRUE(state().capture_owners.empty());
    EXPECT_TRUE(state().capture_refcounts.empty());
    // A desktop capture counts as running through its texture slot alone,
    // and stopping the id removes that texture.
    engine().update_desktop_capture_texture("cam3", filled({1, 1, 1, 255}));
    EXPECT_TRUE(engine().is_capture_running("cam3"));
    engine().stop_capture("cam3");
    EXPECT_FALSE(engine().is_capture_running("cam3"));
    EXPECT_EQ(engine().list_capture_devices().front().connectors.size(), 2u);
}

TEST_F(CaptureControl, AudioControlsAreClampedStoredAndAppliedToTheSession) {
    ASSERT_TRUE(engine().start_capture("cam1", "D", 1280, 720, 30.0, std::nullopt));
    ASSERT_TRUE(engine().start_capture("cam2", "D", 1280, 720, 30.0, std::nullopt));
    engine().set_capture_volume("cam2", 1.7f);
    EXPECT_EQ(engine().capture_audio_control("cam2"), (AudioControl{1.0f, false}));
    EXPECT_EQ(log_->audio.at("cam1"), (std::pair{false, 1.0f})) << "applied to the shared session";
    engine().set_capture_mute("cam3", true);
    EXPECT_EQ(engine().capture_audio_control("cam3"), (AudioControl{1.0f, true}));
    engine().set_capture_volume("cam1", -0.5f);
    EXPECT_EQ(log_->audio.at("cam1"), (std::pair{false, 0.0f}));

    struct Case {
        const char* what;
        std::optional<AudioControl> expected;
        std::optional<AudioControl> actual;
    };
    engine().set_ndi_volume("ndi1", 1.7f);
    engine().set_ndi_mute("ndi1", true);
    engine().set_ndi_mute("ndi2", true);
    engine().set_airplay_mute("ap1", true);
    engine().set_airplay_volume("ap1", 0.25f);
    engine().set_airplay_volume("ap2", 0.5f);
    const Case cases[] = {
        {"NDI volume then mute", AudioControl{1.0f, true}, engine().ndi_audio_control("ndi1")},
        {"NDI mute alone", AudioControl{1.0f, true}, engine().ndi_audio_control("ndi2")},
        {"AirPlay mute then volume", AudioControl{0.25f, true}, engine().airplay_audio_control("ap1")},
        {"AirPlay volume alone", AudioControl{0.5f, false}, engine().airplay_audio_control("ap2")},
        {"nothing set", std::nullopt, engine().ndi_audio_control("ndi3")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    // The last user's stop removes the controls of the id and of its owner.
    engine().stop_capture("cam2");
    EXPECT_EQ(engine().capture_audio_control("cam2"), std::nullopt);
    engine().stop_capture("cam1");
    EXPECT_EQ(engine().capture_audio_control("cam1"), std::nullopt);
}

struct FakeAirPlay final : NativeAirPlayDecoder {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution() const override { return size; }
    bool resolution_changed() override {
        const bool changed = size != seen && size.has_value();
        seen = size;
        return changed;
    }
    platform::gpu::TexturePtr poll_frame() override { return frame; }
    platform::gpu::TexturePtr frame;
};

TEST_F(CaptureControl, SlotsAndAirPlayDecodersReplaceAndRefuseAsDocumented) {
    auto first = std::make_unique<FakeAirPlay>();
    first->size = std::pair(1920u, 1080u);
    ASSERT_TRUE(engine().add_airplay_native("ap1", std::move(first)));
    const auto again = engine().add_airplay_native("ap1", std::make_unique<FakeAirPlay>());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Native AirPlay decoder ap1 already exists");
    EXPECT_EQ(engine().get_airplay_resolution("ap1"), std::pair(1920u, 1080u)) << "the first decoder stays";
    EXPECT_EQ(engine().get_media_dimensions("ap1"), std::pair(1920u, 1080u));
    EXPECT_TRUE(engine().get_airplay_resolution_changed("ap1"));
    EXPECT_FALSE(engine().get_airplay_resolution_changed("ap1"));
    EXPECT_EQ(engine().get_active_airplay_ids(), std::vector<std::string>{"ap1"});
    // An AirPlay layer draws the decoder's newest frame.
    Layer layer;
    layer.id = "L1";
    layer.source = sources::AirPlay{"ap1"};
    engine().set_layers_dual({layer}, {});
    ASSERT_TRUE(render_at(1.0));
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {0, 0, 0, 0}, 0, "no frame yet");
    auto second = std::make_unique<FakeAirPlay>();
    second->frame = filled({20, 200, 90, 255});
    engine().remove_airplay_native("ap1");
    ASSERT_TRUE(engine().add_airplay_native("ap1", std::move(second)));
    ASSERT_TRUE(render_at(1.1));
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {20, 200, 90, 255}, 2, "AirPlay");
    engine().set_layers_dual({}, {});
    engine().remove_airplay_native("ap1");
    EXPECT_TRUE(engine().get_active_airplay_ids().empty());
    EXPECT_FALSE(engine().get_airplay_resolution_changed("ap1"));

    // Display-link planes replace the single picture of the same layer.
    state().orvane_display_textures["lan"] = filled({1, 1, 1, 255}, 4, 4);
    engine().update_orvane_display_nv12_textures("lan", filled({1, 1, 1, 255}, 8, 6), filled({1, 1, 1, 255}, 4, 3));
    EXPECT_FALSE(state().orvane_display_textures.contains("lan"));
    EXPECT_EQ(engine().get_media_dimensions("lan"), std::pair(8u, 6u));
    engine().remove_orvane_display_texture("lan");
    EXPECT_EQ(engine().get_media_dimensions("lan"), std::nullopt);
    engine().update_ndi_texture("ndi", filled({1, 1, 1, 255}, 3, 3));
    engine().update_ndi_texture("ndi", filled({1, 1, 1, 255}, 5, 5));
    EXPECT_EQ(engine().get_media_dimensions("ndi"), std::pair(5u, 5u));
    engine().remove_ndi_texture("ndi");
    engine().remove_ndi_texture("ndi");
    EXPECT_EQ(engine().get_media_dimensions("ndi"), std::nullopt);
}

TEST(PdfPageMediaIds, NameThePdfAndThePage) {
    struct Case {
        std::string_view id;
        std::optional<std::pair<std::string, std::uint32_t>> expected;
    };
    const Case cases[] = {
        {"pdfpage::deck::3", std::pair(std::string("deck"), 3u)},
        {"pdfpage:: deck ::0", std::pair(std::string("deck"), 1u)},
        {"pdfpage::a::b::12", std::pair(std::string("a::b"), 12u)},
        {"pdfpage::deck::-4", std::pair(std::string("deck"), 1u)},
        {"pdfpage::  ::3", std::nullopt},
        {"pdfpage::deck::x", std::nullopt},
        {"pdfpage::deck", std::nullopt},
        {"deck::3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_page_media_id(c.id), c.expected) << c.id;
}

}  // namespace
}  // namespace metal_engine::testing
