#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dispatch_fixture.hpp"
#include "engine_state/request_queues.hpp"
#include "ipc/dispatcher/layer_media_refs.hpp"
#include "ipc/dispatcher/media_ids.hpp"
#include "switcher/switcher.hpp"

// Which library media the layers of every screen use, shown themselves or
// fed into shader inputs, on a real engine state whose layers arrive through
// the command handler, and what "layer.remove" lets go of because of it.

namespace dispatch_test {
namespace {

using ipc::dispatcher::LayerMediaReferenceSnapshot;
using ipc::dispatcher::MediaClass;
using ipc::dispatcher::MediaIdSet;

class MediaRefs : public DispatchTest {
protected:
    void add_file(const std::string& relative) {
        const std::filesystem::path path = media / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    // "layer.add" on `screen`, answered "layer_added".
    void add_layer(const std::string& screen, const std::string& bus, const std::string& source) {
        if (screen != "main" && state->switching.switcher.read()->get_screen(screen) == nullptr) {
            state->switching.switcher.write()->create_screen(screen);
        }
        const nlohmann::json reply =
            run(R"({"cmd":"layer.add","screen_id":")" + screen + R"(","bus":")" + bus + R"(","source":)" + source + "}");
        ASSERT_EQ(reply["type"], "layer_added") << reply.dump();
    }

    LayerMediaReferenceSnapshot snapshot() {
        return ipc::dispatcher::collect_layer_media_reference_snapshot(state->media.storage.get(), state->playback,
                                                                        state->switching.switcher);
    }

    std::vector<std::string> video_unloads() {
        std::vector<std::string> ids;
        for (const engine::VideoRequest& request : state->requests.video_requests.take_all()) {
            if (request.kind == engine::VideoRequest::Kind::unload) {
                ids.push_back(request.video_id);
            }
        }
        return ids;
    }
};

TEST_F(MediaRefs, MediaIdsNormaliseAndClassifyByTheLibraryFile) {
    add_file("clips/Show Open.MOV");
    add_file("stills/logo.png");
    add_file("docs/deck.pdf");
    add_file("sound/tone.wav");
    std::filesystem::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "secret.png") << "x";

    struct IdCase {
        const char* text;
        std::optional<std::string> normalized;
        std::optional<std::pair<bool, std::string>> kind;  // (still image, path relative to the library)
    };
    const std::vector<IdCase> cases = {
        {"  clips/Show Open.MOV \t", "clips/Show Open.MOV", std::pair{false, "clips/Show Open.MOV"}},
        {"stills/logo.png", "stills/logo.png", std::pair{true, "stills/logo.png"}},
        {"pdfpage::docs/deck.pdf::3", "pdfpage::docs/deck.pdf::3", std::pair{true, "docs/deck.pdf"}},
        {"pdfpage::docs/gone.pdf::3", "pdfpage::docs/gone.pdf::3", std::nullopt},
        {"sound/tone.wav", "sound/tone.wav", std::nullopt},
        {"stills/missing.png", "stills/missing.png", std::nullopt},
        {"../outside/secret.png", "../outside/secret.png", std::nullopt},
        {"__layer_input__", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
    };
    const std::filesystem::path root = std::filesystem::canonical(media);
    for (const IdCase& test_case : cases) {
        SCOPED_TRACE(test_case.text);
        const auto normalized = ipc::dispatcher::normalize_media_id(test_case.text);
        EXPECT_EQ(normalized, test_case.normalized);
        if (!normalized) {
            continue;
        }
        const auto kind = ipc::dispatcher::classify_media_id(state->media.storage.get(), *normalized);
        if (!test_case.kind) {
            EXPECT_EQ(kind, std::nullopt);
            continue;
        }
        EXPECT_EQ(kind, (MediaClass{test_case.kind->first, (root / test_case.kind->second).string()}));
    }
}

// One layer per case, on a screen of its own; the snapshot's four sets.
struct SnapshotCase {
    const char* name;
    std::string source;
    MediaIdSet layer_videos;
    MediaIdSet layer_images;
    MediaIdSet input_videos;
    MediaIdSet input_images;
};
void PrintTo(const SnapshotCase& test_case, std::ostream* out) { *out << test_case.name; }

class SnapshotOfOneLayer : public MediaRefs, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotOfOneLayer, HoldsWhatTheLayerShowsAndFeedsItsInputs) {
    add_file("stills/logo.png");
    add_file("clips/a.mp4");
    add_file("sound/tone.wav");
    add_layer("side", "pvw", GetParam().source);

    const LayerMediaReferenceSnapshot found = snapshot();

