/*
 * Lists the video devices GStreamer reports and turns them into text a user can choose from.
 * DescribeCameras makes one entry per device, reducing its caps to distinct format names at the
 * exact frame size through FormatName. CameraListText only formats those entries, so it needs the
 * same geometry they were made with: they do not record it.
 */
#include "platform/camera_list.h"

#include <algorithm>

#include "platform/device_formats.h"
#include "platform/gst_support.h"

namespace vantrel {

namespace {

// "YUY2" for raw video, "MJPEG" for JPEG frames, as a camera's format is usually called.
std::string FormatName(const std::string& sourceFormat) {
  // A string that does not parse, or holds no structure, is returned as it stands. Otherwise the
  // first structure decides, and a non-JPEG one without a format field gives "raw".
  const GstCapsPtr caps(gst_caps_from_string(sourceFormat.c_str()));
  if (!caps || gst_caps_get_size(caps.get()) == 0) return sourceFormat;
  if (IsJpegFormat(caps.get())) return "MJPEG";
  const gchar* format = gst_structure_get_string(gst_caps_get_structure(caps.get(), 0), "format");
  return format != nullptr ? format : "raw";
}

}  // namespace

bool DescribeCameras(const Geometry& geometry, std::vector<CameraDescription>& cameras,
                     std::string& error) {
  if (!EnsureGstreamer(error)) return false;
  cameras.clear();
  std::int32_t index = 0;
  for (const auto& device : ListVideoDevices()) {
    CameraDescription camera;
    // Counted for a device without a matching format too, so the numbers stay positions in the
    // device list.
    camera.index = index++;
    const GCharPtr name(gst_device_get_display_name(device.get()));
    camera.name = name ? name.get() : "";
    const GstCapsPtr caps(gst_device_get_caps(device.get()));
    for (const VideoFormat& type : FormatsFromCaps(caps.get(), geometry)) {
      if (type.width != geometry.width || type.height != geometry.height) continue;
      const std::string format = FormatName(type.sourceFormat);
      auto& formats = camera.buildSizeFormats;
      // Source formats that reduce to the same name are listed once, at the place of the first.
      if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
        formats.push_back(format);
      }
    }
    cameras.push_back(std::move(camera));
  }
  return true;
}

std::string CameraListText(const Geometry& geometry,
                           const std::vector<CameraDescription>& cameras) {
  if (cameras.empty()) return "No video capture device found\n";
  std::string text;
  for (const CameraDescription& camera : cameras) {
    text += std::to_string(camera.index) + ": " + camera.name + ": ";
    if (camera.buildSizeFormats.empty()) {
      text += "does not offer " + geometry.Name();
    } else {
      text += geometry.Name() + " as ";
      for (std::size_t i = 0; i < camera.buildSizeFormats.size(); ++i) {
        text += (i > 0 ? ", " : "") + camera.buildSizeFormats[i];
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace vantrel
