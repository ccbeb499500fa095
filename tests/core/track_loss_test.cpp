#include "core/track_loss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/core_fixture.h"
#include "core/template_search.h"

namespace vantrel::testing {
namespace {

// The reference block's left column, top row and size.
constexpr std::int32_t X = 100, Top = 90, Side = 20;
constexpr std::int32_t SearchRadius = 10;
// The fit is placed between the pixels: on a rough texture that puts it a few hundredths of a
// pixel off a whole-pixel shift (one column of the reference is a share of 1 / Side = 0.05).
constexpr double ShareTolerance = 0.001;

class TrackLossTest : public CoreTest {
 protected:
  // Judges a search centred one row above the reference (as the tracking searches) over the
  // plane as it is now.
  LossFigures JudgeSearch(TrackLoss& loss, std::int32_t x = X, std::int32_t top = Top - 1) {
    SearchSpread spread;
    std::int32_t outX = 0, outTop = 0;
    const std::int32_t score = FindTemplate(state, x, top, SearchRadius, outX, outTop, &spread);
    return loss.Judge(state, score, outX, outTop, spread);
  }
  // Takes the reference at (X, Top).
  TrackLoss TakenAt(std::int32_t width = Side, std::int32_t height = Side) {
    EXPECT_TRUE(ExtractTemplate(state, X, Top, width, height));
    TrackLoss loss;
    loss.TakeReference(state);
    return loss;
  }
};

// The first search is made with the reference: its mean score per pixel is the contrast.
TEST_F(TrackLossTest, APatchFoundUnchangedIsHeld) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  SearchSpread spread;
  std::int32_t outX = 0, outTop = 0;
  const std::int32_t score = FindTemplate(state, X, Top - 1, SearchRadius, outX, outTop, &spread);
  ASSERT_EQ(score, 0);
  const LossFigures figures = loss.Judge(state, score, outX, outTop, spread);
  EXPECT_FALSE(figures.lost);
  // The rectangle lies one row above the window found (see TrackingWorker), as it lay above the
  // rows the reference was taken from: all of the reference is inside it (the fit is placed to a
  // fraction of a pixel, within ShareTolerance).
  EXPECT_NEAR(figures.share, 1.0, ShareTolerance);
  EXPECT_EQ(figures.offsetX, 0);
  EXPECT_EQ(figures.offsetY, 0);
  EXPECT_DOUBLE_EQ(figures.contrast,
                   static_cast<double>(spread.scoreSum) / spread.positions / (Side * Side));
  EXPECT_GT(figures.contrast, 100.0);
}

// The patch is painted over with another texture; the template, taken afresh each pass,
// would match it perfectly, but the reference does not.
TEST_F(TrackLossTest, APatchCoveredByAnotherIsLostAlthoughTheNewTemplateMatches) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int32_t y = Top - 15; y < Top + Side + 15; ++y)
    for (std::int32_t c = X - 15; c < X + Side + 15; ++c)
      state.IntensityPlane[y * FrameWidth + c] = TextureValue(c + 5000, y);
  ASSERT_TRUE(ExtractTemplate(state, X, Top, Side, Side));  // what the worker does after each pass
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_TRUE(figures.lost);
  EXPECT_LT(figures.share, 0.5);
}

// The first search found the reference equally well everywhere (its mean score is 0): the patch
// does not stand out, though it is not uniform itself.
TEST_F(TrackLossTest, APatchTheFirstSearchFoundEverywhereIsLost) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{0, 25}, Side, Side + 1);
  EXPECT_EQ(figures.contrast, 0.0);
  EXPECT_TRUE(figures.lost);
  // Judged on the same picture with a real contrast, the same patch is held.
  TrackLoss measured = TakenAt();
  EXPECT_FALSE(measured.Judge(state, 0, X, Top, SearchSpread{25, 1}, Side, Side + 1).lost);
}

// Nothing to tell the patch from its neighbourhood: lost whatever the threshold.
TEST_F(TrackLossTest, APatchThatDoesNotStandOutIsLost) {
  state.IntensityPlane.fill(300);
  TrackLoss loss = TakenAt();
  loss.SetThreshold(1e9);
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_EQ(figures.contrast, 0.0);
  EXPECT_TRUE(figures.lost);
}