    EXPECT_EQ(found.layer_video_ids, GetParam().layer_videos);
    EXPECT_EQ(found.layer_image_ids, GetParam().layer_images);
    EXPECT_EQ(found.shader_input_video_ids, GetParam().input_videos);
    EXPECT_EQ(found.shader_input_image_ids, GetParam().input_images);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SnapshotOfOneLayer,
    ::testing::Values(
        SnapshotCase{"shader input naming a library png",
                     R"({"type":"shader","shader_id":"s.fs","inputs":{"tex":" stills/logo.png "}})",
                     {}, {}, {}, {"stills/logo.png"}},
        SnapshotCase{"inputs that name no media",
                     R"({"type":"shader","shader_id":"s.fs","inputs":{"a":"stills/missing.png","b":3,"c":true,)"
                     R"("d":{"path":"stills/logo.png"},"e":"sound/tone.wav","f":"__layer_input__"}})",
                     {}, {}, {}, {}},
        SnapshotCase{"generator and TouchEngine inputs",
                     R"({"type":"touch","tox_id":"t.tox","inputs":{"clip":"clips/a.mp4"}})",
                     {}, {}, {"clips/a.mp4"}, {}},
        SnapshotCase{"video and image sources, trimmed, files not looked up",
                     R"({"type":"video","video_id":" clips/none.mp4 "})", {"clips/none.mp4"}, {}, {}, {}},
        SnapshotCase{"image source", R"({"type":"image","image_id":"stills/logo.png"})", {}, {"stills/logo.png"}, {},
                     {}},
        SnapshotCase{"grid that is not loaded: nothing from the source",
                     R"({"type":"timeline","timeline_id":"grid:g1"})", {}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST_F(MediaRefs, UserEffectInputsCountOnlyWhenTheEffectIsEnabled) {
    add_file("stills/logo.png");
    add_file("stills/mask.png");
    add_file("clips/a.mp4");
    add_layer("main", "pgm", R"({"type":"video","video_id":"clips/a.mp4"})");
    add_layer("main", "pvw", R"({"type":"solid","color":[1,0,0,1]})");
    const std::string patch =
        R"({"cmd":"layer.patch","screen_id":"main","bus":"pvw","layer_id":"L1","patch":{"effects":{"user_effects":[)"
        R"({"id":"on","shader_id":"fx.fs","enabled":true,"inputs":{"tex":"stills/logo.png","clip":"clips/a.mp4"}},)"
        R"({"id":"off","shader_id":"fx.fs","enabled":false,"inputs":{"tex":"stills/mask.png"}}]}}})";
    ASSERT_EQ(run(patch)["type"], "ok");

    const LayerMediaReferenceSnapshot found = snapshot();

    EXPECT_EQ(found.shader_input_image_ids, (MediaIdSet{"stills/logo.png"}));
    // Shown by one layer and fed into another's effect: in both sets.
    EXPECT_EQ(found.layer_video_ids, (MediaIdSet{"clips/a.mp4"}));
    EXPECT_EQ(found.shader_input_video_ids, (MediaIdSet{"clips/a.mp4"}));
    EXPECT_TRUE(ipc::dispatcher::is_media_id_referenced(found, "stills/logo.png"));
    EXPECT_FALSE(ipc::dispatcher::is_media_id_referenced(found, "stills/mask.png"));
    for (const char* id : {"clips/a.mp4", "stills/logo.png", ""}) {
        EXPECT_FALSE(ipc::dispatcher::is_media_id_referenced(LayerMediaReferenceSnapshot{}, id)) << id;
    }
}

// Gathering runs under the switcher's lock and must not read the library:
// what a shader input names is looked up only once the lock is free, so a
// file that appears between the two steps counts.
TEST_F(MediaRefs, GatheringUnderTheSwitcherLockReadsNoFile) {
    add_layer("main", "pgm", R"({"type":"shader","shader_id":"s.fs","inputs":{"tex":"stills/late.png"}})");
    ipc::dispatcher::LayerMediaCandidates candidates;
    {
        const auto switcher = state->switching.switcher.read();
        candidates = ipc::dispatcher::collect_layer_media_candidates(state->playback, *switcher);
    }
    EXPECT_EQ(candidates.input_ids, (MediaIdSet{"stills/late.png"}));
    add_file("stills/late.png");

    const LayerMediaReferenceSnapshot found =
        ipc::dispatcher::classify_layer_media_candidates(state->media.storage.get(), std::move(candidates));

    EXPECT_EQ(found.shader_input_image_ids, (MediaIdSet{"stills/late.png"}));
}

// A removed layer's clip is unloaded only when nothing else still uses it.
struct RemovalCase {
    const char* name;
    std::vector<std::string> others;  // sources left on the screen "side"
    std::vector<std::string> unloads;
};
void PrintTo(const RemovalCase& test_case, std::ostream* out) { *out << test_case.name; }

class RemovedClip : public MediaRefs, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovedClip, IsUnloadedOnlyWhenNothingElseUsesIt) {
    add_file("clips/a.mp4");
    add_layer("main", "pgm", R"({"type":"video","video_id":"clips/a.mp4"})");
    for (const std::string& other : GetParam().others) {
        add_layer("side", "pgm", other);
    }
    state->requests.video_requests.take_all();

    ASSERT_EQ(run(R"({"cmd":"layer.remove","screen_id":"main","bus":"pgm","layer_id":"L1"})")["type"], "ok");

    EXPECT_EQ(video_unloads(), GetParam().unloads);
}

INSTANTIATE_TEST_SUITE_P(
    Users, RemovedClip,
    ::testing::Values(
        RemovalCase{"nothing else", {}, {"clips/a.mp4"}},
        RemovalCase{"another layer shows it", {R"({"type":"video","video_id":" clips/a.mp4"})"}, {}},
        RemovalCase{"a shader input names it",
                    {R"({"type":"shader","shader_id":"s.fs","inputs":{"clip":"clips/a.mp4"}})"}, {}},
        RemovalCase{"a shader input names another file",
                    {R"({"type":"shader","shader_id":"s.fs","inputs":{"clip":"clips/b.mp4"}})"}, {"clips/a.mp4"}}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace dispatch_test
