#include <set>

#include "dispatch_fixture.hpp"
#include "engine_state/request_queues.hpp"

// Captures queued while no tick takes them are bounded: past the limit a
// capture is refused with an error and queues nothing, and room made by the
// loop is usable again. Captures of one bus in one millisecond never share
// a file.

namespace dispatch_test {
namespace {

class ViewportCaptures : public DispatchTest {};

TEST_F(ViewportCaptures, PendingCapturesAreBounded) {
    constexpr std::string_view kCapture = R"({"cmd":"viewport.capture","screen_id":"main","bus":"pgm"})";
    std::size_t accepted = 0;
    nlohmann::json refused;
    for (int sent = 0; sent < 200; ++sent) {
        const nlohmann::json reply = run(kCapture);
        if (reply["type"] != "ok") {
            refused = reply;
            break;
        }
        ++accepted;
    }
    ASSERT_EQ(refused["type"], "error") << "the queue never filled";
    EXPECT_EQ(message_of(refused), "Failed to queue viewport capture for main PGM: " + std::to_string(accepted) +
                                       " captures are already waiting");
    EXPECT_GE(accepted, 1u);

    std::set<std::string> paths;
    for (const auto& capture : *state->requests.pending_snapshot_captures.read()) {
        paths.insert(std::get<2>(capture));
    }
    EXPECT_EQ(paths.size(), accepted) << "every queued capture has a file of its own";

    // The loop takes one: the next is queued again, and only one.
    state->requests.pending_snapshot_captures.write()->pop_back();
    EXPECT_EQ(run(kCapture)["type"], "ok");
    EXPECT_EQ(run(kCapture)["type"], "error");
    EXPECT_EQ(state->requests.pending_snapshot_captures.read()->size(), accepted);
}

}  // namespace
}  // namespace dispatch_test