TEST_F(TrackLossTest, NoMatchIsLost) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  const LossFigures nothingSearched = JudgeSearch(loss, -100);
  EXPECT_TRUE(nothingSearched.lost);
  EXPECT_EQ(nothingSearched.contrast, 0.0);  // not measured yet
  EXPECT_TRUE(loss.Judge(state, 0, X, Top - 1, SearchSpread{0, 0})
                  .lost);  // no position, whatever the score
  EXPECT_TRUE(loss.Judge(state, NoMatchScore, X, Top - 1, SearchSpread{5, 1}).lost);
  // Lost even at the reference's own place.
  EXPECT_TRUE(loss.Judge(state, NoMatchScore, X, Top, SearchSpread{1000000, 1}).lost);
  TrackLoss unset;
  EXPECT_TRUE(unset.Judge(state, 0, X, Top - 1, SearchSpread{5, 1}).lost);  // no reference taken
}

// A part of the patch covered by a flat bar is missing from it: held while less
// than the threshold's share is missing, lost from there on.
TEST_F(TrackLossTest, APartlyCoveredPatchIsLostOnceTheThresholdsShareIsMissing) {
  const struct {
    std::int32_t coveredColumns;
    double threshold;
    bool lost;
  } cases[] = {{0, 0.5, false}, {6, 0.5, false}, {14, 0.5, true},
               {16, 0.5, true}, {6, 0.2, true},  {6, 0.8, false}};
  for (const auto& c : cases) {
    FillTexture(state.IntensityPlane);
    TrackLoss loss = TakenAt();
    ASSERT_FALSE(JudgeSearch(loss).lost);
    for (std::int32_t y = Top; y < Top + Side; ++y)
      for (std::int32_t x = X; x < X + c.coveredColumns; ++x)
        state.IntensityPlane[y * FrameWidth + x] = 0;
    loss.SetThreshold(c.threshold);
    // The window stays where the patch was (as the tracker would, the patch being mostly there).
    const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Side, Side + 1);
    EXPECT_EQ(figures.lost, c.lost) << c.coveredColumns << " columns covered, threshold "
                                    << c.threshold << ", share " << figures.share;
    // Never more than what still shows (a few covered pixels may match by chance); less where
    // the bar, much darker than the patch, shifts the window's mean and spread.
    EXPECT_LE(figures.share, (Side - c.coveredColumns) / double{Side} + 0.1);
  }
}

// A smoothly shaded dome, covered from the right by a bar of the same brightness whose texture
// has a grain of a few pixels: single covered points match the dome's values by chance, but not
// the way they change from point to point, so the share stays with what still shows.
TEST_F(TrackLossTest, ASmoothPatchUnderACoverOfAnotherGrainIsHeldOnlyByWhatShows) {
  // Large enough to be sampled every few pixels, as a ball of 40 pixels or more is.
  constexpr std::int32_t Size = 3 * Side;
  constexpr double Centre = (Size - 1) / 2.0;
  const auto dome = [&](std::int32_t j, std::int32_t i) {
    const double r2 =
        ((j - Centre) * (j - Centre) + (i - Centre) * (i - Centre)) / (2 * Centre * Centre);
    return static_cast<std::int16_t>(std::lround(200 + 100 * (1 - r2)));
  };
  // Values 200..300 varying over about six pixels, the same for the same place.
  const auto grain = [](std::int32_t x, std::int32_t y) {
    constexpr std::int32_t Cell = 6;
    const std::int32_t cx = x / Cell, cy = y / Cell;
    const double u = (x % Cell) / double{Cell}, v = (y % Cell) / double{Cell};
    const auto at = [](std::int32_t a, std::int32_t b) { return TextureValue(a, b) / 510.0; };
    const double top = at(cx, cy) * (1 - u) + at(cx + 1, cy) * u;
    const double bottom = at(cx, cy + 1) * (1 - u) + at(cx + 1, cy + 1) * u;
    return static_cast<std::int16_t>(std::lround(200 + 100 * (top * (1 - v) + bottom * v)));
  };
  const struct {
    std::int32_t coveredColumns;  // from the right
    bool lost;
  } cases[] = {{0, false}, {15, false}, {24, false}, {33, true}, {42, true}, {51, true}};
  for (const auto& c : cases) {
    state.IntensityPlane.fill(150);
    for (std::int32_t i = 0; i < Size; ++i)
      for (std::int32_t j = 0; j < Size; ++j)
        state.IntensityPlane[(Top + i) * FrameWidth + X + j] = dome(j, i);
    TrackLoss loss = TakenAt(Size, Size);
    ASSERT_FALSE(JudgeSearch(loss).lost);
    for (std::int32_t y = Top - 10; y < Top + Size + 10; ++y)
      for (std::int32_t x = X + Size - c.coveredColumns; x < X + Size + 10; ++x)
        state.IntensityPlane[y * FrameWidth + x] = grain(x, y);
    const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Size, Size + 1);
    const double shows = (Size - c.coveredColumns) / double{Size};
    EXPECT_EQ(figures.lost, c.lost)
        << c.coveredColumns << " columns covered, share " << figures.share;
    // Bar a few covered points that match by chance (the values alone keep about a third).
    EXPECT_LE(figures.share, shows + 0.15) << c.coveredColumns << " columns covered";
  }
}

