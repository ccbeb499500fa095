// Capture devices, played by fake cameras that the device monitor lists like real ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/fake_cameras.h"
#include "platform/gst_video_capture.h"

namespace vantrel::testing {
namespace {

// Has to stay above the cameras: objects at namespace scope are initialised in the order of the
// file, and the cameras' strings are built from this one.
const std::string BuildSize =
    "width=" + std::to_string(FrameWidth) + ",height=" + std::to_string(FrameHeight);

// Offers a small size and the build's size twice (at two rates), raw.
const FakeCamera RawCamera{"Raw camera",
                           "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1;"
                           "video/x-raw,format=YUY2," +
                               BuildSize +
                               ",framerate=30/1;"
                               "video/x-raw,format=YUY2," +
                               BuildSize + ",framerate=15/1",
                           "videotestsrc is-live=true pattern=ball"};

// Offers the build's size as MJPEG only.
const FakeCamera JpegCamera{
    "MJPEG camera", "image/jpeg," + BuildSize + ",framerate=30/1",
    "videotestsrc is-live=true ! video/x-raw," + BuildSize + ",framerate=30/1 ! jpegenc"};

// Fails after a few frames, as a camera does when it is unplugged.
const FakeCamera FailingCamera{"Failing camera",
                               "video/x-raw,format=I420," + BuildSize + ",framerate=30/1",
                               "videotestsrc is-live=true ! video/x-raw,format=I420," + BuildSize +
                                   ",framerate=30/1 ! identity error-after=8"};

// The list of fake cameras is shared by the whole process, so each test connects its own and
// TearDown empties it again for whatever test runs next.
class DeviceCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Real devices would shift the numbers by which the tests open the fake ones. Skipping here
    // keeps the test body from running.
    if (HasRealCameras()) GTEST_SKIP() << "this machine has video capture devices of its own";
  }
  void TearDown() override { ConnectFakeCameras({}); }

  // Returns the graph even when opening failed; an empty `error` means success, and callers check
  // it before they use the graph.
  static std::unique_ptr<VideoCapture> OpenDevice(std::int32_t index, std::string& error) {
    CaptureSource source;
    source.kind = CaptureSource::Kind::Device;
    source.deviceIndex = index;
    auto graph = CreateVideoCapture(source, BuildGeometry);
    error = TextOf(graph->Open());
    return graph;
  }

  // The entry of the device's list at the build's size, after `skip` such entries.
  static VideoFormat BuildSizeEntry(VideoCapture& graph, int skip = 0) {
    for (const VideoFormat& type : graph.OfferedFormats()) {
      // `skip` is counted down only when the size matches, so the 160x120 entry uses none of it.
      // With skip 1 the first match compares 1 with 0 and leaves 0, and the second is returned.
      if (type.width == FrameWidth && type.height == FrameHeight && skip-- == 0) return type;
    }
    // Only records the failure, since ASSERT cannot be used in a function that returns a value;
    // the caller goes on with an empty format.
    ADD_FAILURE() << "the device offers no entry of the build's size";
    return {};
  }
};

// Opens both devices by number without assuming which camera gets which: the list sizes are sorted
// before they are compared, and the names in the message are looked for in either order.
TEST_F(DeviceCaptureTest, DeviceNumberPicksTheDeviceAndItsFormats) {
  ConnectFakeCameras({RawCamera, JpegCamera});
  std::vector<std::size_t> listSizes;
  for (std::int32_t index : {0, 1}) {
    std::string error;
    auto graph = OpenDevice(index, error);
    ASSERT_TRUE(error.empty()) << error;
    listSizes.push_back(graph->OfferedFormats().size());
  }
  // Three entries (the build's size twice) for the raw camera, one for the MJPEG camera.
  std::sort(listSizes.begin(), listSizes.end());
  EXPECT_EQ(listSizes, (std::vector<std::size_t>{1, 3}));

  std::string error;
  // One past the last of two devices. The graph is dropped at once, as only the message matters.
  OpenDevice(2, error);
  // The devices that exist are named, in the order --device counts them.
  const std::string start = "No video capture device 2; the devices found are 0 \"";
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(error.rfind(start, 0), 0u) << error;
  EXPECT_NE(error.find("\"Raw camera\""), std::string::npos) << error;
  EXPECT_NE(error.find("\"MJPEG camera\""), std::string::npos) << error;
  EXPECT_NE(error.find(", 1 \""), std::string::npos) << error;
}

