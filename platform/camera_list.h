// The cameras that --device can choose, with what each offers at the program's frame size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace vantrel {

struct CameraDescription {
  std::int32_t index = 0;  // as --device takes it
  std::string name;
  // The pixel formats in which the camera offers the program's frame size, in its own order
  // ("YUY2", "MJPEG", ...); empty when it does not offer that size.
  std::vector<std::string> buildSizeFormats;
};

// The video capture devices in the order the capture uses. False with a message when
// GStreamer cannot start; no camera is not an error.
bool DescribeCameras(const Geometry& geometry, std::vector<CameraDescription>& cameras,
                     std::string& error);

// One line per camera, e.g. "0: USB Camera: 320x240 as YUY2, MJPEG", or one line saying that
// there is none.
std::string CameraListText(const Geometry& geometry, const std::vector<CameraDescription>& cameras);

}  // namespace vantrel