// A shaded dome moving 1.5 pixels a frame, the window always on it: the reference, refreshed every
// few frames, keeps to the dome between the pixels too, so that it does not drift off it.
TEST_F(TrackLossTest, AReferenceRefreshedOnTheMoveKeepsToTheObject) {
  constexpr std::int32_t Size = 30, Frames = 40;
  constexpr double Radius = Size / 2.0, Speed = 1.5;
  const auto paint = [&](double left) {
    for (std::int32_t y = Top - 20; y < Top + Size + 20; ++y) {
      for (std::int32_t x = X - 20; x < X + Size + Frames * 2 + 20; ++x) {
        const double dx = (x + 0.5 - left - Radius) / Radius;
        const double dy = (y + 0.5 - Top - Radius) / Radius;
        const double r2 = dx * dx + dy * dy;
        state.IntensityPlane[y * FrameWidth + x] =
            static_cast<std::int16_t>(std::lround(r2 < 1 ? 150 + 150 * (1 - r2) : 150));
      }
    }
  };
  paint(X);
  TrackLoss loss = TakenAt(Size, Size);
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int32_t frame = 1; frame <= Frames; ++frame) {
    const double left = X + Speed * frame;
    paint(left);
    const auto windowX = static_cast<std::int32_t>(std::lround(left));
    const LossFigures figures =
        loss.Judge(state, 0, windowX, Top, SearchSpread{1, 1}, Size, Size + 1);
    EXPECT_LE(std::abs(figures.offsetX), 1) << "frame " << frame;
    EXPECT_FALSE(figures.lost) << "frame " << frame << ", share " << figures.share;
  }
}

// A shaded dome growing 1.2 % a frame in a rectangle that keeps its first size: once the
// reference has seen it grow (a refresh took the next size), the share follows the dome's pixels
// inside the rectangle rather than lagging a size behind (which overstates it).
TEST_F(TrackLossTest, AGrowingObjectIsMeasuredAtItsPresentSize) {
  constexpr std::int32_t Size = 30, Frames = 50, Margin = 30, FirstResized = 10;
  constexpr double Growth = 1.012;
  constexpr double Centre = Size / 2.0;
  const auto radius = [&](std::int32_t frame) { return Centre * std::pow(Growth, frame); };
  const auto paint = [&](std::int32_t frame) {
    const double r = radius(frame);
    for (std::int32_t y = Top - Margin; y < Top + Size + Margin; ++y) {
      for (std::int32_t x = X - Margin; x < X + Size + Margin; ++x) {
        const double dx = (x + 0.5 - X - Centre) / r, dy = (y + 0.5 - Top - Centre) / r;
        const double r2 = dx * dx + dy * dy;
        state.IntensityPlane[y * FrameWidth + x] =
            static_cast<std::int16_t>(std::lround(r2 < 1 ? 150 + 150 * (1 - r2) : 150));
      }
    }
  };
  paint(0);
  TrackLoss loss = TakenAt(Size, Size);
  ASSERT_FALSE(JudgeSearch(loss).lost);
  double worst = 0, sum = 0;
  for (std::int32_t frame = 1; frame < Frames; ++frame) {
    paint(frame);
    // The dome's pixels inside the rectangle (the reference's place, one row up), and all of them.
    const double r = radius(frame);
    std::int32_t inside = 0, area = 0;
    for (std::int32_t y = Top - Margin; y < Top + Size + Margin; ++y) {
      for (std::int32_t x = X - Margin; x < X + Size + Margin; ++x) {
        const double dx = x + 0.5 - X - Centre, dy = y + 0.5 - Top - Centre;
        if (dx * dx + dy * dy >= r * r) continue;
        ++area;
        if (x >= X && x < X + Size && y >= Top - 1 && y < Top + Size - 1) ++inside;
      }
    }
    const double truth = static_cast<double>(inside) / area;
    const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Size, Size);
    if (frame < FirstResized) continue;
    worst = std::max(worst, std::abs(figures.share - truth));
    sum += figures.share - truth;
  }
  // A size behind, the share is 0.09 too high on average and up to 0.13.
  EXPECT_LE(sum / (Frames - FirstResized), 0.03);
  EXPECT_LE(worst, 0.07);
}

