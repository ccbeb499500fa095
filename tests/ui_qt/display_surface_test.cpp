// The display: what the off-screen picture holds after drawing, and what reaches the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "case_name.h"
#include "core/frame_bitmap.h"
#include "event_loop.h"
#include "ui/qt/display_widget.h"

namespace vantrel::testing {
namespace {

// QImage::pixel returns the alpha byte too, so both colours are fully opaque to compare equal.
constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;

using Pixel = std::pair<std::int32_t, std::int32_t>;  // column, row

// The channels come blue first, so Fill(bitmap, 0, 0, 255) gives red, while qRgb in the
// expectations takes red first. Counting straight through FramePixels triples relies on rows that
// follow each other without padding.
void Fill(FrameBitmap& bitmap, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    bitmap.Pixels()[3 * i] = blue;
    bitmap.Pixels()[3 * i + 1] = green;
    bitmap.Pixels()[3 * i + 2] = red;
  }
}

// Sets picture pixel (x, y), row 0 at the top, in the bitmap.
void SetPicturePixel(FrameBitmap& bitmap, std::int32_t x, std::int32_t y, std::uint8_t blue,
                     std::uint8_t green, std::uint8_t red) {
  // Pixel (5, 7) starts at byte 7 * FrameRowBytes + 15. Nothing checks the range, so callers must
  // keep x and y inside the frame.
  std::uint8_t* pixel = bitmap.Pixels() + y * FrameRowBytes + 3 * x;
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
}

// Collects the exact matches over the whole picture, so that comparing the set with an expected
// one also catches stray pixels far from the shape under test. Greys and other colours do not
// count.
std::set<Pixel> WhitePixels(const QImage& picture) {
  std::set<Pixel> white;
  for (std::int32_t y = 0; y < picture.height(); ++y)
    for (std::int32_t x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) == White) white.insert({x, y});
  return white;
}

// Gives each test a widget that is already shown and whose surface is ready. The widget's 640 by
// 480 is its size on the screen; the picture keeps the FrameWidth by FrameHeight handed to the
// constructor.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.resize(640, 480);
    display_.show();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws on a surface
    // that never became ready.
    ASSERT_TRUE(ServeEventsUntil([&] { return display_.Surface().IsReady(); }));
  }

  // Draws `draw` over a black frame and presents it.
  template <typename Draw>
  QImage DrawAndPresent(Draw draw) {
    // The black frame covers the whole picture first, so whatever is white or in the font colour
    // afterwards was drawn by `draw`. The picture is read back from the surface without serving
    // events, so no painting of the widget is needed.
    QtDisplaySurface& surface = display_.Surface();
    FrameBitmap black;
    Fill(black, 0, 0, 0);
    surface.DrawFrame(black.View());
    draw(surface);
    surface.ShowPicture();
    return surface.ShownPicture();
  }

  DisplayWidget display_{FrameWidth, FrameHeight};
};

// Uses no fixture, because DisplayTest would have shown the widget already. No events are served
// after show(), so the surface has to be ready by the time that call returns.
TEST(DisplaySetUpTest, HasNoSurfaceUntilShown) {
  DisplayWidget display(FrameWidth, FrameHeight);
  EXPECT_FALSE(display.Surface().HasSurface());
  EXPECT_FALSE(display.Surface().IsReady());
  display.show();
  EXPECT_TRUE(display.Surface().HasSurface());
  EXPECT_TRUE(display.Surface().IsReady());
}

