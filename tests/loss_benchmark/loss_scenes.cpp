/*
 * Draws synthetic test scenes as grey frames together with the truth about where the object can be
 * seen. LossScenes builds the list; each scene carries a function that turns a frame number into a
 * state (place, size, angle, brightness, bar), and Render paints that state over a background
 * pixel by pixel. Nothing is carried from frame to frame, and the noise comes from a hash of
 * pixel, frame and seed, so a frame can be rendered alone, in any order and repeatedly with the
 * same result. Selection relies on this when it renders frame 0 again to find the starting
 * rectangle.
 */
#include "loss_benchmark/loss_scenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vantrel::testing {

namespace {

constexpr double Pi = std::numbers::pi;

// Negative coordinates are welcome: the casts and products wrap round in unsigned arithmetic,
// which is well defined, so a given point and seed keep the same value in each run.
std::uint32_t Hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Uses the low 24 bits, divided by 2 to the 24th, so the result can be 0 but stays below 1.
double Unit(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  return (Hash(x, y, seed) & 0xffffff) / double{0x1000000};
}

// Smooth random values on a lattice of `cell` pixels, 0..1: texture that moves and turns with
// sub-pixel precision.
double ValueNoise(double x, double y, double cell, std::uint32_t seed) {
  // std::floor, not a plain cast, finds the lattice cell: -0.5 belongs to cell -1, while a cast
  // would put it in cell 0 and fold the pattern at zero.
  const double u = x / cell, v = y / cell;
  const double fu = std::floor(u), fv = std::floor(v);
  const auto ix = static_cast<std::int64_t>(fu), iy = static_cast<std::int64_t>(fv);
  // The weight 3t² - 2t³ has slope 0 at both ends, so neighbouring cells join without a crease.
  // For t = 0.25 it is 0.0625 * 2.5, about 0.156.
  const double su = (u - fu) * (u - fu) * (3 - 2 * (u - fu));
  const double sv = (v - fv) * (v - fv) * (3 - 2 * (v - fv));
  // Blends the cell's four corner values, first along x on the upper and lower edge, then along y.
  // Neighbouring cells share corners, which makes the result continuous.
  const double top = Unit(ix, iy, seed) * (1 - su) + Unit(ix + 1, iy, seed) * su;
  const double bottom = Unit(ix, iy + 1, seed) * (1 - su) + Unit(ix + 1, iy + 1, seed) * su;
  return top * (1 - sv) + bottom * sv;
}

// Normal noise of deviation 1, the same for the same pixel, frame and seed.
double Gaussian(std::int64_t x, std::int64_t y, std::uint32_t frame) {
  // This is the Box-Muller method, which makes one normal value from two uniform ones. Unit can
  // return 0, whose logarithm is infinite; the floor of 1e-9 limits the result to about 6.4
  // deviations. Frame 0 takes seeds 101 and 102, frame 1 takes 103 and 104, so no two frames share
  // a seed.
  const double a = std::max(Unit(x, y, frame * 2 + 101), 1e-9);
  const double b = Unit(x, y, frame * 2 + 102);
  return std::sqrt(-2 * std::log(a)) * std::cos(2 * Pi * b);
}

// Share of the pixel centred on `p` that the interval [from, to) covers.
double Cover(double p, double from, double to) {
  // Pixel 10 spans 9.5 to 10.5, so an interval starting at 10.2 and ending far to the right covers
  // 0.3 of it. Where the two do not meet the difference is negative and is clamped to 0.
  return std::clamp(std::min(p + 0.5, to) - std::max(p - 0.5, from), 0.0, 1.0);
}

// A lit sphere of radius 1 at (u, v), light from the upper left: 0..1.
double Sphere(double u, double v) {
  // Pixels on the soft rim can lie slightly outside the radius. There z is set to 0, which avoids
  // the root of a negative number. The side turned away from the light would come out negative and
  // is cut to black; the centre gives 0.87.
  const double z2 = 1 - u * u - v * v;
  const double z = z2 > 0 ? std::sqrt(z2) : 0.0;
  return std::max(0.0, -0.35 * u - 0.35 * v + 0.87 * z);
}

// The discs of the cluttered background, near the object's path: centre as shares of the frame,
// radius as a share of the object's size, brightness.
struct Distractor {
  double x, y, radius, brightness;
};
// The order matters where discs meet, since BackgroundValue stops at the first one that touches a
// pixel.
constexpr Distractor Distractors[] = {{0.30, 0.28, 1.00, 0.90}, {0.55, 0.26, 0.90, 1.00},
                                      {0.78, 0.34, 1.05, 0.85}, {0.42, 0.72, 1.00, 0.95},
                                      {0.66, 0.75, 0.95, 0.90}, {0.15, 0.70, 1.00, 1.00}};
constexpr double ClutterObjectSize = 18;  // the size the distractors copy, at scale 1

// The object centred at (cx, cy), `size` its radius or half its side: upright, at full
// brightness, in plain view.
SceneState ObjectAt(double cx, double cy, double size) {
  SceneState s;
  s.cx = cx;
  s.cy = cy;
  s.size = size;
  return s;
}

// The object behind a bar of the given place and size.
SceneState Behind(SceneState s, double left, double top, double width, double height) {
  // The state arrives as a copy and is returned changed, so the call can be wrapped round
  // ObjectAt. The place is the bar's upper left corner in pixels, and Render draws no bar unless
  // occluder is set.
  s.occluder = true;
  s.occluderLeft = left;
  s.occluderTop = top;
  s.occluderWidth = width;
  s.occluderHeight = height;
  return s;
}

}  // namespace