// The rectangle slid off the patch by some columns or rows (the patch itself unchanged, in
// reach): the reference is found where it is, and the share of it inside the rectangle decides.
TEST_F(TrackLossTest, ARectangleThatSlidOffThePatchIsLostOnceHalfOfItIsOutside) {
  const struct {
    std::int32_t dx, dy;  // the rectangle against the patch: columns right, rows down
    bool lost;
  } cases[] = {{0, 0, false}, {4, 0, false},  {-9, 0, false}, {11, 0, true}, {-11, 0, true},
               {0, 9, false}, {0, -11, true}, {6, 5, false},  {8, 8, true}};
  for (const auto& c : cases) {
    FillTexture(state.IntensityPlane);
    TrackLoss loss = TakenAt();
    ASSERT_FALSE(JudgeSearch(loss).lost);
    const LossFigures figures = loss.Judge(state, 0, X + c.dx, Top + c.dy, SearchSpread{1, 1});
    EXPECT_EQ(figures.offsetX, -c.dx);
    EXPECT_EQ(figures.offsetY, -c.dy);
    // The rectangle lies one row above the window found, as it lay above the reference's rows.
    EXPECT_NEAR(figures.share,
                (Side - std::abs(c.dx)) * (Side - std::abs(c.dy)) / double{Side * Side},
                ShareTolerance);
    EXPECT_EQ(figures.lost, c.lost) << "rectangle moved by " << c.dx << ", " << c.dy;
  }
}

