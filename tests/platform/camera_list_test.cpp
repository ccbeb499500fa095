// The camera list of --list-devices, over fake cameras that the device monitor lists.
#include "platform/camera_list.h"

#include <gtest/gtest.h>

#include "core/frame_geometry.h"
#include "platform/fake_cameras.h"

namespace vantrel::testing {
namespace {

const std::string Size = std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight);
const std::string SizeCaps =
    "width=" + std::to_string(FrameWidth) + ",height=" + std::to_string(FrameHeight);

// The tests compare the whole list text, so a real camera on the machine would break them. A skip
// in SetUp leaves out the test body, but TearDown still runs.
class CameraListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HasRealCameras()) GTEST_SKIP() << "this machine has video capture devices of its own";
  }
  // Disconnects the fakes so that the next test doesn't find this one's cameras.
  void TearDown() override { ConnectFakeCameras({}); }

  static std::string ListText() {
    std::vector<CameraDescription> cameras;
    std::string error;
    // EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns a string.
    EXPECT_TRUE(DescribeCameras(BuildGeometry, cameras, error)) << error;
    return CameraListText(BuildGeometry, cameras);
  }
};

TEST_F(CameraListTest, WithoutACameraItSaysSo) {
  ConnectFakeCameras({});
  EXPECT_EQ(ListText(), "No video capture device found\n");
}

TEST_F(CameraListTest, EachCameraWithItsIndexNameAndFormatsAtTheBuildSize) {
  ConnectFakeCameras({
      // The build's size twice in YUY2 (two rates), then as MJPEG; another size in I420.
      {"Desk camera",
       "video/x-raw,format=I420,width=160,height=120,framerate=30/1;"
       "video/x-raw,format=YUY2," +
           SizeCaps +
           ",framerate=30/1;"
           "video/x-raw,format=YUY2," +
           SizeCaps +
           ",framerate=15/1;"
           "image/jpeg," +
           SizeCaps + ",framerate=30/1",
       "videotestsrc is-live=true"},
      {"Wide camera", "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1",
       "videotestsrc is-live=true"},
  });
  // YUY2 is offered at two rates but appears once, and I420 is left out because it comes only at
  // 160x120. A camera without the build's size keeps its line and index.
  EXPECT_EQ(ListText(), "0: Desk camera: " + Size + " as YUY2, MJPEG\n" +
                            "1: Wide camera: does not offer " + Size + "\n");
}

}  // namespace
}  // namespace vantrel::testing