// Every marked pixel has its own colour with three different channels, so a flipped picture, a
// mirrored one and swapped channels each fail. Bytes 0x10, 0x20, 0x30 in blue, green, red order
// must read back as qRgb(0x30, 0x20, 0x10). The bottom right corner stays black as the unmarked
// control.
TEST_F(DisplayTest, ABitmapIsShownUprightWithItsColours) {
  FrameBitmap bitmap;
  Fill(bitmap, 0, 0, 0);
  SetPicturePixel(bitmap, 0, 0, 0x10, 0x20, 0x30);
  SetPicturePixel(bitmap, FrameWidth - 1, 0, 0x40, 0x50, 0x60);
  SetPicturePixel(bitmap, 0, FrameHeight - 1, 0x70, 0x80, 0x90);
  SetPicturePixel(bitmap, 5, 7, 0xA0, 0xB0, 0xC0);
  display_.Surface().DrawFrame(bitmap.View());
  display_.Surface().ShowPicture();
  const QImage picture = display_.Surface().ShownPicture();

  ASSERT_EQ(picture.size(), QSize(FrameWidth, FrameHeight));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0x30, 0x20, 0x10));
  EXPECT_EQ(picture.pixel(FrameWidth - 1, 0), qRgb(0x60, 0x50, 0x40));
  EXPECT_EQ(picture.pixel(0, FrameHeight - 1), qRgb(0x90, 0x80, 0x70));
  EXPECT_EQ(picture.pixel(5, 7), qRgb(0xC0, 0xB0, 0xA0));
  EXPECT_EQ(picture.pixel(FrameWidth - 1, FrameHeight - 1), Black);
}

// The first four numbers go to DrawRectangle as they stand; the outline numbers describe the
// expected region, with right and bottom exclusive.
struct RectangleCase {
  const char* name;
  std::int32_t left, top, right, bottom;
  // The outlined region after the extents have been put the right way round; empty: none.
  std::int32_t outlineLeft, outlineTop, outlineRight, outlineBottom;
};

std::ostream& operator<<(std::ostream& out, const RectangleCase& c) { return out << c.name; }

class RectangleTest : public DisplayTest, public ::testing::WithParamInterface<RectangleCase> {};

TEST_P(RectangleTest, OutlinesTheRegionWithoutItsRightAndBottomEdges) {
  const RectangleCase& c = GetParam();
  const QImage picture = DrawAndPresent(
      [&](DisplaySurface& surface) { surface.DrawRectangle(c.left, c.top, c.right, c.bottom); });

  // Builds the expectation independently of the drawing code. For Plain, columns 10 to 14 and rows
  // 20 to 23 hold 20 pixels, of which the inner 3 by 2 are left out, so 14 remain. An outline of
  // four zeros runs no loop and expects no white at all.
  std::set<Pixel> expected;
  for (std::int32_t y = c.outlineTop; y < c.outlineBottom; ++y)
    for (std::int32_t x = c.outlineLeft; x < c.outlineRight; ++x) {
      const bool border = x == c.outlineLeft || x == c.outlineRight - 1 || y == c.outlineTop ||
                          y == c.outlineBottom - 1;
      // Clipping drops pixels but does not move the border to the frame's edge.
      // CrossingTheRightEdge therefore expects the left side and three pixels each of top and
      // bottom, with the right side left open.
      if (border && x >= 0 && y >= 0 && x < FrameWidth && y < FrameHeight) expected.insert({x, y});
    }
  EXPECT_EQ(WhitePixels(picture), expected);
}

// The two cases with swapped extents expect the same outline as Plain. ClippedAtEveryEdge has all
// four sides beyond the frame, so it expects an empty picture, unlike WholeFrame, whose border
// lies just inside.
INSTANTIATE_TEST_SUITE_P(
    Gdi, RectangleTest,
    ::testing::Values(RectangleCase{"Plain", 10, 20, 15, 24, 10, 20, 15, 24},
                      RectangleCase{"OnePixel", 3, 4, 4, 5, 3, 4, 4, 5},
                      RectangleCase{"TwoByTwoIsAllBorder", 3, 4, 5, 6, 3, 4, 5, 6},
                      RectangleCase{"RightLeftOfLeft", 15, 20, 10, 24, 10, 20, 15, 24},
                      RectangleCase{"BottomAboveTop", 10, 24, 15, 20, 10, 20, 15, 24},
                      RectangleCase{"ZeroWidth", 10, 20, 10, 24, 0, 0, 0, 0},
                      RectangleCase{"ZeroHeight", 10, 20, 15, 20, 0, 0, 0, 0},
                      RectangleCase{"WholeFrame", 0, 0, FrameWidth, FrameHeight, 0, 0, FrameWidth,
                                    FrameHeight},
                      RectangleCase{"ClippedAtEveryEdge", -5, -6, FrameWidth + 7, FrameHeight + 8,
                                    -5, -6, FrameWidth + 7, FrameHeight + 8},
                      RectangleCase{"CrossingTheRightEdge", FrameWidth - 3, 2, FrameWidth + 4, 6,
                                    FrameWidth - 3, 2, FrameWidth + 4, 6},
                      RectangleCase{"OutsideTheFrame", -20, -20, -10, -10, -20, -20, -10, -10}),
    CaseName());

