// The test scene through the whole video capture, and the graph's life cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/gst_video_capture.h"
#include "platform/sequence_pattern.h"
#include "platform/test_scene.h"

namespace vantrel::testing {
namespace {

// The scene of this build, made once: its textures take a moment to build.
const TestScene& Scene() {
  // The static is built on the first call and then shared, so the reference stays good for the
  // rest of the process.
  static const TestScene scene(BuildGeometry);
  return scene;
}

// The graph comes back open but not running, which leaves each test free to attach its handlers
// before Run or Start. A failed Open is recorded without ending the helper, because a fatal
// assertion cannot be used in a function that returns a value.
std::unique_ptr<VideoCapture> OpenTestScene(bool live) {
  CaptureSource source = ParseSourceArgument("test");
  source.live = live;
  auto graph = CreateVideoCapture(source, BuildGeometry);
  std::string error;
  EXPECT_EQ(graph->Open(), std::nullopt);
  return graph;
}

TEST(TestSceneCaptureTest, OffersExactlyTheBuildSize) {
  auto graph = OpenTestScene(true);
  const VideoFormatList types = graph->OfferedFormats();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].width, FrameWidth);
  EXPECT_EQ(types[0].height, FrameHeight);
}

// A slow handler paces a replay: every frame arrives, in order, as rendered.
TEST(TestSceneCaptureTest, ReplayDeliversEveryFrameExactlyEvenWhenTheHandlerIsSlow) {
  constexpr std::size_t Frames = 8;
  auto graph = OpenTestScene(false);
  CaptureRecorder recorder(*graph, Frames);
  // 40 ms is longer than the 33.3 ms between frames at 30/1, so a graph that skipped frames to
  // keep pace would leave gaps in the timestamps checked below.
  recorder.SetHandlingDelay(std::chrono::milliseconds(40));
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  ASSERT_TRUE(recorder.WaitForFrames(Frames));
  graph->Stop();
  const auto frames = recorder.Frames();
  const auto timestamps = recorder.Timestamps();
  // The replay may deliver further frames before Stop takes effect, so the count is a lower bound
  // and the loop looks at the first eight only.
  ASSERT_GE(timestamps.size(), Frames);
  std::vector<std::uint8_t> expected(FrameBytes);
  for (std::size_t i = 0; i < Frames; ++i) {
    EXPECT_EQ(timestamps[i], FrameTimeNs(static_cast<std::int64_t>(i), {30, 1})) << "frame " << i;
    // The expected picture is rendered here directly, without passing through the graph, so a
    // dropped, repeated or altered frame shows as a mismatch at its index.
    Scene().RenderPicture(static_cast<std::int64_t>(i), expected.data());
    // Comparing inside EXPECT_TRUE keeps the failure message to the frame number instead of
    // printing pixel bytes.
    EXPECT_TRUE(frames[i] == expected) << "frame " << i;
  }
}

// Start hands the connection to its handler once, from a thread of the graph, without waiting
// on the caller; frames keep flowing after it.
TEST(TestSceneCaptureTest, StartReportsTheConnectionOnceWithoutWaiting) {
  auto graph = OpenTestScene(true);
  CaptureRecorder recorder(*graph);
  std::mutex mutex;
  std::condition_variable reported;
  std::vector<std::string> outcomes;
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
  bool otherThread = false;
  const std::thread::id caller = std::this_thread::get_id();
  // The handler runs on another thread, so what it records is guarded by the mutex. It asks for
  // the connected size before taking the lock, which also checks that the size is already known
  // when the connection is reported.
  graph->Start([&](const MaybeFailure& failure) {
    const auto [width, height] = graph->ConnectedSize();
    std::lock_guard lock(mutex);
    outcomes.push_back(failure ? failure->Text() : std::string());
    sizes.emplace_back(width, height);
    otherThread = std::this_thread::get_id() != caller;
    reported.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    // The predicate covers a report that arrives before this wait begins, since a notification
    // alone would then be missed. The wait gives up after HangGuard instead of blocking the test
    // run.
    ASSERT_TRUE(reported.wait_for(lock, HangGuard, [&] { return !outcomes.empty(); }));
  }
  // Waiting for five frames shows that delivery goes on after the report, and gives a wrongly
  // repeated report time to turn up in the list.
  ASSERT_TRUE(recorder.WaitForFrames(5));
  graph->Stop();
  std::lock_guard lock(mutex);
  // One empty string means exactly one report, and that it carried no failure.
  EXPECT_EQ(outcomes, std::vector<std::string>{""});
  EXPECT_EQ(sizes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{FrameWidth, FrameHeight}}));
  EXPECT_TRUE(otherThread);
}

// The graph dumps of this process whose name starts with `prefix`.
std::size_t PipelineDumps(const std::string& prefix) {
  std::size_t count = 0;
  // Only the directory itself is searched, not its subfolders. It must exist, because this form of
  // the iterator throws when the directory cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(DotDirectory())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".dot")) ++count;
  }
  return count;
}

