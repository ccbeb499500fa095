// The loss judgement over whole recordings: an object hidden by another, a track that slides
// off its object, a patch without texture, and the built-in test scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/common/track_csv.h"
#include "core/frame_geometry.h"
#include "platform/test_scene.h"
#include "tests/replay/replay_fixture.h"

namespace vantrel::testing {
namespace {

// The scene of this build, made once: its textures take a moment to build.
const TestScene& SceneOfThisBuild() {
  static const TestScene scene(BuildGeometry);
  return scene;
}

// A grainy background, darker than the objects that pass over it.
std::uint8_t Background(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint8_t>(60 + Texture(x, y) % 64);
}

constexpr std::int32_t ObjectWidth = 40, ObjectHeight = 30;

bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t width,
            std::int32_t height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

// A textured object moves right by 2 pixels a frame; a wider one moves left over it at 16
// pixels a frame, touches it from frame 9, hides it completely in frames 12 to 16 and has
// passed it by frame 21.
struct OcclusionScene {
  static constexpr std::int32_t Frames = 24;
  static constexpr std::int32_t OccluderWidth = 140, OccluderHeight = ObjectHeight + 40;
  static constexpr std::int32_t FirstHidden = 12, LastHidden = 16, FirstTouched = 9;
  std::int32_t left0 = FrameWidth / 2 - 100, top = FrameHeight / 2 - ObjectHeight / 2;

  std::int32_t ObjectLeft(std::int32_t i) const { return left0 + 2 * i; }
  std::int32_t OccluderLeft(std::int32_t i) const { return left0 + 200 - 16 * i; }
  std::uint8_t operator()(std::int32_t i, std::int32_t x, std::int32_t y) const {
    if (Inside(x, y, OccluderLeft(i), top - 20, OccluderWidth, OccluderHeight))
      return static_cast<std::uint8_t>(128 + Texture(x - OccluderLeft(i) + 7000, y) % 128);
    if (Inside(x, y, ObjectLeft(i), top, ObjectWidth, ObjectHeight))
      return Texture(x - ObjectLeft(i) + 3000, y - top + 3000);
    return Background(x, y);
  }
};

std::string LostColumn(const std::vector<Row>& rows) {
  std::string column;
  for (const Row& row : rows) column += row.lost.empty() ? "." : row.lost;
  return column;
}

TEST_F(ReplayTest, AnObjectHiddenByAnotherIsLostFromItsFirstHiddenFrame) {
  const OcclusionScene scene;
  const std::string pattern = WriteSequence(OcclusionScene::Frames, scene);
  const std::int32_t l = scene.ObjectLeft(0), t = scene.top;
  ASSERT_EQ(Replay({"--source", pattern, "--event",
                    SelectEvent(0, l, t, l + ObjectWidth - 1, t + ObjectHeight - 1)}),
            0)
      << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(OcclusionScene::Frames));
  const std::string lost = LostColumn(rows_);
  for (std::int32_t k = 1; k < OcclusionScene::FirstTouched; ++k) {
    EXPECT_EQ(rows_[k].left, scene.ObjectLeft(k)) << "frame " << k;  // followed in the open
    EXPECT_EQ(rows_[k].lost, "0") << "frame " << k << ", lost column " << lost;
  }
  for (std::int32_t k = OcclusionScene::FirstHidden; k <= OcclusionScene::LastHidden; ++k)
    EXPECT_EQ(rows_[k].lost, "1") << "frame " << k << ", lost column " << lost;

