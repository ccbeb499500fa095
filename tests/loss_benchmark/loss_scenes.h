// The labelled scenes of the track-loss benchmark: short grey recordings, each with the exact
// pixels of the tracked object in every frame, made by code so that every run sees the same
// frames. The frame size is a value: the same scenes exist for every build, their objects and
// places scaled with the frame (motion per frame stays in pixels, as the search's reach does).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {

// How the frames reach the program.
enum class SceneEncoding { Png, Jpeg, Vp8 };

enum class ObjectShape { ShadedDisc, GradientSquare, TexturedSquare };

// What a scene was used for: tuning the rule, or only reporting it (held out from the start, or
// added once the rule stood, as new scenes it had never seen).
enum class SceneGroup { Tuning, HeldOut, AddedLater };
enum class SceneBackground { Flat, Gradient, Texture, Clutter };

// Where everything is in one frame, in picture pixels (column from the left, row from the top).
struct SceneState {
  double cx = 0, cy = 0;  // the object's centre
  double size = 0;        // its radius, or half its side
  double angle = 0;       // radians
  double gain = 1;        // brightness of everything but the highlight
  bool occluder = false;  // a textured bar in front of the object
  double occluderLeft = 0, occluderTop = 0, occluderWidth = 0, occluderHeight = 0;
};

struct SceneDescription {
  std::string name;
  std::string summary;  // what the scene shows, in a few words
  SceneGroup group = SceneGroup::Tuning;
  std::int32_t frames = 0;
  SceneEncoding encoding = SceneEncoding::Png;
  ObjectShape shape = ObjectShape::ShadedDisc;
  SceneBackground background = SceneBackground::Flat;
  bool highlight = false;  // a small spot that clips at white, away from the object
  double noise = 0;        // standard deviation of the sensor noise, grey levels
  // The state of frame `index`; `scale` is 1 at 320 x 240 and grows with the frame.
  std::function<SceneState(std::int32_t index, double width, double height, double scale)> state;
};

// One frame of a scene: grey values and the object's visible pixels, top row first.
struct SceneFrame {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> grey;
  std::vector<std::uint8_t> objectMask;  // 1 where the object shows: not hidden, in the frame
  std::int64_t objectArea = 0;  // the object's pixels, hidden ones and those off the frame too
};

// An inclusive rectangle in picture coordinates.
struct SceneBox {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class LossScene {
 public:
  LossScene(SceneDescription description, std::int32_t width, std::int32_t height);

  const SceneDescription& Description() const { return description_; }
  SceneFrame Render(std::int32_t index) const;
  // The selection: the box round the object's pixels in frame 0.
  SceneBox Selection() const;

 private:
  SceneState StateAt(std::int32_t index) const;
  // How much of the pixel the object covers (0..1) and its grey value there, before the gain.
  double ObjectCoverage(const SceneState& state, double x, double y) const;
  double ObjectValue(const SceneState& state, double x, double y) const;
  double BackgroundValue(double x, double y) const;

  SceneDescription description_;
  std::int32_t width_, height_;
  double scale_;
};

// Every scene of the benchmark for this frame size, tuning scenes first.
std::vector<LossScene> LossScenes(std::int32_t width, std::int32_t height);

}  // namespace vantrel::testing