// A bright textured disc on a flat background, its box selected: the corners of the box show the
// background, so the object is the disc. The rectangle slid diagonally off it keeps more of the
// disc than of the box (the disc lies in its middle): the share and the verdict follow the disc's
// pixels inside the rectangle, counted here as the truth of the loss benchmark counts them.
//
// The same with a shaded disc lit from one side, whose dark side is as dark as the background: it
// is still part of the disc (only the box's corners are set apart).
TEST_F(TrackLossTest, TheBackgroundRoundADiscIsNotPartOfTheObject) {
  constexpr std::int32_t Flat = 40;
  constexpr double Centre = (Side - 1) / 2.0, Radius = Side / 2.0;
  const auto inDisc = [&](std::int32_t j, std::int32_t i) {
    return (j - Centre) * (j - Centre) + (i - Centre) * (i - Centre) <= Radius * Radius;
  };
  // The texture's rows run upwards from 149 at the disc's top: a grain on which the disc slid
  // beyond the search's reach is still placed to the pixel.
  const auto textured = [](std::int32_t j, std::int32_t i) {
    return static_cast<std::int16_t>(300 + TextureValue(X + j, 149 - i) % 200);
  };
  // Lit from the left and below: the right and upper part is as dark as the background (v is the
  // height over the centre).
  const auto shaded = [&](std::int32_t j, std::int32_t i) {
    const double u = (j - Centre) / Radius, v = (Centre - i) / Radius;
    const double z = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    return static_cast<std::int16_t>(
        std::lround(Flat + 400 * std::max(0.0, -0.5 * u - 0.5 * v + 0.7 * z)));
  };
  const struct {
    std::int32_t dx, dy;  // the rectangle against the disc's box: columns right, rows down
  } slides[] = {{0, 0}, {6, 6}, {-6, 6}, {6, -6}, {8, 8}, {12, 0}, {0, -9}, {9, 9}};
  const struct {
    const char* name;
    bool textured;
    std::function<std::int16_t(std::int32_t, std::int32_t)> value;  // at column j, row i
  } discs[] = {{"textured", true, textured}, {"shaded", false, shaded}};
  for (const auto& disc : discs) {
    SCOPED_TRACE(disc.name);
    for (const auto& c : slides) {
      state.IntensityPlane.fill(Flat);
      for (std::int32_t i = 0; i < Side; ++i)
        for (std::int32_t j = 0; j < Side; ++j)
          if (inDisc(j, i)) state.IntensityPlane[(Top + i) * FrameWidth + X + j] = disc.value(j, i);
      TrackLoss loss = TakenAt();
      ASSERT_FALSE(JudgeSearch(loss).lost);
      // The disc's pixels inside the rectangle: reference columns dx .. dx + Side - 1, reference
      // rows dy .. Side - 1 + dy.
      std::int32_t inside = 0, area = 0;
      for (std::int32_t i = 0; i < Side; ++i) {
        for (std::int32_t j = 0; j < Side; ++j) {
          if (!inDisc(j, i)) continue;
          ++area;
          if (j >= c.dx && j < c.dx + Side && i >= c.dy && i < Side + c.dy) ++inside;
        }
      }
      const double truth = static_cast<double>(inside) / area;
      const double box = (Side - std::abs(c.dx)) * (Side - std::abs(c.dy)) / double{Side * Side};
      const LossFigures figures = loss.Judge(state, 0, X + c.dx, Top + c.dy, SearchSpread{1, 1});
      // Beyond the search's reach round the rectangle (half the side and a pixel) the disc is
      // placed a pixel off, which only a texture tells.
      const bool reached = std::abs(c.dx) <= Side / 2 + 1 && std::abs(c.dy) <= Side / 2 + 1;
      if (reached || disc.textured) {
        EXPECT_NEAR(figures.share, truth, 0.02)
            << "rectangle moved by " << c.dx << ", " << c.dy << "; the box's share " << box;
      }
      EXPECT_EQ(figures.lost, truth < 0.5)
          << "rectangle moved by " << c.dx << ", " << c.dy << ", share " << figures.share;
    }
  }
}

// A wide ellipse in its box (30 x 12), textured but for its right end, which is as dark as the
// background round it: that end lies inside the ellipse the box holds, so it is still the
// object, and only the box's corners are set apart. The rectangle slid along the ellipse's
// length leaves parts of it outside: the share and the verdict follow the ellipse's pixels
// inside the rectangle.
TEST_F(TrackLossTest, TheDarkEndOfAWideEllipseIsStillTheObject) {
  constexpr std::int32_t Width = 30, Height = 12, DarkFrom = 22, Flat = 40;
  const auto inEllipse = [](std::int32_t j, std::int32_t i) {
    const double u = (j - (Width - 1) / 2.0) / (Width / 2.0);
    const double v = (i - (Height - 1) / 2.0) / (Height / 2.0);
    return u * u + v * v <= 1.0;
  };
  for (const std::int32_t dx : {0, -8, -14, 8}) {
    state.IntensityPlane.fill(Flat);
    for (std::int32_t i = 0; i < Height; ++i)
      for (std::int32_t j = 0; j < Width; ++j)
        if (inEllipse(j, i) && j < DarkFrom)
          state.IntensityPlane[(Top + i) * FrameWidth + X + j] =
              static_cast<std::int16_t>(300 + TextureValue(X + j, Top + i) % 200);
    TrackLoss loss = TakenAt(Width, Height);
    ASSERT_FALSE(JudgeSearch(loss).lost);
    std::int32_t inside = 0, area = 0;
    for (std::int32_t i = 0; i < Height; ++i) {
      for (std::int32_t j = 0; j < Width; ++j) {
        if (!inEllipse(j, i)) continue;
        ++area;
        if (j >= dx && j < dx + Width) ++inside;
      }
    }
    const double truth = static_cast<double>(inside) / area;
    const LossFigures figures = loss.Judge(state, 0, X + dx, Top, SearchSpread{1, 1});
    EXPECT_EQ(figures.offsetX, -dx);
    EXPECT_NEAR(figures.share, truth, 0.02) << "rectangle moved by " << dx;
    EXPECT_EQ(figures.lost, truth < 0.5)
        << "rectangle moved by " << dx << ", share " << figures.share;
  }
}

