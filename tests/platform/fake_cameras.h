// Video capture devices made of GStreamer elements, listed by the device monitor like real
// cameras: a device provider of the test program's own, registered once per process.
#pragma once

#include <string>
#include <vector>

namespace vantrel::testing {

struct FakeCamera {
  std::string name;
  std::string caps;      // what the device says it offers
  std::string elements;  // gst-launch description of what it delivers, e.g. "videotestsrc"
};

// Replaces the cameras that the device monitor lists from now on (none at first).
void ConnectFakeCameras(const std::vector<FakeCamera>& cameras);

// True when the machine has video capture devices of its own, which would mix with ours.
// Disconnects the fake cameras.
bool HasRealCameras();

}  // namespace vantrel::testing