// A grey frame replaces the black one, so that an interior filled with black would show up as well
// as one filled with white. Pixel (20, 20) must stay grey because the last outlined column and row
// are 19.
TEST_F(DisplayTest, RectangleIsHollow) {
  const QImage picture = DrawAndPresent([](DisplaySurface& surface) {
    FrameBitmap grey;
    Fill(grey, 100, 100, 100);
    surface.DrawFrame(grey.View());
    surface.DrawRectangle(10, 10, 20, 20);
  });
  EXPECT_EQ(picture.pixel(10, 10), White);
  EXPECT_EQ(picture.pixel(15, 15), qRgb(100, 100, 100));
  EXPECT_EQ(picture.pixel(20, 20), qRgb(100, 100, 100));
}

// The pixels of a lost mark: the outline two pixels round the rectangle, in clockwise order
// from its top-left corner, of which every other run of LostDash is drawn.
std::set<Pixel> DashedOutline(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  // Each side starts on its corner and stops before the next one, so no pixel is listed twice. As
  // r and b are exclusive, r + 1 and b + 1 lie two past the last outlined column and row, matching
  // l - 2 and t - 2. For 30, 40, 50, 47 the sides hold 23, 10, 23 and 10 pixels, 66 in all.
  std::vector<Pixel> outline;
  for (std::int32_t x = l - 2; x < r + 1; ++x) outline.push_back({x, t - 2});
  for (std::int32_t y = t - 2; y < b + 1; ++y) outline.push_back({r + 1, y});
  for (std::int32_t x = r + 1; x > l - 2; --x) outline.push_back({x, b + 1});
  for (std::int32_t y = b + 1; y > t - 2; --y) outline.push_back({l - 2, y});
  std::set<Pixel> dashed;
  // The index runs on across the corners, so a dash can bend round one. Pixels outside the frame
  // are left out but still advance the index, so clipping does not shift the pattern.
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto [x, y] = outline[i];
    const bool inside = x >= 0 && y >= 0 && x < FrameWidth && y < FrameHeight;
    if (inside && i % (2 * QtDisplaySurface::LostDash) < QtDisplaySurface::LostDash)
      dashed.insert(outline[i]);
  }
  return dashed;
}

// Works as WhitePixels does, for the colour that the lost mark is drawn in, so that the rectangle
// and its mark can be checked apart.
std::set<Pixel> FontColourPixels(const QImage& picture) {
  std::set<Pixel> marked;
  for (std::int32_t y = 0; y < picture.height(); ++y)
    for (std::int32_t x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) == QtDisplaySurface::TextColour) marked.insert({x, y});
  return marked;
}

// A lost track is marked round its rectangle in the font colour; the rectangle stays as a held
// track's, and the mark is clipped to the frame.
TEST_F(DisplayTest, ALostTrackGetsADashedOutlineRoundItsRectangle) {
  // The same rectangle is drawn with and without the mark. Equal white sets show that the mark
  // leaves the rectangle alone, and the empty set for the held picture shows that the font colour
  // comes from the mark only.
  const std::int32_t l = 30, t = 40, r = 50, b = 47;
  const QImage held =
      DrawAndPresent([&](DisplaySurface& surface) { surface.DrawRectangle(l, t, r, b); });
  const QImage lost = DrawAndPresent([&](DisplaySurface& surface) {
    surface.DrawRectangle(l, t, r, b);
    surface.MarkLost(l, t, r, b);
  });
  EXPECT_EQ(WhitePixels(lost), WhitePixels(held));
  EXPECT_TRUE(FontColourPixels(held).empty());
  EXPECT_EQ(FontColourPixels(lost), DashedOutline(l, t, r, b));
  // Pins the start of the pattern without relying on the whole expected set: a dash begins at the
  // corner (28, 38), and LostDash pixels further right the first gap begins.
  EXPECT_TRUE(FontColourPixels(lost).count({l - 2, t - 2}));
  EXPECT_FALSE(FontColourPixels(lost).count({l - 2 + QtDisplaySurface::LostDash, t - 2}));

  const QImage corner =
      DrawAndPresent([](DisplaySurface& surface) { surface.MarkLost(0, 0, 10, 10); });
  // Makes sure that the next comparison is not between two empty sets.
  EXPECT_FALSE(DashedOutline(0, 0, 10, 10).empty());
  EXPECT_EQ(FontColourPixels(corner), DashedOutline(0, 0, 10, 10));
  // Here the outline runs along column and row -3 and along FrameWidth + 2 and FrameHeight + 2, so
  // every side of it is outside the frame.
  const QImage outside = DrawAndPresent(
      [](DisplaySurface& surface) { surface.MarkLost(-1, -1, FrameWidth + 1, FrameHeight + 1); });
  EXPECT_TRUE(FontColourPixels(outside).empty());
}