// The left twelve columns of the patch are painted black for one frame; when the cover has gone,
// its points count again only from their second frame shown (a cover's texture matching a point
// by chance for one frame does not bring it back): lost while covered and one frame after, held
// from then on.
TEST_F(TrackLossTest, PointsBackFromUnderACoverCountFromTheirSecondFrameShown) {
  constexpr std::int32_t Covered = 12;
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  const auto judge = [&] { return loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Side, Side); };
  for (std::int32_t y = Top; y < Top + Side; ++y)
    for (std::int32_t c = X; c < X + Covered; ++c) state.IntensityPlane[y * FrameWidth + c] = 0;
  const LossFigures covered = judge();
  EXPECT_TRUE(covered.lost) << "share " << covered.share;
  EXPECT_LE(covered.share, (Side - Covered) / double{Side} + 0.1);
  FillTexture(state.IntensityPlane);
  const LossFigures back = judge();
  EXPECT_TRUE(back.lost) << "share " << back.share;
  EXPECT_LE(back.share, (Side - Covered) / double{Side} + 0.1);
  const LossFigures again = judge();
  EXPECT_FALSE(again.lost);
  EXPECT_NEAR(again.share, 1.0, ShareTolerance);
}

// A wide, low reference (30 x 12) is sampled over its own width and height: sliding 10 columns
// off it leaves two thirds inside, 16 columns less than half.
TEST_F(TrackLossTest, AWideReferenceIsJudgedOverItsOwnWidth) {
  constexpr std::int32_t Width = 30, Height = 12;
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, X, Top, Width, Height));
  TrackLoss loss;
  loss.TakeReference(state);
  SearchSpread spread;
  std::int32_t outX = 0, outTop = 0;
  const std::int32_t score = FindTemplate(state, X, Top - 1, SearchRadius, outX, outTop, &spread);
  const LossFigures first = loss.Judge(state, score, outX, outTop, spread, Width, Height + 1);
  EXPECT_FALSE(first.lost);
  EXPECT_DOUBLE_EQ(first.contrast,
                   static_cast<double>(spread.scoreSum) / spread.positions / (Width * Height));
  const LossFigures ten = loss.Judge(state, 0, X + 10, Top, SearchSpread{1, 1}, Width, Height + 1);
  EXPECT_EQ(ten.offsetX, -10);
  EXPECT_NEAR(ten.share, 20.0 / 30.0, ShareTolerance);
  EXPECT_FALSE(ten.lost);
  const LossFigures sixteen =
      loss.Judge(state, 0, X + 16, Top, SearchSpread{1, 1}, Width, Height + 1);
  EXPECT_EQ(sixteen.offsetX, -16);
  EXPECT_NEAR(sixteen.share, 14.0 / 30.0, ShareTolerance);
  EXPECT_TRUE(sixteen.lost);
}

// The whole picture brighter and of more contrast: the patch is still the same patch.
TEST_F(TrackLossTest, ABrighterPictureDoesNotLoseThePatch) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int16_t& value : state.IntensityPlane)
    value = static_cast<std::int16_t>(std::min(511, 40 + value * 13 / 10));
  ASSERT_TRUE(ExtractTemplate(state, X, Top, Side, Side));
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_FALSE(figures.lost);
  EXPECT_GT(figures.share, 0.8);  // at most 0.95: one row lies outside the rectangle
}

// An acquisition's template is one pixel narrower and lower than the rectangle's later ones;
// the reference is compared from the top edge the search reports, so an unchanged patch stays
// unchanged.
TEST_F(TrackLossTest, ALargerLaterTemplateIsComparedFromTheSameTopEdge) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt(Side, Side);
  ASSERT_FALSE(JudgeSearch(loss).lost);
  ASSERT_TRUE(ExtractTemplate(state, X, Top, Side + 1, Side + 1));
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_NEAR(figures.share, 1.0, ShareTolerance);
  EXPECT_FALSE(figures.lost);
}

// Measured on the first search only: a uniform patch stays lost when texture appears around it.
TEST_F(TrackLossTest, TheContrastIsMeasuredOnTheFirstSearchOnly) {
  state.IntensityPlane.fill(300);
  TrackLoss loss = TakenAt();
  ASSERT_EQ(JudgeSearch(loss).contrast, 0.0);
  FillTexture(state.IntensityPlane);
  const LossFigures later = JudgeSearch(loss);
  EXPECT_EQ(later.contrast, 0.0);
  EXPECT_TRUE(later.lost);
}

