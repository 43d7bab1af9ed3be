// The owner of dropped clips' decoder threads: it takes a thread without
// waiting for it, joins it once it has marked its end, and at its own end
// waits only a bounded time for the rest.
#include "metal_engine/video/decoder_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "common/logging.hpp"
#include "support/wait_until.hpp"
#include "support/log_lines.hpp"

namespace {

using metal_engine::video::DecoderThreadEnd;
using metal_engine::video::DecoderThreads;

// A decoder thread stand-in that ends only when its gate opens.
struct GatedThread {
    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);

    common::OwnedThread start(DecoderThreadEnd end) const {
        return common::OwnedThread("gated-decoder", [gate = gate, returned = returned, end]() mutable {
            while (!gate->load()) {
                std::this_thread::yield();
            }
            end.mark_ended();
            returned->store(true);
        });
    }
};

TEST(DecoderThreads, AHandedOverThreadIsTakenAtOnceAndJoinedOnceItHasEnded) {
    DecoderThreads threads;
    GatedThread decoder;
    DecoderThreadEnd end = threads.new_end();
    threads.adopt(decoder.start(end), end);
    // Still running, so the owner holds it: the hand-over did not wait.
    EXPECT_EQ(threads.pending_count(), 1u);
    EXPECT_FALSE(end.has_ended());

    decoder.gate->store(true);
    EXPECT_TRUE(support::wait_until([&] { return threads.pending_count() == 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(end.has_ended());
}

TEST(DecoderThreads, ItsEndWaitsBoundedAndNamesTheThreadsLeftRunning) {
    GatedThread ending;
    GatedThread stuck;
    ending.gate->store(true);
    testing::internal::CaptureStdout();
    common::init_logging("info", std::nullopt);
    {
        std::optional<DecoderThreads> threads;
        threads.emplace(std::chrono::milliseconds(50));
        for (const GatedThread* decoder : {&ending, &stuck}) {
            DecoderThreadEnd end = threads->new_end();
            threads->adopt(decoder->start(end), end);
        }
        // Only the stuck one is left when the owner ends, however slow the
        // machine: the bound is what it waits for that one.
        ASSERT_TRUE(support::wait_until([&] { return threads->pending_count() == 1; }, std::chrono::seconds(10)));
        threads.reset();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(support::log_messages(out),
              "[MetalVideoDecoder] 1 decoder thread(s) still running at exit; exiting without them\n")
        << out;
    EXPECT_TRUE(ending.returned->load()) << "the thread that ended was joined";
    EXPECT_FALSE(stuck.returned->load());
    // The thread left behind holds only what it shares; let it finish.
    stuck.gate->store(true);
    EXPECT_TRUE(support::wait_until([&] { return stuck.returned->load(); }, std::chrono::seconds(10)));
}

}  // namespace