struct CrossCase {
  const char* name;
  Pixel centre;
  std::vector<Pixel> white;
};

std::ostream& operator<<(std::ostream& out, const CrossCase& c) { return out << c.name; }

class CrossTest : public DisplayTest, public ::testing::WithParamInterface<CrossCase> {};

// Each stroke covers four pixels, from two past the centre to one before it, and both share the
// centre, which makes seven. At (0, 0) the two pixels at -1 are clipped and five remain; in the
// bottom right corner the four at +1 and +2 go and three remain.
TEST_P(CrossTest, StrokesFromTwoPixelsBelowAndRightToOneAboveAndLeft) {
  const CrossCase& c = GetParam();
  const QImage picture = DrawAndPresent(
      [&](DisplaySurface& surface) { surface.DrawCross(c.centre.first, c.centre.second); });
  EXPECT_EQ(WhitePixels(picture), std::set<Pixel>(c.white.begin(), c.white.end()));
}

constexpr std::int32_t Cx = FrameWidth / 2, Cy = FrameHeight / 2;
constexpr std::int32_t Right = FrameWidth - 1, Bottom = FrameHeight - 1;

INSTANTIATE_TEST_SUITE_P(
    Centres, CrossTest,
    ::testing::Values(CrossCase{"Middle",
                                {Cx, Cy},
                                {{Cx, Cy + 2},
                                 {Cx, Cy + 1},
                                 {Cx, Cy},
                                 {Cx, Cy - 1},
                                 {Cx + 2, Cy},
                                 {Cx + 1, Cy},
                                 {Cx - 1, Cy}}},
                      CrossCase{
                          "ClippedAtTheTopLeft", {0, 0}, {{0, 2}, {0, 1}, {0, 0}, {2, 0}, {1, 0}}},
                      CrossCase{"ClippedAtTheBottomRight",
                                {Right, Bottom},
                                {{Right, Bottom}, {Right, Bottom - 1}, {Right - 1, Bottom}}},
                      CrossCase{"OutsideTheFrame", {-5, -5}, {}}),
    CaseName());

// The sizes have different proportions, so a picture that kept its own shape and left margins
// would miss a corner colour in at least one of them.
TEST_F(DisplayTest, ThePictureIsStretchedOverTheWholeWidget) {
  for (const QSize size : {QSize(640, 480), QSize(FrameWidth * 2, FrameHeight), QSize(333, 901)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    display_.resize(size);
    // Red, with a blue block at the top left and a green one at the bottom right; blocks, not
    // single pixels, so that a picture shrunk to fewer pixels still shows them.
    FrameBitmap bitmap;
    Fill(bitmap, 0, 0, 255);
    for (std::int32_t y = 0; y < FrameHeight / 8; ++y)
      for (std::int32_t x = 0; x < FrameWidth / 8; ++x) {
        SetPicturePixel(bitmap, x, y, 255, 0, 0);
        SetPicturePixel(bitmap, FrameWidth - 1 - x, FrameHeight - 1 - y, 0, 255, 0);
      }
    // The count is taken before presenting, since ShowPicture only hands the picture over; the
    // wait then ends once a paint has shown a newer one.
    const auto shownBefore = display_.Surface().Counts().shown;
    display_.Surface().DrawFrame(bitmap.View());
    display_.Surface().ShowPicture();
    ASSERT_TRUE(ServeEventsUntil([&] { return display_.Surface().Counts().shown > shownBefore; }));

    const QImage screen = display_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), size);
    EXPECT_EQ(screen.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(size.width() - 1, size.height() - 1), qRgb(0, 255, 0));
    EXPECT_EQ(screen.pixel(size.width() / 2, size.height() / 2), qRgb(255, 0, 0));
  }
}