TEST(TestSceneCaptureTest, LiveRunsAtTheBuildSizeAndDumpsItsGraph) {
  // Counted before the graph exists, so that dumps left by other graphs of this process are not
  // taken for this one's.
  const std::size_t dumpsBefore =
      PipelineDumps("vantrel-capture-" + std::to_string(getpid()) + "-");
  auto graph = OpenTestScene(true);
  CaptureRecorder recorder(*graph);
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  const auto [width, height] = graph->ConnectedSize();
  EXPECT_EQ(width, FrameWidth);
  EXPECT_EQ(height, FrameHeight);
  ASSERT_TRUE(recorder.WaitForFrames(3));
  const auto timestamps = recorder.Timestamps();
  // Live timestamps are only required to rise strictly; they are not held to exact frame times as
  // a replay's are.
  for (std::size_t i = 1; i < timestamps.size(); ++i) EXPECT_GT(timestamps[i], timestamps[i - 1]);

  const std::string prefix = "vantrel-capture-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(PipelineDumps(prefix), dumpsBefore + 1) << prefix;
}

// Replacing the handler does not wait for a delivery in flight (it may itself wait for the
// thread that replaces it), and no frame that starts afterwards reaches the old handler.
TEST(TestSceneCaptureTest, ReplacingTheHandlerDoesNotWaitForADeliveryInFlight) {
  auto graph = OpenTestScene(false);  // replay: the next frame starts when this one returns
  std::mutex mutex;
  std::condition_variable changed;
  int oldCalls = 0;
  bool replaced = false, releasedInTime = false;
  // Holds the first delivery open until the main thread sets `replaced`. The wait releases the
  // mutex meanwhile, so the main thread can get in. If replacing the handler waited for this call,
  // the flag could not be set before HangGuard ran out and `releasedInTime` would end up false.
  graph->SetFrameHandler([&](const std::uint8_t*, std::size_t, std::int64_t) {
    std::unique_lock lock(mutex);
    ++oldCalls;
    changed.notify_all();
    releasedInTime = changed.wait_for(lock, HangGuard, [&] { return replaced; });
  });
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, HangGuard, [&] { return oldCalls > 0; }));
  }
  CaptureRecorder recorder(*graph);  // replaces the handler while the old one waits
  {
    std::lock_guard lock(mutex);
    replaced = true;
  }
  changed.notify_all();
  // In a replay the next frame starts after the old handler returns, so once the recorder has
  // frames, `releasedInTime` has its final value. A second call to the old handler would show as
  // `oldCalls` above 1.
  ASSERT_TRUE(recorder.WaitForFrames(2));
  std::lock_guard lock(mutex);
  EXPECT_TRUE(releasedInTime);
  EXPECT_EQ(oldCalls, 1);
}

TEST(TestSceneCaptureTest, HandlerMayReplaceItself) {
  auto graph = OpenTestScene(true);
  std::atomic<int> firstCalls{0}, secondCalls{0};
  graph->SetFrameHandler([&](const std::uint8_t*, std::size_t, std::int64_t) {
    firstCalls.fetch_add(1);
    // Replaces the handler from inside its own call, so this would hang if replacing waited for
    // the delivery to finish.
    graph->SetFrameHandler(
        [&](const std::uint8_t*, std::size_t, std::int64_t) { secondCalls.fetch_add(1); });
  });
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  EXPECT_TRUE(WaitUntil([&] { return secondCalls.load() >= 2; }));
  graph->Stop();
  EXPECT_EQ(firstCalls.load(), 1);
}

TEST(TestSceneCaptureTest, HandlerExceptionEndsTheCaptureWithOneError) {
  auto graph = OpenTestScene(false);
  // The recorder must come first: its constructor installs a frame handler of its own, which the
  // throwing one then replaces, while the recorder goes on receiving errors and the end.
  CaptureRecorder recorder(*graph);
  graph->SetFrameHandler(
      [](const std::uint8_t*, std::size_t, std::int64_t) { throw std::runtime_error("boom"); });
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  ASSERT_TRUE(recorder.WaitForEnd());
  graph->Stop();
  const auto errors = recorder.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];
  // WaitForEnd also returns when an error ends the capture, so this tells the two endings apart.
  EXPECT_EQ(recorder.EndsOfStream(), 0);
}

TEST(VideoCaptureLifeTest, StopAndRunInAnyOrderAreSafe) {
  auto graph = OpenTestScene(true);
  graph->Stop();  // never run
  std::string error;
  ASSERT_EQ(graph->Run(), std::nullopt);
  error = TextOf(graph->Run());
  EXPECT_FALSE(error.empty());  // already running
  graph->Stop();
  graph->Stop();
  const auto [width, height] = graph->ConnectedSize();
  // Stop clears the connected size, so 0 x 0 again means not connected.
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  {
    // No Stop is called in this scope. As Run fails on a graph that is already running, the Run
    // after the scope relies on the graph having stopped by the time the recorder is gone.
    CaptureRecorder recorder(*graph);
    ASSERT_EQ(graph->Run(), std::nullopt);  // runs again after a stop
    EXPECT_TRUE(recorder.WaitForFrames(2));
  }
  ASSERT_EQ(graph->Run(), std::nullopt);
  graph.reset();  // destroyed while running
}

TEST(VideoCaptureLifeTest, RunBeforeOpenFails) {
  // Created directly, because OpenTestScene would already have opened it.
  const auto graph = CreateVideoCapture(ParseSourceArgument("test"), BuildGeometry);
  std::string error;
  error = TextOf(graph->Run());
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(graph->OfferedFormats().empty());
}

}  // namespace
}  // namespace vantrel::testing
