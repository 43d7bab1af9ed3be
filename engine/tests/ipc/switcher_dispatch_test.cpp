#include <ostream>

#include "dispatch_fixture.hpp"

// Takes, cuts, swaps, copies and preview clears: one queued request, the
// announced buses and the exact reply of each.

namespace dispatch_test {
namespace {

using Kind = engine::SwitcherRequest::Kind;
using switcher::TransitionType;

struct SwitcherCase {
    const char* name;
    std::string line;
    std::string reply_type;
    std::string message;
    std::optional<engine::SwitcherRequest> queued;
    std::vector<std::pair<std::string, std::string>> events;
};

void PrintTo(const SwitcherCase& test_case, std::ostream* out) { *out << test_case.name; }

engine::SwitcherRequest request(Kind kind, std::string screen, bool swap = false,
                                std::optional<TransitionType> transition = std::nullopt,
                                std::optional<std::uint64_t> duration_ms = std::nullopt) {
    engine::SwitcherRequest queued;
    queued.kind = kind;
    queued.screen_id = std::move(screen);
    queued.swap = swap;
    queued.transition = transition;
    queued.duration_ms = duration_ms;
    return queued;
}

const std::vector<std::pair<std::string, std::string>> kNoEvents{};
const std::vector<std::pair<std::string, std::string>> kPgmPvw{{"main", "pgm"}, {"main", "pvw"}};
const std::vector<std::pair<std::string, std::string>> kPvw{{"main", "pvw"}};

class SwitcherCommands : public DispatchTest, public ::testing::WithParamInterface<SwitcherCase> {};

TEST_P(SwitcherCommands, QueueAnnounceAndAnswer) {
    const SwitcherCase& test_case = GetParam();
    const nlohmann::json reply = run(test_case.line);
    EXPECT_EQ(reply["type"], test_case.reply_type);
    EXPECT_EQ(message_of(reply), test_case.message);
    EXPECT_EQ(reply.value("message_id", 0u), 9u) << "every answer carries the command's message id";
    const std::vector<engine::SwitcherRequest> queued = state->requests.switcher_requests.take_all();
    if (test_case.queued) {
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued.front(), *test_case.queued);
    } else {
        EXPECT_TRUE(queued.empty());
    }
    EXPECT_EQ(bus_changes(), test_case.events);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitcherCommands,
    ::testing::Values(
        SwitcherCase{"take_quarter_second",
                     R"({"cmd":"switcher.take","screen_id":"main","duration":0.25,"transition":"crossfade","message_id":9})",
                     "ok", "TAKE on screen 'main'",
                     request(Kind::take, "main", false, TransitionType::crossfade, 250), kNoEvents},
        SwitcherCase{"take_truncates_milliseconds",
                     R"({"cmd":"switcher.take","screen_id":"main","duration":1.0009,"swap":true,"message_id":9})", "ok",
                     "TAKE on screen 'main'", request(Kind::take, "main", true, std::nullopt, 1000), kNoEvents},
        SwitcherCase{"take_negative_duration_is_zero",
                     R"({"cmd":"switcher.take","screen_id":"main","duration":-2,"message_id":9})", "ok",
                     "TAKE on screen 'main'", request(Kind::take, "main", false, std::nullopt, 0), kNoEvents},
        SwitcherCase{"take_style_key_names_the_transition",
                     R"({"cmd":"switcher.take","screen_id":"main","style":"blur","message_id":9})", "ok",
                     "TAKE on screen 'main'", request(Kind::take, "main", false, TransitionType::blur), kNoEvents},
        SwitcherCase{"take_on_unknown_screen_is_queued",
                     R"({"cmd":"switcher.take","screen_id":"nowhere","message_id":9})", "ok",
                     "TAKE on screen 'nowhere'", request(Kind::take, "nowhere"), kNoEvents},
        SwitcherCase{"take_refused_on_multiviewer",
                     R"({"cmd":"switcher.take","screen_id":"MULTIVIEWER","message_id":9})", "error",
                     "TAKE is disabled for multiviewer screen 'MULTIVIEWER'", std::nullopt, kNoEvents},
        SwitcherCase{"take_refusal_quotes_id_as_sent",
                     R"({"cmd":"switcher.take","screen_id":"  multiviewer_2","message_id":9})", "error",
                     "TAKE is disabled for multiviewer screen '  multiviewer_2'", std::nullopt, kNoEvents},
        SwitcherCase{"multiviewer_prefix_without_underscore_is_ordinary",
                     R"({"cmd":"switcher.take","screen_id":"multiviewerX","message_id":9})", "ok",
                     "TAKE on screen 'multiviewerX'", request(Kind::take, "multiviewerX"), kNoEvents},
        SwitcherCase{"cut_swaps_by_default", R"({"cmd":"switcher.cut","screen_id":"main","message_id":9})", "ok",
                     "CUT on screen 'main'", request(Kind::cut, "main", true), kPgmPvw},
        SwitcherCase{"cut_without_swap_changes_program_only",
                     R"({"cmd":"switcher.cut","screen_id":"main","swap":false,"message_id":9})", "ok",
                     "CUT on screen 'main'", request(Kind::cut, "main", false),
                     std::vector<std::pair<std::string, std::string>>{{"main", "pgm"}}},
        SwitcherCase{"cut_refused_on_multiviewer",
                     R"({"cmd":"switcher.cut","screen_id":"multiviewer","message_id":9})", "error",
                     "CUT is disabled for multiviewer screen 'multiviewer'", std::nullopt, kNoEvents},
        SwitcherCase{"swap", R"({"cmd":"switcher.swap","screen_id":"main","message_id":9})", "ok",
                     "SWAP on screen 'main'", request(Kind::swap, "main"), kPgmPvw},
        SwitcherCase{"swap_refused_on_multiviewer",
                     R"({"cmd":"switcher.swap","screen_id":"multiviewer_1","message_id":9})", "error",
                     "SWAP is disabled for multiviewer screen 'multiviewer_1'", std::nullopt, kNoEvents},
        SwitcherCase{"copy", R"({"cmd":"switcher.copy","screen_id":"main","message_id":9})", "ok",
                     "Copy PGM->PVW on screen 'main'", request(Kind::copy_pgm_to_pvw, "main"), kPvw},
        SwitcherCase{"copy_refused_on_multiviewer",
                     R"({"cmd":"switcher.copy","screen_id":"Multiviewer","message_id":9})", "error",
                     "Copy PGM->PVW is disabled for multiviewer screen 'Multiviewer'", std::nullopt, kNoEvents},
        SwitcherCase{"clear_pvw", R"({"cmd":"switcher.clear_pvw","screen_id":"main","message_id":9})", "ok",
                     "Clear PVW on screen 'main'", request(Kind::clear_pvw, "main"), kPvw},
        SwitcherCase{"clear_pvw_refused_on_multiviewer",
                     R"({"cmd":"switcher.clear_pvw","screen_id":"multiviewer","message_id":9})", "error",
                     "Clear PVW is disabled for multiviewer screen 'multiviewer'", std::nullopt, kNoEvents}),
    [](const ::testing::TestParamInfo<SwitcherCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, SwitcherCommandsLeaveTheSwitcherToTheFrameLoop) {
    ASSERT_EQ(run(R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"solid","color":[0,0,0,1]}})")["type"],
              "layer_added");
    const auto before = state->switching.switcher.read()->screens;
    EXPECT_EQ(run(R"({"cmd":"switcher.cut","screen_id":"main"})")["type"], "ok");
    EXPECT_EQ(state->switching.switcher.read()->screens, before);
}

}  // namespace
}  // namespace dispatch_test
