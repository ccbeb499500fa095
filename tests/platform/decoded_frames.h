// A video file decoded plainly, for tests that must know which frames came out other than they
// went in: every frame GStreamer's decoders give, at its time, as packed BGR rows top first.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gst_support.h"

namespace vantrel::testing {

struct DecodedFrame {
  // Stays -1 when the buffer carries no presentation time.
  std::int64_t timeNs = -1;
  std::vector<std::uint8_t> bgr;  // width × 3 bytes a row, top row first
};

// Returns an empty list when GStreamer cannot start or the pipeline cannot be built. A decoded
// frame of another size than width × height is skipped, so the result can be shorter than the
// file.
inline std::vector<DecodedFrame> DecodeVideoFile(const std::string& path, std::int32_t width,
                                                 std::int32_t height) {
  std::vector<DecodedFrame> frames;
  std::string error;
  if (!EnsureGstreamer(error)) return frames;
  // The caps after videoconvert force BGR whatever the decoder gives. With sync=false the frames
  // come as fast as they are decoded instead of at their clock times.
  const std::string description = "filesrc location=\"" + path +
                                  "\" ! decodebin ! videoconvert ! video/x-raw,format=BGR ! "
                                  "appsink name=out sync=false";
  GError* rawError = nullptr;
  GstObjectPtr<GstElement> pipeline(gst_parse_launch(description.c_str(), &rawError));
  // Takes ownership only after the parse has filled rawError. gst_parse_launch can return a
  // pipeline together with an error, so both are checked below.
  const GErrorPtr parseError(rawError);
  if (!pipeline || parseError) return frames;
  GstObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  // Blocks until the next frame; null at the end of the stream ends the loop.
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))) {
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame mapped;
    // The order matters: the info must be filled before its size is compared, and a frame is
    // mapped, and later unmapped, only when its size fits.
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        GST_VIDEO_INFO_WIDTH(&info) == width && GST_VIDEO_INFO_HEIGHT(&info) == height &&
        gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
      DecodedFrame frame;
      frame.timeNs =
          GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<std::int64_t>(GST_BUFFER_PTS(buffer)) : -1;
      frame.bgr.resize(rowBytes * static_cast<std::size_t>(height));
      const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
      const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
      // GStreamer pads BGR rows to a multiple of four bytes: 321 pixels are 963 bytes in a stride
      // of 964. Copying row by row drops the padding.
      for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(frame.bgr.data() + static_cast<std::size_t>(row) * rowBytes,
                    pixels + static_cast<std::size_t>(row) * stride, rowBytes);
      gst_video_frame_unmap(&mapped);
      frames.push_back(std::move(frame));
    }
    gst_sample_unref(sample);
  }
  // An element has to be back in the NULL state before its last reference goes.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return frames;
}

// Alters `length` bytes of the file from `offset` on (each XOR 0x5a), in place.
inline void DamageBytes(const std::string& path, std::size_t offset, std::size_t length) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return;
  std::vector<unsigned char> bytes(length);
  std::fseek(file, static_cast<long>(offset), SEEK_SET);
  // Only bytes that exist are altered, so the file never grows: offset 90 and length 20 in a file
  // of 100 bytes change 10.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  for (unsigned char& byte : bytes) byte ^= 0x5a;
  // Reading moved the position, and C asks for a positioning call between a read and a write on
  // the same stream.
  std::fseek(file, static_cast<long>(offset), SEEK_SET);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace vantrel::testing
