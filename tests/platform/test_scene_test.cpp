/*
 * Renders pictures of the moving disc straight from the scene, without a capture graph, and checks
 * them against the limits that tracking depends on. The helpers share one scene: Frame renders a
 * picture by index, Pixel addresses it, and InsideDisc tells which pixels the disc should cover.
 * Some tests need only the disc's centre and radius, while others compare rendered bytes. Pictures
 * depend on the frame index alone, so the tests can run in any order.
 */
#include "platform/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/frame_geometry.h"

namespace vantrel::testing {
namespace {

// The scene of this build, made once: its textures take a moment to build.
const TestScene& Scene() {
  static const TestScene scene(BuildGeometry);
  return scene;
}

std::vector<std::uint8_t> Frame(std::int64_t index) {
  std::vector<std::uint8_t> frame(FrameBytes);
  Scene().RenderPicture(index, frame.data());
  return frame;
}

// Compares squares, so no rounding enters, and the rim counts as inside. With radius 5, an offset
// of (3, 4) gives 25 and is inside, while (4, 4) gives 32 and is outside.
bool InsideDisc(FramePoint centre, std::int32_t x, std::int32_t y) {
  const std::int32_t dx = x - centre.X, dy = y - centre.Y;
  return dx * dx + dy * dy <= Scene().DiscRadius() * Scene().DiscRadius();
}

// Pixel (x, y) of a frame, row y from the top.
const std::uint8_t* Pixel(const std::vector<std::uint8_t>& frame, std::int32_t x, std::int32_t y) {
  // Rows are packed at three bytes per pixel. The position is not checked, and the pointer is good
  // only as long as `frame` lives.
  return &frame[static_cast<std::size_t>(3 * (y * FrameWidth + x))];
}

TEST(TestSceneTest, DiscRadiusPutsTheFortyPercentManhattanRadiusInsideTheBounds) {
  std::vector<std::int32_t> distances;
  for (std::int32_t dy = -Scene().DiscRadius(); dy <= Scene().DiscRadius(); ++dy) {
    for (std::int32_t dx = -Scene().DiscRadius(); dx <= Scene().DiscRadius(); ++dx) {
      if (InsideDisc({0, 0}, dx, dy)) distances.push_back(std::abs(dx) + std::abs(dy));
    }
  }
  std::sort(distances.begin(), distances.end());
  // Takes the sorted distance 40 percent of the way up, rounding the index down. A disc of radius
  // 1 has five pixels at distances 0, 1, 1, 1, 1, so index 5 * 4 / 10 = 2 gives 1.
  const std::int32_t radius40 = distances[distances.size() * 4 / 10];
  EXPECT_GT(radius40, MinRadius);
  EXPECT_LT(radius40, MaxRadius);
}

struct PositionCase {
  std::int64_t frame;
  bool nearCentre;  // otherwise: in the left quarter of the picture
};

class TestScenePositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(TestScenePositionTest, DiscIsWhereTheMotionPutsIt) {
  const FramePoint centre = Scene().ObjectCentre(GetParam().frame);
  if (GetParam().nearCentre) {
    EXPECT_LE(std::abs(centre.X - PictureCentreX), TestSceneCircleRadius + 1);
    EXPECT_LE(std::abs(centre.Y - PictureCentreY), TestSceneCircleRadius + 1);
  } else {
    EXPECT_LT(centre.X, FrameWidth / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, TestScenePositionTest,
                         ::testing::Values(PositionCase{0, false}, PositionCase{90, true},
                                           PositionCase{200, true}, PositionCase{269, true},
                                           PositionCase{359, false}, PositionCase{360, false}));

TEST(TestSceneTest, MotionStaysInsideThePictureAndWithinTheTrackersReach) {
  // The last index is included so that the step from the end of the loop back to its start is
  // checked too.
  for (std::int64_t i = 0; i <= TestSceneLoopFrames; ++i) {
    const FramePoint centre = Scene().ObjectCentre(i);
    ASSERT_GE(centre.X - Scene().DiscRadius(), 0) << "frame " << i;
    ASSERT_LT(centre.X + Scene().DiscRadius(), FrameWidth) << "frame " << i;
    ASSERT_GE(centre.Y - Scene().DiscRadius(), 0) << "frame " << i;
    ASSERT_LT(centre.Y + Scene().DiscRadius(), FrameHeight) << "frame " << i;
    if (i == 0) continue;
    const FramePoint previous = Scene().ObjectCentre(i - 1);
    // The limit holds for each axis separately, so a diagonal step may reach 4 + 4 = 8 in
    // Manhattan distance.
    EXPECT_LE(std::abs(centre.X - previous.X), 4) << "frame " << i;
    EXPECT_LE(std::abs(centre.Y - previous.Y), 4) << "frame " << i;
    // Starts one past the approach so that the previous frame belongs to the rest as well. With an
    // approach of 60 frames and a rest of 100, this covers frames 61 to 159.
    const bool resting =
        i > TestSceneApproachFrames && i < TestSceneApproachFrames + TestSceneRestFrames;
    if (resting) {
      // Keeps moving, or the adapting background would swallow it.
      EXPECT_NE(centre, previous) << "frame " << i;
      EXPECT_LE(std::abs(centre.X - PictureCentreX), TestSceneCircleRadius + 1);
      EXPECT_LE(std::abs(centre.Y - PictureCentreY), TestSceneCircleRadius + 1);
    }
  }
}

TEST(TestSceneTest, IsDeterministicAndLoops) {
  EXPECT_EQ(Frame(37), Frame(37));
  EXPECT_EQ(Frame(TestSceneLoopFrames), Frame(0));
  EXPECT_EQ(Frame(TestSceneLoopFrames + 200), Frame(200));
  EXPECT_NE(Frame(1), Frame(0));
}

// The background is static and the disc covers exactly its radius: two frames differ only
// inside the two discs, and almost everywhere inside the disc that moved away.
TEST(TestSceneTest, OnlyTheDiscChangesBetweenFrames) {
  // At frame 0 the disc is in the left quarter and at frame 200 near the centre, so much of the
  // first disc is uncovered in the second picture.
  const std::int64_t first = 0, second = 200;
  const FramePoint a = Scene().ObjectCentre(first), b = Scene().ObjectCentre(second);
  const std::vector<std::uint8_t> frameA = Frame(first), frameB = Frame(second);
  std::int32_t changedOutside = 0, discOnlyPixels = 0, discOnlyChanged = 0;
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      const bool changed =
          !std::equal(Pixel(frameA, x, y), Pixel(frameA, x, y) + 3, Pixel(frameB, x, y));
      const bool inA = InsideDisc(a, x, y), inB = InsideDisc(b, x, y);
      if (!inA && !inB && changed) ++changedOutside;
      // Here the first picture shows the disc and the second the background. Pixels inside both
      // discs are left out, as they may or may not change.
      if (inA && !inB) {
        ++discOnlyPixels;
        if (changed) ++discOnlyChanged;
      }
    }
  }
  EXPECT_EQ(changedOutside, 0);
  // Without this, a count of zero would pass the percentage check below, since 0 >= 0.
  ASSERT_GT(discOnlyPixels, 0);
  // Some disc pixels may happen to match the background, so 95 percent is enough: of 1000 pixels,
  // 950 must change. Multiplying both sides avoids the rounding of an integer division.
  EXPECT_GE(discOnlyChanged * 100, discOnlyPixels * 95);
}

class TestSceneRangeTest : public ::testing::TestWithParam<std::int64_t> {};

// Black and white on the disc keep the contrast stretch the same in every frame.
TEST_P(TestSceneRangeTest, EveryFrameSpansTheFullIntensityRange) {
  const std::vector<std::uint8_t> frame = Frame(GetParam());
  // Each starts at the opposite end of the range, so the first pixel read already replaces them or
  // equals them.
  int darkest = 510, brightest = 0;
  for (std::size_t i = 0; i < frame.size(); i += 3) {
    // Adds the second and third bytes of the pixel and ignores the first, so the sum runs from 0
    // to 255 + 255 = 510. Reaching both ends takes one pixel with both bytes 0 and another with
    // both 255.
    const int intensity = frame[i + 1] + frame[i + 2];
    darkest = std::min(darkest, intensity);
    brightest = std::max(brightest, intensity);
  }
  EXPECT_EQ(darkest, 0);
  EXPECT_EQ(brightest, 510);
}

INSTANTIATE_TEST_SUITE_P(Frames, TestSceneRangeTest, ::testing::Values(0, 45, 90, 200, 300));

}  // namespace
}  // namespace vantrel::testing