// The patch turns slowly into another texture, 4 % a frame: the reference follows (it takes the
// patch's look every five frames), so the track is held to the end, though nothing of the
// first look is left.
TEST_F(TrackLossTest, ASlowChangeOfThePatchIsFollowed) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int32_t frame = 1; frame <= 25; ++frame) {
    for (std::int32_t r = 0; r < FrameHeight; ++r)
      for (std::int32_t c = 0; c < FrameWidth; ++c)
        state.IntensityPlane[r * FrameWidth + c] = static_cast<std::int16_t>(
            (TextureValue(c, r) * (25 - frame) + TextureValue(c + 5000, r) * frame) / 25);
    const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Side, Side + 1);
    EXPECT_FALSE(figures.lost) << "frame " << frame << ", share " << figures.share;
  }
}

// A bar covers the patch from the left, one column every other frame, slowly enough for the
// reference to be refreshed on the way: the covered points never become part of it, so the
// track is lost once about half of the patch is covered.
TEST_F(TrackLossTest, ASlowlyCoveredPatchIsLostOnceHalfOfItIsCovered) {
  FillTexture(state.IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int32_t frame = 1; frame <= 2 * Side; ++frame) {
    const std::int32_t covered = frame / 2;
    for (std::int32_t r = 0; r < FrameHeight; ++r)
      for (std::int32_t c = X - 30; c < X + covered; ++c)
        state.IntensityPlane[r * FrameWidth + c] = 0;
    const LossFigures figures = loss.Judge(state, 0, X, Top, SearchSpread{1, 1}, Side, Side + 1);
    if (covered <= 6) {
      EXPECT_FALSE(figures.lost) << covered << " covered, share " << figures.share;
    }
    if (covered >= 12) {
      EXPECT_TRUE(figures.lost) << covered << " covered, share " << figures.share;
    }
  }
}

// A patch at the frame's right edge moves out of the picture while the rectangle stays at the
// edge: what lies beyond the frame is missing. Held while less than half is out.
// The wider patch is sampled every other pixel, and the reach of the search round the window is
// an odd number of pixels: the patch is still found in the window's rows. (Its texture differs
// from pixel to pixel, so it is found only on the sampling grid: the shifts are even.)
TEST_F(TrackLossTest, APatchLeavingThePictureIsLostOnceHalfOfItIsOut) {
  constexpr std::int32_t Wide = 30;
  const struct {
    std::int32_t size;
    std::int32_t out;  // columns of the patch beyond the right edge
    bool lost;
  } cases[] = {{Side, 0, false}, {Side, 5, false}, {Side, 9, false}, {Side, 10, true},
               {Side, 15, true}, {Wide, 0, false}, {Wide, 8, false}, {Wide, 12, false},
               {Wide, 16, true}, {Wide, 22, true}};
  for (const auto& c : cases) {
    const std::int32_t Left = FrameWidth - c.size;
    const auto scene = [this](std::int32_t shift) {
      for (std::int32_t r = 0; r < FrameHeight; ++r)
        for (std::int32_t x = 0; x < FrameWidth; ++x)
          state.IntensityPlane[r * FrameWidth + x] = TextureValue(x - shift, r);
    };
    scene(0);
    ASSERT_TRUE(ExtractTemplate(state, Left, Top, c.size, c.size));
    TrackLoss loss;
    loss.TakeReference(state);
    SearchSpread spread;
    std::int32_t outX = 0, outTop = 0;
    const std::int32_t score =
        FindTemplate(state, Left, Top - 1, SearchRadius, outX, outTop, &spread);
    ASSERT_FALSE(loss.Judge(state, score, outX, outTop, spread).lost);
    scene(c.out);
    const LossFigures figures =
        loss.Judge(state, 0, Left, Top, SearchSpread{1, 1}, c.size, c.size + 1);
    EXPECT_EQ(figures.lost, c.lost)
        << c.out << " of " << c.size << " columns out, share " << figures.share;
    // Never more than what is still in the picture, bar points that match by chance.
    EXPECT_LE(figures.share, static_cast<double>(c.size - c.out) / c.size + 0.2);
  }
}

}  // namespace
}  // namespace vantrel::testing
