#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine_state/engine_state.hpp"
#include "frame_loop/switcher_advance.hpp"
#include "loop_fixture.hpp"
#include "platform/image/image.hpp"
#include "switcher/switcher.hpp"

// The stage after the switcher requests: page images loaded once and
// released only when nothing shows them, the stage's events sent, and the
// capture sources that the screens need, on a real state and renderer.

namespace {

namespace fs = std::filesystem;
using compositor::LayerSource;
using engine_testing::make_state;
using engine_testing::shared_renderer;
using switcher::BusType;

LayerSource capture(const std::string& id, bool desktop, std::uint32_t width) {
    LayerSource::Capture source;
    source.capture_id = id;
    if (desktop) {
        source.desktop_capture = true;
    }
    source.width = width;
    return source;
}

struct PlacedSource {
    std::string screen;
    BusType bus;
    LayerSource source;
};

struct CaptureCase {
    const char* name;
    std::vector<PlacedSource> layers;
    std::set<std::string> fading;
    std::set<std::string> running_grids;
    std::set<std::string> ids;
    // Per id: (is desktop, width) of the source kept.
    std::map<std::string, std::pair<bool, std::uint32_t>> kept;
};
void PrintTo(const CaptureCase& test_case, std::ostream* out) { *out << test_case.name; }

class CapturesInUse : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CapturesInUse, AreTheScreensCapturesWithTheRichestDescription) {
    const CaptureCase& test_case = GetParam();
    auto state = make_state();
    {
        auto switcher = state->switching.switcher.write();
        switcher->create_screen("side");
        for (const PlacedSource& layer : test_case.layers) {
            ASSERT_TRUE(switcher->add_layer(layer.screen, layer.bus, layer.source));
        }
    }
    for (const std::string& grid_id : test_case.running_grids) {
        state->playback.active_grid_runtimes.write()->insert(grid_id);
    }

    const auto switcher = state->switching.switcher.read();
    const engine::CaptureSourcesInUse found =
        engine::collect_capture_sources_in_use(*switcher, state->playback, test_case.fading);

    EXPECT_EQ(found.capture_ids_in_use, test_case.ids);
    std::map<std::string, std::pair<bool, std::uint32_t>> kept;
    for (const auto& [id, source] : found.capture_sources) {
        const auto* described = source.get_if<LayerSource::Capture>();
        ASSERT_NE(described, nullptr) << id;
        kept[id] = {described->is_desktop_capture(), described->width.value_or(0)};
    }
    EXPECT_EQ(kept, test_case.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, CapturesInUse,
    ::testing::Values(
        CaptureCase{"device first then desktop: desktop kept",
                    {{"main", BusType::pgm, capture("cam", false, 10)}, {"side", BusType::pvw, capture("cam", true, 20)}},
                    {}, {}, {"cam"}, {{"cam", {true, 20}}}},
        CaptureCase{"desktop first then device: desktop kept",
                    {{"main", BusType::pgm, capture("cam", true, 20)}, {"main", BusType::pvw, capture("cam", false, 10)}},
                    {}, {}, {"cam"}, {{"cam", {true, 20}}}},
        CaptureCase{"two devices: the first in walk order",
                    {{"main", BusType::pvw, capture("cam", false, 30)}, {"side", BusType::pgm, capture("cam", false, 10)}},
                    {}, {}, {"cam"}, {{"cam", {false, 30}}}},
        CaptureCase{"fading copies keep their captures, without a source",
                    {{"main", BusType::pgm, capture("a", false, 1)}}, {"b"}, {}, {"a", "b"}, {{"a", {false, 1}}}},
        CaptureCase{"blank ids, unloaded timelines and grids add nothing",
                    {{"main", BusType::pgm, capture("  ", false, 1)},
                     {"main", BusType::pgm, LayerSource::Timeline{"show"}},
                     {"side", BusType::pgm, LayerSource::Timeline{"grid:g1"}}},
                    {}, {"g2"}, {}, {}}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

class PageImages : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("orvane-page-images-" + std::to_string(::getpid()));
    std::unique_ptr<engine::EngineState> state = make_state();

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string png(const std::string& name) {
        const std::vector<std::uint8_t> pixels(2 * 2 * 4, 200);
        const fs::path path = folder / name;
        EXPECT_TRUE(platform::image::write_png_file(path, {2, 2, pixels}).has_value());
        return path.string();
    }
};

TEST_F(PageImages, LoadOnceReleaseWhatNoLayerShowsAndSendTheEvents) {
    auto& renderer = shared_renderer();
    const auto now = std::chrono::steady_clock::now();
    const std::string page = png("page.png");
    // Loaded earlier: one a layer still shows, one nobody does.
    ASSERT_TRUE(renderer.load_image("pdfpage::deck.pdf::1", page, now));
    ASSERT_TRUE(renderer.load_image("pdfpage::deck.pdf::2", page, now));
    ASSERT_TRUE(state->switching.switcher.write()->add_layer("main", BusType::pvw,
                                                              LayerSource::Image{"pdfpage::deck.pdf::1"}));
    auto events = state->status.event_tx.subscribe();

    engine::PdfPageWork work;
    work.image_loads = {{"pdfpage::deck.pdf::3", page}, {"pdfpage::deck.pdf::3", page}};
    work.image_unload_candidates = {"pdfpage::deck.pdf::1", "pdfpage::deck.pdf::2", "pdfpage::deck.pdf::2"};
    work.events = {ipc::IpcEvent{ipc::BusLayersChangedEvent{"main", "pvw"}}};
    engine::apply_pdf_page_work(*state, renderer, work, now);

    EXPECT_NE(renderer.image_request_generation("pdfpage::deck.pdf::3"), std::nullopt);
    EXPECT_NE(renderer.image_request_generation("pdfpage::deck.pdf::1"), std::nullopt) << "a layer shows it";
    EXPECT_EQ(renderer.image_request_generation("pdfpage::deck.pdf::2"), std::nullopt);
    const auto received = events.try_receive();
    ASSERT_TRUE(received.value.has_value());
    EXPECT_EQ(*received.value, (ipc::IpcEvent{ipc::BusLayersChangedEvent{"main", "pvw"}}));
    for (const char* id : {"pdfpage::deck.pdf::1", "pdfpage::deck.pdf::3"}) {
        renderer.unload_image(id);
    }
}

}  // namespace