// No frame is drawn after the resize, so the black at (50, 50) must come from setting the surface
// up again. The old outline at 100 would appear among the white pixels if it had survived. The new
// 2 by 2 rectangle is all border, hence four pixels.
TEST_F(DisplayTest, ResizingSetsTheSurfaceUpAgain) {
  FrameBitmap grey;
  Fill(grey, 80, 80, 80);
  QtDisplaySurface& surface = display_.Surface();
  surface.DrawFrame(grey.View());
  surface.DrawRectangle(100, 100, 110, 110);
  display_.resize(700, 500);
  ServePendingEvents();
  EXPECT_TRUE(surface.IsReady());
  // Cleared: neither the grey nor the outline are left; drawing goes on from there.
  surface.DrawRectangle(0, 0, 2, 2);
  surface.ShowPicture();
  const QImage picture = surface.ShownPicture();
  EXPECT_EQ(picture.pixel(50, 50), Black);
  EXPECT_EQ(WhitePixels(picture), (std::set<Pixel>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

// No events are served between the three calls, so the widget cannot paint in between. One paint
// then shows the last picture: presented rises by 3, shown by 1 and overwritten by 2.
TEST_F(DisplayTest, PicturesNotYetPaintedAreCountedAsOverwritten) {
  const DisplayCounts before = display_.Surface().Counts();
  for (int i = 0; i < 3; ++i) display_.Surface().ShowPicture();
  ASSERT_TRUE(
      ServeEventsUntil([&] { return display_.Surface().Counts().shown == before.shown + 1; }));
  const DisplayCounts after = display_.Surface().Counts();
  EXPECT_EQ(after.presented, before.presented + 3);
  EXPECT_EQ(after.overwritten, before.overwritten + 2);
}

// Drawing and presenting on another thread while the main thread paints and sets the surface
// up again: every picture is handed over, and the last one is on the screen.
TEST_F(DisplayTest, DrawingOnAnotherThreadWhileTheMainThreadPaintsAndResizes) {
  // With 200 pictures the grey level runs from 0 to 199 and does not wrap in its byte.
  constexpr int Pictures = 200;
  const DisplayCounts before = display_.Surface().Counts();
  std::atomic<bool> done{false};
  std::thread drawer([&] {
    FrameBitmap bitmap;
    for (int i = 0; i < Pictures; ++i) {
      const auto level = static_cast<std::uint8_t>(i);
      Fill(bitmap, level, level, level);
      QtDisplaySurface& surface = display_.Surface();
      // The main thread may be setting the surface up at this moment. A frame is skipped when the
      // surface is not ready, but ShowPicture is still called each round, which is why presented
      // must rise by exactly Pictures.
      if (surface.IsReady()) surface.DrawFrame(bitmap.View());
      surface.DrawRectangle(1, 1, 9, 9);
      surface.ShowPicture();
    }
    done.store(true);
  });
  // Resizes for as long as the drawer runs, going through widths 600 to 649 and heights 450 to
  // 479, so that the size changes on every round.
  for (int i = 0; !done.load(); ++i) {
    display_.resize(600 + i % 50, 450 + i % 30);
    ServePendingEvents();
  }
  drawer.join();
  // A picture still waiting to be painted is in presented but in neither of the other two counts,
  // so the sum only balances once the last one has been shown.
  ASSERT_TRUE(ServeEventsUntil([&] {
    const DisplayCounts counts = display_.Surface().Counts();
    return counts.shown + counts.overwritten == counts.presented;
  }));
  const DisplayCounts after = display_.Surface().Counts();
  EXPECT_EQ(after.presented, before.presented + Pictures);
  EXPECT_GT(after.shown, before.shown);
}

}  // namespace
}  // namespace vantrel::testing
