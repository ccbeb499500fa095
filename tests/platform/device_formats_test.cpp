/*
 * Checks how a device's caps become the list of formats offered to the user, and what opening
 * reports when there is no device. The caps cases need no camera: each gives caps as text, has
 * them parsed and converted for the build's geometry, and compares the entries in order with the
 * expected sizes. Each entry's source format is then parsed back as caps, to show that it asks for
 * that one size in the expected encoding. GStreamer has to be initialised before any caps are
 * parsed, which the fixture does once for its suite and the separate device test does for itself.
 */
#include "platform/device_formats.h"

#include <gtest/gtest.h>

#include "core/frame_geometry.h"
#include "platform/gst_video_capture.h"

namespace vantrel::testing {
namespace {

class DeviceFormatsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(EnsureGstreamer(error)) << error;
  }

  // The parsed caps are released on return, so the entries are examined through their own text
  // afterwards. Text that does not parse fails the test here, with the text shown.
  static VideoFormatList FromCaps(const std::string& text) {
    const GstCapsPtr caps(gst_caps_from_string(text.c_str()));
    EXPECT_TRUE(caps) << text;
    return FormatsFromCaps(caps.get(), BuildGeometry);
  }
};

// An expected entry; `jpeg` tells whether its source format must ask for JPEG rather than raw
// video.
struct Size {
  std::int32_t width, height;
  bool jpeg;
};

struct CapsCase {
  const char* name;
  std::string caps;
  std::vector<Size> sizes;
};

class DeviceCapsTest : public DeviceFormatsTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(DeviceCapsTest, OffersRawAndMjpegSizesInDeviceOrderAsRgb24) {
  const CapsCase& c = GetParam();
  const VideoFormatList types = FromCaps(c.caps);
  // Has to be an ASSERT, since the loop indexes both lists. For cases that expect no entries this
  // is the whole test.
  ASSERT_EQ(types.size(), c.sizes.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    const VideoFormat& type = types[i];
    EXPECT_EQ(type.width, c.sizes[i].width) << "entry " << i;
    EXPECT_EQ(type.height, c.sizes[i].height) << "entry " << i;
    // The selector asks the device for exactly this size, in its own encoding.
    const GstCapsPtr selector(gst_caps_from_string(type.sourceFormat.c_str()));
    ASSERT_TRUE(selector) << type.sourceFormat;
    EXPECT_EQ(IsJpegFormat(selector.get()), c.sizes[i].jpeg) << type.sourceFormat;
    // Belongs to `selector` and is not freed separately.
    const GstStructure* s = gst_caps_get_structure(selector.get(), 0);
    gint width = 0, height = 0;
    // gst_structure_get_int fails on a range or a list, so success also shows that the selector
    // holds one fixed size.
    EXPECT_TRUE(gst_structure_get_int(s, "width", &width) &&
                gst_structure_get_int(s, "height", &height));
    EXPECT_EQ(width, c.sizes[i].width);
    EXPECT_EQ(height, c.sizes[i].height);
  }
}

// Has to be defined before the cases below, whose caps are built from it when the suite is
// evaluated.
const std::string BuildSize =
    "width=" + std::to_string(FrameWidth) + ",height=" + std::to_string(FrameHeight);

// In the first case 640x480 appears twice because the device lists it in two structures, while the
// two rates within the one NV12 structure make a single entry: four in all. A size range gives the
// build's size if it holds it and otherwise nothing, so [16,4096] yields one entry and [16,100]
// none. Both width and height have to hold it: a width range ending at FrameWidth - 1 is dropped
// although its height range fits.
INSTANTIATE_TEST_SUITE_P(
    Caps, DeviceCapsTest,
    ::testing::Values(
        CapsCase{"RawAndMjpegInOrderWithRepeatedSizes",
                 "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                 "image/jpeg,width=1280,height=720,framerate=30/1;"
                 "video/x-raw,format=YUY2,width=640,height=480,framerate=15/1;"
                 "video/x-raw,format=NV12," +
                     BuildSize + ",framerate={ 30/1, 15/1 }",
                 {{640, 480, false},
                  {1280, 720, true},
                  {640, 480, false},
                  {FrameWidth, FrameHeight, false}}},
        CapsCase{"CompressedVideoIsLeftOut",
                 "video/x-h264,width=640,height=480;video/x-raw,format=RGB,width=320,height=240",
                 {{320, 240, false}}},
        CapsCase{"RangeOffersOnlyTheBuildSize",
                 "video/x-raw,format=YUY2,width=[16,4096],height=[16,4096];"
                 "video/x-raw,format=YUY2,width=[16,100],height=[16,100]",
                 {{FrameWidth, FrameHeight, false}}},
        // A range that ends exactly at the build's width or height holds it; one that stops
        // a pixel short does not.
        CapsCase{"RangesEndingAtTheBuildSize",
                 "video/x-raw,format=YUY2,width=[16," + std::to_string(FrameWidth) + "],height=[" +
                     std::to_string(FrameHeight) +
                     ",4096];"
                     "video/x-raw,format=YUY2,width=[" +
                     std::to_string(FrameWidth) + ",4096],height=[16," +
                     std::to_string(FrameHeight) +
                     "];"
                     "video/x-raw,format=YUY2,width=[16," +
                     std::to_string(FrameWidth - 1) + "],height=[16,4096]",
                 {{FrameWidth, FrameHeight, false}, {FrameWidth, FrameHeight, false}}},
        CapsCase{"DeviceMemoryIsLeftOut",
                 "video/x-raw(memory:DMABuf),format=NV12,width=640,height=480",
                 {}},
        CapsCase{"Nothing", "EMPTY", {}}),
    [](const auto& entry) { return std::string(entry.param.name); });

TEST(CaptureDeviceTest, NoDeviceIsReportedWhenOpening) {
  std::string error;
  ASSERT_TRUE(EnsureGstreamer(error)) << error;
  // The messages below appear only when the list is empty, so a machine with a camera cannot run
  // this test.
  if (!ListVideoDevices().empty()) GTEST_SKIP() << "this machine has a video capture device";
  // Device 0 gets the plain message; any other number, here 2, is repeated in it so that the user
  // sees what was asked for.
  for (const std::int32_t index : {0, 2}) {
    CaptureSource source;
    // The kind is left at its default, which the expected messages show to be a device.
    source.deviceIndex = index;
    const auto graph = CreateVideoCapture(source, BuildGeometry);
    error.clear();
    error = TextOf(graph->Open());
    EXPECT_FALSE(error.empty());
    // The device asked for by number is named.
    EXPECT_EQ(error, index == 0 ? std::string("No video capture device found")
                                : "No video capture device found (device " + std::to_string(index) +
                                      " was asked for)");
    // A failed Open must leave nothing to choose from, and Run after it must return an error
    // instead of starting.
    EXPECT_TRUE(graph->OfferedFormats().empty());
    error = TextOf(graph->Run());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace vantrel::testing
