// What a live session's actions become, and how the windows tell of frames the stream lacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "app/windows/session_actions.h"
#include "app/windows/stream_gap_report.h"

namespace vantrel::testing {
namespace {

class RecordingLog : public SessionLog {
 public:
  void FrameArrived(const std::uint8_t*, std::size_t, std::int64_t) override { ++frames; }
  void UserActed(const SessionEvent& event) override { events.push_back(event); }
  int frames = 0;
  std::vector<SessionEvent> events;
};

// Each action follows the frame that came last before it (the first frame when none had), as
// a recording numbers it; the recording gets every call unchanged.
TEST(SessionActionsTest, ActionsAreNumberedByTheFramesBeforeThemAndPassedOn) {
  RecordingLog recording;
  SessionActions actions(&recording);
  SessionEvent measure;
  measure.kind = SessionEvent::Kind::Measure;
  actions.UserActed(measure);
  const std::uint8_t pixel = 0;
  for (int i = 0; i < 3; ++i) actions.FrameArrived(&pixel, 1, i);
  SessionEvent select;
  select.kind = SessionEvent::Kind::Select;
  select.left = 1;
  select.top = 2;
  select.right = 30;
  select.bottom = 40;
  actions.UserActed(select);
  std::vector<std::string> texts;
  for (const SessionEvent& event : actions.Events()) texts.push_back(EventText(event));
  EXPECT_EQ(texts, (std::vector<std::string>{"0:measure", "2:select:1,2,30,40"}));
  EXPECT_EQ(recording.frames, 3);
  ASSERT_EQ(recording.events.size(), 2u);
  EXPECT_EQ(recording.events[1], select);
  SessionActions alone;  // without a recording
  alone.UserActed(select);
  EXPECT_EQ(alone.Events().size(), 1u);
}

// Only the timing matters to the report.
class TimedCapture final : public VideoCapture {
 public:
  explicit TimedCapture(StreamTiming timing) : timing_(timing) {}
  MaybeFailure Open() override { return std::nullopt; }
  VideoFormatList OfferedFormats() override { return {}; }
  void ChooseFormat(const VideoFormat&) override {}
  MaybeFailure Run() override { return std::nullopt; }
  void Start(ConnectedHandler) override {}
  FrameSize ConnectedSize() override { return {}; }
  void SetFrameHandler(FrameHandler) override {}
  void SetOtherSizeFrameHandler(OtherSizeFrameHandler) override {}
  void SetErrorHandler(CaptureErrorHandler) override {}
  void SetEndOfStreamHandler(EndOfStreamHandler) override {}
  StreamTiming Timing() override { return timing_; }
  void Stop() override {}

 private:
  StreamTiming timing_;
};

class KeptErrors final : public ErrorReport {
 public:
  void ReportError(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

// A report on a source of 25 frames a second and unknown length, telling the window.
class StreamGapReportTest : public ::testing::Test {
 protected:
  StreamGapReportTest() { report_.SetErrorReport(&errors_); }

  TimedCapture capture_{{25, 1, -1}};
  KeptErrors errors_;
  StreamGapReport report_{capture_};
};

// The windows tell the first gap once, as a sentence; every frame still goes on.
TEST_F(StreamGapReportTest, TheFirstGapIsToldInTheWindowOnce) {
  for (const std::int64_t time : {0, 40, 80, 200, 240, 400, 440})
    EXPECT_TRUE(report_.FrameArriving(time * 1'000'000));
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_EQ(errors_.messages[0],
            "The source lacks 2 frames (damaged or cut short): the first missing one follows "
            "frame 2, at 0.120000000 s; the frames after it are numbered without the missing "
            "ones");
}

// The first frame the decoder delivered damaged is told once, by its number among the frames
// that came; a damaged mark for a frame that never arrived marks no other one.
TEST_F(StreamGapReportTest, TheFirstDamagedFrameIsToldInTheWindowOnce) {
  report_.FrameDamaged(999'000'000);  // a frame that was dropped before the window
  for (const std::int64_t time : {0, 40, 80, 120, 160, 200, 240}) {
    if (time == 120 || time == 160 || time == 240) report_.FrameDamaged(time * 1'000'000);
    EXPECT_TRUE(report_.FrameArriving(time * 1'000'000));
  }
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_EQ(errors_.messages[0],
            "Frame 3 of the source came damaged (by the decoder's word): the decoder gave it "
            "filled in or wrong, so what is shown and tracked from there on may be wrong");
}

// A gap and damage are two facts: each is told once, when it comes.
TEST_F(StreamGapReportTest, AGapAndDamageAreEachToldOnce) {
  for (const std::int64_t time : {0, 40, 120, 160, 200, 280}) {
    report_.FrameDamaged(time * 1'000'000);
    EXPECT_TRUE(report_.FrameArriving(time * 1'000'000));
  }
  ASSERT_EQ(errors_.messages.size(), 2u);
  EXPECT_EQ(errors_.messages[0].rfind("Frame 0 of the source came damaged", 0), 0u)
      << errors_.messages[0];
  EXPECT_EQ(errors_.messages[1].rfind("The source lacks 1 frame", 0), 0u) << errors_.messages[1];
}

}  // namespace
}  // namespace vantrel::testing