struct CameraCase {
  const char* name;
  FakeCamera camera;
  int entry;  // which entry of the build's size to choose
};

// Inherits the skip on real devices and the disconnecting, so both hold for each camera case too.
class DeviceFormatTest : public DeviceCaptureTest,
                         public ::testing::WithParamInterface<CameraCase> {};

TEST_P(DeviceFormatTest, ChosenFormatDeliversFramesOfTheBuildSize) {
  ConnectFakeCameras({GetParam().camera});
  std::string error;
  auto graph = OpenDevice(0, error);
  ASSERT_TRUE(error.empty()) << error;
  // The format is chosen after Open, which makes the list available, and before Run, which
  // connects the graph with it.
  graph->ChooseFormat(BuildSizeEntry(*graph, GetParam().entry));
  // Made before Run so that no early frame or error is missed. Declared after the graph, it is
  // destroyed first and can still stop the graph.
  CaptureRecorder recorder(*graph);
  ASSERT_EQ(graph->Run(), std::nullopt);
  const auto [width, height] = graph->ConnectedSize();
  EXPECT_EQ(width, FrameWidth);
  EXPECT_EQ(height, FrameHeight);
  // A live test source has no end to wait for, so a few frames must do. The checks below would
  // mean nothing before frames have arrived.
  ASSERT_TRUE(recorder.WaitForFrames(3));
  EXPECT_EQ(recorder.WrongLengths(), 0);
  EXPECT_TRUE(recorder.Errors().empty());
}

// The first two cases share a camera and differ only in the entry: 0 takes the build's size at
// 30/1, 1 takes it at 15/1. The names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(Cameras, DeviceFormatTest,
                         ::testing::Values(CameraCase{"Raw", RawCamera, 0},
                                           CameraCase{"RawAtTheSecondRate", RawCamera, 1},
                                           CameraCase{"Mjpeg", JpegCamera, 0}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST_F(DeviceCaptureTest, SmallerFormatIsConnectedAtItsOwnSize) {
  ConnectFakeCameras({RawCamera});
  std::string error;
  auto graph = OpenDevice(0, error);
  ASSERT_TRUE(error.empty()) << error;
  // The raw camera names 160x120 first and the list keeps the device's order, so the front entry
  // is the small one.
  graph->ChooseFormat(graph->OfferedFormats().front());
  CaptureRecorder recorder(*graph);
  ASSERT_EQ(graph->Run(), std::nullopt);
  // The size is settled once Run has succeeded, so no frame is waited for.
  const auto [width, height] = graph->ConnectedSize();
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
}

TEST_F(DeviceCaptureTest, FailingDeviceReportsOneErrorAndStopsCleanly) {
  // identity passes buffers on and raises an error after the eighth, so the graph starts normally
  // and fails while running. No format is chosen, so Run has to manage with its default.
  ConnectFakeCameras({FailingCamera});
  std::string error;
  auto graph = OpenDevice(0, error);
  ASSERT_TRUE(error.empty()) << error;
  CaptureRecorder recorder(*graph);
  ASSERT_EQ(graph->Run(), std::nullopt);
  ASSERT_TRUE(recorder.WaitForEnd());
  // Stopped before the records are read, so that a second error arriving late would have been
  // counted or cut off by then.
  graph->Stop();
  const auto errors = recorder.Errors();
  // Has to be an ASSERT, because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(FailingCamera.name), std::string::npos) << errors[0];
  // A failure must not be reported as the end of the stream as well.
  EXPECT_EQ(recorder.EndsOfStream(), 0);
  // Stopping a graph that is already stopped has to be harmless; the recorder's destructor stops
  // it once more.
  graph->Stop();
}

}  // namespace
}  // namespace vantrel::testing
