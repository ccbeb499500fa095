// What the dispatcher lets the user choose for a session, as the command line's flags do:
// the source, where the track goes, whether and where the session is recorded, and the loss
// threshold. Remembered between runs; the command line overrides them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/loss_threshold.h"

namespace vantrel {

struct SessionChoices {
  enum class Source { Camera, TestScene, File };
  Source source = Source::Camera;
  std::int32_t cameraIndex = 0;  // as --device takes it
  std::string cameraName;        // finds the camera again when the order of the cameras changes
  std::string filePath;          // a video file or an image sequence's pattern (frame%05d.png)
  std::string trackPath;         // empty: the track is not written
  bool record = false;
  std::string recordPath;
  double lossThreshold = DefaultLossThreshold;

  friend bool operator==(const SessionChoices&, const SessionChoices&) = default;
};

// The camera that `choices` mean among `names` (in --device order): the one with the
// remembered name if it is there, else the remembered index; -1 when there is no camera.
std::int32_t ChosenCamera(const SessionChoices& choices, const std::vector<std::string>& names);

// `path` itself when neither it nor any of `companions` beside it (path + companion) exists;
// otherwise the first of path-2, path-3, ... (the number before the extension) of which none
// exists. A session started from the dispatcher never writes over an earlier one's files.
std::string UnusedPath(const std::string& path, const std::vector<std::string>& companions);

}  // namespace vantrel
