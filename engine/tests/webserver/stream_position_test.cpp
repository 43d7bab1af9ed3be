#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webrtc/encoded_frame.hpp"
#include "webserver/stream_position.hpp"

// Which frames of a stream a viewer may be sent when only the newest frame
// is ever offered: a delta only right after the frame it follows.

namespace {

using Verdict = webserver::StreamPosition::Verdict;

struct Offered {
    std::uint64_t sequence;
    bool keyframe;
    Verdict expected;
};

struct Case {
    std::string name;
    std::vector<Offered> frames;
};

TEST(StreamPosition, SendsDeltasOnlyInOrderAndWaitsForAKeyFrameAfterAGap) {
    const std::vector<Case> cases{
        {"a new viewer waits for its first key frame and asks for it once",
         {{7, false, Verdict::skip_and_ask_for_key},
          {8, false, Verdict::skip},
          {9, true, Verdict::send},
          {10, false, Verdict::send}}},
        {"consecutive frames all go out",
         {{1, true, Verdict::send}, {2, false, Verdict::send}, {3, false, Verdict::send}}},
        {"a gap holds back deltas, asks for a key frame once and resumes at one",
         {{1, true, Verdict::send},
          {2, false, Verdict::send},
          {4, false, Verdict::skip_and_ask_for_key},
          {5, false, Verdict::skip},
          {6, true, Verdict::send},
          {7, false, Verdict::send}}},
        {"a key frame is sent across any gap",
         {{1, true, Verdict::send}, {5, true, Verdict::send}, {6, false, Verdict::send}}},
        {"a delta held back is not made good by the one after it",
         {{1, true, Verdict::send}, {3, false, Verdict::skip_and_ask_for_key}, {4, false, Verdict::skip}}},
        {"a key frame that never arrives is asked for again, not on every frame",
         {{1, true, Verdict::send},
          {3, false, Verdict::skip_and_ask_for_key},
          {4, false, Verdict::skip},
          {6, false, Verdict::skip},
          {7, false, Verdict::skip_and_ask_for_key},
          {8, false, Verdict::skip},
          {12, true, Verdict::send}}},
        {"a renumbered stream that starts again lower resumes at its key frame",
         {{40, true, Verdict::send}, {2, false, Verdict::skip_and_ask_for_key}, {3, true, Verdict::send},
          {4, false, Verdict::send}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        webserver::StreamPosition position;
        for (const Offered& offered : test.frames) {
            webrtc::EncodedFrame frame;
            frame.sequence = offered.sequence;
            frame.keyframe = offered.keyframe;
            EXPECT_EQ(position.take(frame), offered.expected) << "frame " << offered.sequence;
        }
    }
}

TEST(StreamPosition, ARestartedStreamWaitsForItsKeyFrame) {
    webserver::StreamPosition position;
    webrtc::EncodedFrame frame;
    frame.sequence = 1;
    frame.keyframe = true;
    ASSERT_EQ(position.take(frame), Verdict::send);
    position.restart();
    frame.sequence = 2;
    frame.keyframe = false;
    EXPECT_EQ(position.take(frame), Verdict::skip_and_ask_for_key);
    frame.sequence = 3;
    frame.keyframe = true;
    EXPECT_EQ(position.take(frame), Verdict::send);
}

}  // namespace