  // No patch differs from another by more than 511 a pixel: with a threshold that high the
  // hidden frames count as held, and the tracking itself is the same.
  const std::vector<Row> judgedAtDefault = rows_;
  ASSERT_EQ(Replay({"--source", pattern, "--loss-threshold", "1000", "--event",
                    SelectEvent(0, l, t, l + ObjectWidth - 1, t + ObjectHeight - 1)}),
            0)
      << errors_;
  ASSERT_EQ(rows_.size(), judgedAtDefault.size());
  for (std::size_t k = 1; k < rows_.size(); ++k) {
    EXPECT_EQ(rows_[k].lost, "0") << "frame " << k;
    EXPECT_EQ(rows_[k].left, judgedAtDefault[k].left) << "frame " << k;
    EXPECT_EQ(rows_[k].top, judgedAtDefault[k].top) << "frame " << k;
    EXPECT_EQ(rows_[k].score, judgedAtDefault[k].score) << "frame " << k;
  }
}

// Smooth shading, so that a window a row or two off the object still looks much like it.
std::uint8_t Shading(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint8_t>(150 + 50 * std::sin(0.31 * x + 0.11 * y) +
                                   50 * std::cos(0.23 * y - 0.07 * x));
}

// The object moves down by 9 rows a frame, one more than the tracking reaches: the rectangle
// falls one row further behind every frame and slides off the object onto the background.
TEST_F(ReplayTest, ATrackThatSlidesOffItsObjectIsLost) {
  const std::int32_t frames = 20, left = FrameWidth / 2 - 20, top0 = 10;
  const std::string pattern =
      WriteSequence(frames, [&](std::int32_t i, std::int32_t x, std::int32_t y) {
        const std::int32_t top = top0 + 9 * i;
        if (Inside(x, y, left, top, ObjectWidth, ObjectHeight)) return Shading(x - left, y - top);
        return Background(x, y);
      });
  ASSERT_EQ(Replay({"--source", pattern, "--event",
                    SelectEvent(0, left, top0, left + ObjectWidth - 1, top0 + ObjectHeight - 1)}),
            0)
      << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  const std::string lost = LostColumn(rows_);
  for (std::int32_t k = 1; k < frames; ++k) {
    // Rows of the rectangle that still lie on the object: held while more than half of them,
    // lost once fewer (exactly half is the tie, which a tenth of a pixel decides).
    const std::int32_t objectTop = top0 + 9 * k;
    const std::int32_t overlap = rows_[k].bottom + 1 - objectTop;
    if (2 * overlap > ObjectHeight) {
      EXPECT_EQ(rows_[k].lost, "0") << "frame " << k << ", lost column " << lost;
    }
    if (2 * overlap < ObjectHeight) {
      EXPECT_EQ(rows_[k].lost, "1") << "frame " << k << ", lost column " << lost;
    }
  }
}

// A patch that does not stand out from what surrounds it cannot be told from it: lost at once,
// whether the whole picture is uniform or only the patch and a margin round it.
TEST_F(ReplayTest, APatchWithoutTextureIsLostFromTheFirstTrackedFrame) {
  const std::int32_t half = 40, cx = FrameWidth / 2, cy = FrameHeight / 2;
  const Scene scenes[] = {
      [](std::int32_t, std::int32_t, std::int32_t) -> std::uint8_t { return 90; },
      [&](std::int32_t, std::int32_t x, std::int32_t y) -> std::uint8_t {
        return std::abs(x - cx) <= half && std::abs(y - cy) <= half ? 90 : Background(x, y);
      }};
  for (const Scene& scene : scenes) {
    const std::string pattern = WriteSequence(4, scene);
    ASSERT_EQ(
        Replay({"--source", pattern, "--event", SelectEvent(0, cx - 5, cy - 5, cx + 5, cy + 5)}), 0)
        << errors_;
    ASSERT_EQ(rows_.size(), 4u);
    for (std::int32_t k = 1; k < 4; ++k) EXPECT_EQ(rows_[k].lost, "1") << "frame " << k;
  }
}

// GStreamer's moving ball (smooth, untextured), recorded losslessly as FFV1 in Matroska with
// its grey frames beside it, and selected at frame 10: no row may be lost while at least half
// of the ball's pixels lie inside the rectangle (it once was, from frame 74 on).
TEST_F(ReplayTest, TheTestPatternBallIsHeldWhileHalfOfItIsInTheRectangle) {
  constexpr std::int32_t Frames = 150, Selected = 10;
  // In a larger frame the ball keeps its size but crosses the frame in the same time, faster
  // than the search reaches: the tracking loses it within a few frames.
  if (FrameWidth != 320) GTEST_SKIP() << "the ball is followed in the 320 x 240 frame only";
  const std::string video = (folder_ / "ball.mkv").string();
  const std::string grey = (folder_ / "ball.gray").string();
  std::string error;
  ASSERT_TRUE(RunPipeline(
      TestClipSource(TestClip(Frames, FrameWidth, FrameHeight).Pattern("ball").Rate("30000/1001")) +
          " ! tee name=t ! queue ! videoconvert ! avenc_ffv1 ! matroskamux ! "
          "filesink location=\"" +
          video +
          "\" t. ! queue ! videoconvert ! video/x-raw,format=GRAY8 ! "
          "filesink location=\"" +
          grey + "\"",
      error))
      << error;

  std::ifstream in(grey, std::ios::binary);
  const std::vector<std::uint8_t> frames((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(Frames) * FramePixels);
  const auto ball = [&](std::int32_t frame, std::int32_t x, std::int32_t y) {
    return frames[static_cast<std::size_t>(frame) * FramePixels +
                  static_cast<std::size_t>(y) * FrameWidth + x] > 128;
  };
  std::int32_t l = FrameWidth, t = FrameHeight, r = -1, b = -1;
  for (std::int32_t y = 0; y < FrameHeight; ++y)
    for (std::int32_t x = 0; x < FrameWidth; ++x)
      if (ball(Selected, x, y)) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  ASSERT_GT(r, l);
  ASSERT_EQ(Replay({"--source", video, "--event", SelectEvent(Selected, l, t, r, b)}), 0)
      << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(Frames));
  std::int32_t judged = 0;
  for (const Row& row : rows_) {
    if (row.lost.empty()) continue;
    std::int64_t inside = 0, all = 0;
    for (std::int32_t y = 0; y < FrameHeight; ++y)
      for (std::int32_t x = 0; x < FrameWidth; ++x)
        if (ball(static_cast<std::int32_t>(row.frame), x, y)) {
          ++all;
          inside += x >= row.left && x <= row.right && y >= row.top && y <= row.bottom;
        }
    if (2 * inside >= all) {
      ++judged;
      EXPECT_EQ(row.lost, "0") << "frame " << row.frame << ": " << inside << " of " << all
                               << " ball pixels inside";
    }
  }
  EXPECT_GT(judged, Frames / 2);  // the ball was followed most of the way
}

// A selection on the test scene's disc is held while the disc circles and travels.
TEST_F(ReplayTest, ASelectionOnTheTestSceneDiscIsNeverLost) {
  const std::int32_t first = TestSceneApproachFrames + 10;
  const FramePoint centre = SceneOfThisBuild().ObjectCentre(first);
  const std::int32_t half = SceneOfThisBuild().DiscRadius() / 2;
  const std::int32_t frames = TestSceneLoopFrames + 30;
  ASSERT_EQ(Replay({"--source", "test", "--frames", std::to_string(frames), "--event",
                    SelectEvent(first, centre.X - half, centre.Y - half, centre.X + half,
                                centre.Y + half)}),
            0)
      << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  for (std::int32_t k = first + 1; k < frames; ++k) {
    ASSERT_EQ(rows_[k].mode, "manual") << "frame " << k;
    EXPECT_EQ(rows_[k].lost, "0") << "frame " << k;
  }
}

}  // namespace
}  // namespace vantrel::testing