// The scale is 1 for a frame of 320 x 240 and follows the tighter side: 640 x 360 gives the
// smaller of 2 and 1.5, so sizes multiplied by it grow by 1.5.
LossScene::LossScene(SceneDescription description, std::int32_t width, std::int32_t height)
    : description_(std::move(description)),
      width_(width),
      height_(height),
      scale_(std::min(width / 320.0, height / 240.0)) {}

SceneState LossScene::StateAt(std::int32_t index) const {
  return description_.state(index, width_, height_, scale_);
}

// The edge is a ramp one pixel wide, centred on the outline. A disc of size 18 covers a pixel
// fully at distance 17.5, by half at 18 and not at all from 18.5. Render takes 0.5 as the limit
// for its mask, which is therefore the outline itself.
double LossScene::ObjectCoverage(const SceneState& s, double x, double y) const {
  const double dx = x - s.cx, dy = y - s.cy;
  if (description_.shape == ObjectShape::ShadedDisc)
    return std::clamp(s.size + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
  // Turns the offset back by the object's angle, so that the square can be tested along its own
  // axes. ObjectValue does the same turn; the two must agree or the shading would slip against the
  // shape.
  const double u = std::cos(s.angle) * dx + std::sin(s.angle) * dy;
  const double v = -std::sin(s.angle) * dx + std::cos(s.angle) * dy;
  return std::clamp(0.5 + s.size - std::abs(u), 0.0, 1.0) *
         std::clamp(0.5 + s.size - std::abs(v), 0.0, 1.0);
}

double LossScene::ObjectValue(const SceneState& s, double x, double y) const {
  const double dx = x - s.cx, dy = y - s.cy;
  // Division by the size makes the outline lie at 1, so shading and texture grow and shrink with
  // the object. The size must not be 0.
  const double u = (std::cos(s.angle) * dx + std::sin(s.angle) * dy) / s.size;
  const double v = (-std::sin(s.angle) * dx + std::cos(s.angle) * dy) / s.size;
  switch (description_.shape) {
    case ObjectShape::ShadedDisc:
      return 70 + 170 * Sphere(u, v);
    case ObjectShape::GradientSquare:
      // At the corners, where u and v are both 1 or both -1, the value is 185 or 35, so the slope
      // stays clear of black and white at gain 1.
      return 110 + 50 * u + 25 * v;
    // The side runs from -1 to 1, which becomes 32 texture units, or nearly 11 cells of 3,
    // whatever the object's size in pixels.
    case ObjectShape::TexturedSquare:
      // Texture fixed to the object: it moves and turns with it.
      return 40 + 190 * ValueNoise(u * 16 + 100, v * 16 + 100, 3.0, 7);
  }
  return 0;
}

double LossScene::BackgroundValue(double x, double y) const {
  switch (description_.background) {
    case SceneBackground::Flat:
      return 30;
    case SceneBackground::Gradient:
      // Rises from 20 in the upper left corner to nearly 180 in the lower right.
      return 20 + 120 * (x / width_) + 40 * (y / height_);
    case SceneBackground::Texture:
      // The seed differs from those of the object's and the bar's texture (7 and 11), so the three
      // patterns are not copies of one another.
      return 30 + 90 * ValueNoise(x, y, 5.0 * scale_, 3);
    case SceneBackground::Clutter: {
      for (const Distractor& d : Distractors) {
        const double r = d.radius * ClutterObjectSize * scale_;
        const double dx = x - d.x * width_, dy = y - d.y * height_;
        // The same soft edge as the object's disc, and the same shading formula below, make a
        // distractor look like the tracked ball apart from its size and brightness.
        const double cover = std::clamp(r + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
        if (cover > 0)
          return 30 * (1 - cover) + cover * d.brightness * (70 + 170 * Sphere(dx / r, dy / r));
      }
      return 30;
    }
  }
  return 0;
}

// Paints in a fixed order: background, object, bar, gain, highlight, noise, rounding. Picture and
// mask are made in the same pass from the same coverage values, so they cannot drift apart.
SceneFrame LossScene::Render(std::int32_t index) const {
  const SceneState s = StateAt(index);
  SceneFrame frame;
  frame.width = width_;
  frame.height = height_;
  const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  frame.grey.resize(pixels);
  frame.objectMask.assign(pixels, 0);
  // The highlight: a small spot that stays white, in the corner away from every path.
  const double spotX = width_ - 14 * scale_, spotY = 14 * scale_, spotRadius = 4 * scale_;
  for (std::int32_t y = 0; y < height_; ++y) {
    for (std::int32_t x = 0; x < width_; ++x) {
      double value = BackgroundValue(x, y);
      const double cover = ObjectCoverage(s, x, y);
      // Mixing by coverage lets the object move by fractions of a pixel: at a cover of 0.25 a
      // background of 30 and an object of 230 give 80.
      if (cover > 0) value = value * (1 - cover) + ObjectValue(s, x, y) * cover;
      double hidden = 0;
      if (s.occluder) {
        // The product of the two shares is the part of the pixel's area under the bar, because the
        // bar is never turned.
        hidden = Cover(x, s.occluderLeft, s.occluderLeft + s.occluderWidth) *
                 Cover(y, s.occluderTop, s.occluderTop + s.occluderHeight);
        // Texture fixed to the bar, so that it moves with it.
        const double bar =
            130 + 120 * ValueNoise(x - s.occluderLeft + 500, y - s.occluderTop, 4.0 * scale_, 11);
        value = value * (1 - hidden) + bar * hidden;
      }
      // The gain acts on the finished picture, bar included. It comes before the highlight, which
      // would otherwise dim or brighten along with the rest.
      value *= s.gain;
      if (description_.highlight && std::hypot(x - spotX, y - spotY) <= spotRadius) value = 255;
      if (description_.noise > 0) value += description_.noise * Gaussian(x, y, index);
      const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      // The clamp must come before the cast, or a value above 255 would wrap round to a dark one:
      // 260 would become 4. A ball of 230 at gain 1.5 thus ends at 255.
      frame.grey[i] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      // A pixel belongs to the object if the object covers at least half of it and the bar less
      // than half. The mask therefore holds just what can be seen, and shrinks as the object goes
      // behind the bar.
      frame.objectMask[i] = cover >= 0.5 && hidden < 0.5 ? 1 : 0;
    }
  }
  // The object's whole area, wherever it lies: its pixel centres inside its outline.
  const double reach = s.size * std::sqrt(2.0) + 2;
  // The loop is deliberately not limited to the frame. An object that is leaving keeps its full
  // area here while its mask empties, and the bar is ignored too, so mask and area together tell
  // how much is still in view.
  for (auto y = static_cast<std::int32_t>(std::floor(s.cy - reach)); y <= s.cy + reach; ++y)
    for (auto x = static_cast<std::int32_t>(std::floor(s.cx - reach)); x <= s.cx + reach; ++x)
      if (ObjectCoverage(s, static_cast<double>(x), static_cast<double>(y)) >= 0.5)
        ++frame.objectArea;
  return frame;
}

// Gives the smallest box round the object's visible pixels in frame 0, with right and bottom
// inclusive. The box starts inside out so that the first pixel found replaces each side. If no
// pixel were found it would stay that way, so a scene must show its object in frame 0.
SceneBox LossScene::Selection() const {
  const SceneFrame frame = Render(0);
  SceneBox box{width_, height_, -1, -1};
  for (std::int32_t y = 0; y < height_; ++y) {
    for (std::int32_t x = 0; x < width_; ++x) {
      if (!frame.objectMask[static_cast<std::size_t>(y) * width_ + x]) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// The order of the entries is the order in which the scenes are returned. The state functions
// receive frame number, width, height and scale. A step multiplied by k grows with the frame; one
// without k is the same number of pixels at any frame size.
std::vector<LossScene> LossScenes(std::int32_t width, std::int32_t height) {
  using S = SceneState;
  std::vector<SceneDescription> d;
  // A path round the middle of the frame, at most about 3 pixels a frame (at scale 1).
  const auto loop = [](std::int32_t i, double w, double h, double k, double size) {
    // The vertical swing runs twice as fast as the horizontal one, which draws a figure of eight
    // that starts in the middle and closes after 80 frames. At scale 1 the first step is about 3.1
    // pixels across and 3.9 down.
    return ObjectAt(w / 2 + 40 * k * std::sin(2 * Pi * i / 80),
                    h / 2 + 25 * k * std::sin(4 * Pi * i / 80), size * k);
  };

  // Scenes to tune on.
  d.push_back({"ball-flat", "shaded ball, plain background, round the middle", SceneGroup::Tuning,
               60, SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Flat, false, 0,
               [=](std::int32_t i, double w, double h, double k) { return loop(i, w, h, k, 18); }});
  d.push_back({"ball-slow", "shaded ball moving 0.6 px a frame: the rectangle drifts off it",
               SceneGroup::Tuning, 100, SceneEncoding::Png, ObjectShape::ShadedDisc,
               SceneBackground::Flat, false, 0, [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.3 + 0.6 * i, h * 0.5, 18 * k);
               }});
  d.push_back({"occluded-passing", "textured square hidden by a bar passing at 12 px a frame",
               SceneGroup::Tuning, 30, SceneEncoding::Png, ObjectShape::TexturedSquare,
               SceneBackground::Texture, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 // At 320 x 240 the square's centre is at 112 + 2i and the bar's left edge at 287
                 // - 12i. They first overlap at frame 12, the square is fully hidden at frame 14
                 // (124 to 156 behind 119 to 169), and it is clear again from frame 18.
                 return Behind(ObjectAt(w * 0.35 + 2 * i, h * 0.5, 16 * k),
                               w * 0.35 + 25 * k + 150 - 12 * i, h * 0.5 - 30 * k, 50 * k, 60 * k);
               }});
  d.push_back({"leaving-right", "textured square leaving the picture at 3.5 px a frame (scaled)",
               SceneGroup::Tuning, 40, SceneEncoding::Png, ObjectShape::TexturedSquare,
               SceneBackground::Texture, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 // At 320 x 240 the centre starts at 260. The right side crosses the edge at frame
                 // 13, and from frame 22 the square is wholly outside.
                 return ObjectAt(w - 60 * k + 3.5 * k * i, h * 0.45, 16 * k);
               }});
  d.push_back({"fast", "textured square at 9 px a frame, then 13 (beyond the search)",
               SceneGroup::Tuning, 24, SceneEncoding::Png, ObjectShape::TexturedSquare,
               SceneBackground::Texture, false, 0, [](std::int32_t i, double, double h, double k) {
                 // The min and max split the path at frame 10 without a jump: at scale 1, frame 12
                 // is at 30 + 90 + 26 = 146.
                 return ObjectAt(30 * k + 9 * std::min(i, 10) + 13 * std::max(0, i - 10), h * 0.5,
                                 16 * k);
               }});
  d.push_back({"brightening", "ball on a gradient brightening by 60 %, a highlight clips",
               SceneGroup::Tuning, 60, SceneEncoding::Png, ObjectShape::ShadedDisc,
               SceneBackground::Gradient, true, 0,
               [](std::int32_t i, double w, double h, double k) {
                 S s = ObjectAt(w * 0.4 + 1.0 * i, h * 0.55, 18 * k);
                 // Dividing by 59, the last of the 60 frames, makes the gain reach exactly 1.6
                 // there. Changing the frame count means changing this number as well.
                 s.gain = 1 + 0.6 * i / 59.0;
                 return s;
               }});
  d.push_back({"noisy", "shaded ball, sensor noise of 10 grey levels", SceneGroup::Tuning, 50,
               SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Flat, false, 10,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.3 + 2 * i, h * 0.35 + 1 * i, 18 * k);
               }});
  d.push_back({"rotating", "shaded square turning 1.5 degrees a frame", SceneGroup::Tuning, 60,
               SceneEncoding::Png, ObjectShape::GradientSquare, SceneBackground::Flat, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 S s = ObjectAt(w * 0.5, h * 0.5, 16 * k);
                 // Converts degrees to radians; the last frame, 59, stands at 88.5 degrees.
                 s.angle = 1.5 * i * Pi / 180;
                 return s;
               }});
  d.push_back({"vp8", "shaded ball on a gradient, VP8", SceneGroup::Tuning, 50, SceneEncoding::Vp8,
               ObjectShape::ShadedDisc, SceneBackground::Gradient, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.25 + 3 * i, h * 0.5 - 1 * i, 18 * k);
               }});

  // Scenes held out.
  d.push_back({"ball-gradient", "shaded ball on a gradient, round the middle", SceneGroup::HeldOut,
               60, SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Gradient, false, 0,
               [=](std::int32_t i, double w, double h, double k) { return loop(i, w, h, k, 18); }});
  d.push_back({"occluded-behind-bar", "ball passing behind a still bar at 2 px a frame",
               SceneGroup::HeldOut, 60, SceneEncoding::Png, ObjectShape::ShadedDisc,
               SceneBackground::Flat, false, 0, [](std::int32_t i, double w, double h, double k) {
                 // The bar's place does not depend on i, so it stands still. At 320 x 240 it spans
                 // 160 to 205, wider than the ball's 36 pixels, and hides the ball completely from
                 // frame 32 to 36.
                 return Behind(ObjectAt(w * 0.5 - 45 * k + 2 * i, h * 0.5, 18 * k), w * 0.5,
                               h * 0.5 - 40 * k, 45 * k, 80 * k);
               }});
  d.push_back({"jpeg", "textured square at 3 px a frame, JPEG quality 40", SceneGroup::HeldOut, 40,
               SceneEncoding::Jpeg, ObjectShape::TexturedSquare, SceneBackground::Texture, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.3 + 3 * i, h * 0.6 - 1 * i, 16 * k);
               }});
  d.push_back({"growing", "shaded ball growing 1.2 % a frame", SceneGroup::HeldOut, 50,
               SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Gradient, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 // The growth compounds: at scale 1 the radius goes from 14 to about 25 at frame
                 // 49.
                 return ObjectAt(w * 0.45 + 0.5 * i, h * 0.5, 14 * k * std::pow(1.012, i));
               }});
  d.push_back({"clutter", "ball passing between balls like it", SceneGroup::HeldOut, 60,
               SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Clutter, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 // At 240 rows the ball keeps to rows 102 to 138. The discs above end near row 100
                 // and those below start near 150, so it passes between them without being covered
                 // or touching one.
                 return ObjectAt(w * 0.12 + 3 * i, h * 0.5, ClutterObjectSize * k);
               }});
  d.push_back({"sliding-down", "shaded square 9 rows down a frame, one beyond the search",
               SceneGroup::HeldOut, 20, SceneEncoding::Png, ObjectShape::GradientSquare,
               SceneBackground::Texture, false, 0, [](std::int32_t i, double w, double, double k) {
                 return ObjectAt(w * 0.5, 20 * k + 9 * i, 15 * k);
               }});
  d.push_back({"textured-slow", "textured square at 0.4 px a frame, noise of 4 grey levels",
               SceneGroup::HeldOut, 60, SceneEncoding::Png, ObjectShape::TexturedSquare,
               SceneBackground::Texture, false, 4,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.5 - 0.4 * i, h * 0.5 + 0.3 * i, 16 * k);
               }});

  // Scenes added once the rule stood, as new scenes it had never seen (see docs/loss-benchmark.md
  // for what they showed first and what was then changed).
  d.push_back({"ball-diagonal", "shaded ball on a gradient, 1.5 px right and 1 px down a frame",
               SceneGroup::AddedLater, 60, SceneEncoding::Png, ObjectShape::ShadedDisc,
               SceneBackground::Gradient, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.3 + 1.5 * i, h * 0.35 + 1.0 * i, 15 * k);
               }});
  d.push_back({"square-behind-post", "shaded square passing behind a narrow post at 1.5 px a frame",
               SceneGroup::AddedLater, 70, SceneEncoding::Png, ObjectShape::GradientSquare,
               SceneBackground::Flat, false, 0, [](std::int32_t i, double w, double h, double k) {
                 // At 320 x 240 the post is 30 pixels wide and the square 28, so the square is
                 // fully hidden only at frames 36 and 37.
                 return Behind(ObjectAt(w * 0.5 - 40 * k + 1.5 * i, h * 0.45, 14 * k), w * 0.5,
                               h * 0.45 - 35 * k, 30 * k, 70 * k);
               }});
  d.push_back({"textured-fast-noisy", "textured square at 6 px a frame, noise of 8 grey levels",
               SceneGroup::AddedLater, 40, SceneEncoding::Png, ObjectShape::TexturedSquare,
               SceneBackground::Texture, false, 8,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.2 + 6 * i, h * 0.4 + 1 * i, 15 * k);
               }});
  d.push_back({"dimming", "shaded ball on a gradient dimming to 55 %", SceneGroup::AddedLater, 60,
               SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Gradient, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 S s = ObjectAt(w * 0.45 + 0.8 * i, h * 0.45, 17 * k);
                 s.gain = 1 - 0.45 * i / 59.0;
                 return s;
               }});
  d.push_back({"shrinking", "shaded ball shrinking 1 % a frame", SceneGroup::AddedLater, 50,
               SceneEncoding::Png, ObjectShape::ShadedDisc, SceneBackground::Flat, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 // The radius falls from 20 to about 12 at frame 49, at scale 1.
                 return ObjectAt(w * 0.4 + 0.7 * i, h * 0.5, 20 * k * std::pow(0.99, i));
               }});
  d.push_back(
      {"leaving-bottom", "textured square leaving the picture downwards at 3 px a frame (scaled)",
       SceneGroup::AddedLater, 40, SceneEncoding::Png, ObjectShape::TexturedSquare,
       SceneBackground::Texture, false, 0, [](std::int32_t i, double w, double h, double k) {
         // At 240 rows the lower side crosses the edge at frame 12, and the square is wholly
         // outside from frame 22.
         return ObjectAt(w * 0.55, h - 50 * k + 3 * k * i, 15 * k);
       }});
  d.push_back({"vp8-textured", "textured square at 2 px a frame, VP8", SceneGroup::AddedLater, 50,
               SceneEncoding::Vp8, ObjectShape::TexturedSquare, SceneBackground::Texture, false, 0,
               [](std::int32_t i, double w, double h, double k) {
                 return ObjectAt(w * 0.35 + 2 * i, h * 0.55 - 0.5 * i, 15 * k);
               }});

  std::vector<LossScene> scenes;
  // The descriptions are moved out, names and state functions included, so the scenes own them and
  // the emptied list can be dropped.
  for (SceneDescription& description : d)
    scenes.emplace_back(std::move(description), width, height);
  return scenes;
}

}  // namespace vantrel::testing
