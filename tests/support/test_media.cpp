/*
 * Builds GStreamer pipelines from text descriptions, to make test videos and to read a video back
 * as packed BGR pictures. The clip makers only compose a description and hand it to RunPipeline,
 * which blocks until the stream ends, fails or runs out of time. DecodeVideoFile drives its own
 * pipeline, because it pulls the samples out one by one. DamageBytes works on the plain bytes of a
 * file, without GStreamer.
 */
#include "tests/support/test_media.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>
#include <cstring>

#include "platform/gst_support.h"

namespace vantrel::testing {

namespace {

// The quotes keep a path with spaces together as one property value in the launch syntax.
std::string FileSink(const std::string& path) { return "filesink location=\"" + path + "\""; }

}  // namespace

bool RunPipeline(const std::string& description, std::string& error) {
  if (!EnsureGstreamer(error)) return false;
  GError* rawError = nullptr;
  GstObjectPtr<GstElement> pipeline(gst_parse_launch(description.c_str(), &rawError));
  const GErrorPtr parseError(rawError);
  // The parser can return a partly built pipeline together with an error, so either sign counts as
  // failure.
  if (!pipeline || parseError) {
    error =
        "cannot build " + description + (parseError ? ": " + std::string(parseError->message) : "");
    return false;
  }
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  // A ceiling for a loaded machine, not a measure: the end of stream ends the wait.
  const GstMessagePtr end(
      gst_bus_timed_pop_filtered(bus.get(), 120 * GST_SECOND,
                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  // Stopped before the result is looked at, so that every return below releases a pipeline already
  // in the NULL state, as GStreamer requires.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  // No message means that the 120 seconds passed.
  if (!end) {
    error = "no end of stream from " + description;
    return false;
  }
  if (GST_MESSAGE_TYPE(end.get()) != GST_MESSAGE_EOS) {
    GError* rawFailure = nullptr;
    gst_message_parse_error(end.get(), &rawFailure, nullptr);
    const GErrorPtr failure(rawFailure);
    error = "failed: " + description + (failure ? ": " + std::string(failure->message) : "");
    return false;
  }
  return true;
}

// Empty format and rate are left out of the caps, for the elements to negotiate. The pattern is
// unquoted, so it can carry further properties: "ball motion=sweep" with 120 frames gives
// "num-buffers=120 pattern=ball motion=sweep".
std::string TestClipSource(const TestClip& clip) {
  std::string caps = "video/x-raw";
  if (!clip.format.empty()) caps += ",format=" + clip.format;
  caps += ",width=" + std::to_string(clip.width) + ",height=" + std::to_string(clip.height);
  if (!clip.rate.empty()) caps += ",framerate=" + clip.rate;
  return "videotestsrc num-buffers=" + std::to_string(clip.frames) + " pattern=" + clip.pattern +
         " ! " + caps;
}

bool MakeTestClip(const TestClip& clip, const std::string& encoding, const std::string& path,
                  std::string& error) {
  return RunPipeline(TestClipSource(clip) + " ! " + encoding + " ! " + FileSink(path), error);
}

bool EncodePngSequence(const std::string& pattern, const std::string& encoding,
                       const std::string& path, std::string& error) {
  // Image files carry no frame rate; the caps supply it, so image 30 starts at one second.
  return RunPipeline("multifilesrc location=\"" + pattern +
                         "\" index=0 caps=image/png,framerate=30/1 ! pngdec ! videoconvert ! " +
                         encoding + " ! " + FileSink(path),
                     error);
}

// Returns no frames when the pipeline cannot be built, and skips frames of another size than width
// by height.
std::vector<DecodedFrame> DecodeVideoFile(const std::string& path, std::int32_t width,
                                          std::int32_t height, const std::string& converter) {
  std::vector<DecodedFrame> frames;
  std::string error;
  if (!EnsureGstreamer(error)) return frames;
  const std::string description = "filesrc location=\"" + path + "\" ! decodebin ! " + converter +
                                  " ! video/x-raw,format=BGR ! appsink name=out sync=false";
  GError* rawError = nullptr;
  GstObjectPtr<GstElement> pipeline(gst_parse_launch(description.c_str(), &rawError));
  const GErrorPtr parseError(rawError);
  if (!pipeline || parseError) return frames;
  GstObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))) {
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame mapped;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        GST_VIDEO_INFO_WIDTH(&info) == width && GST_VIDEO_INFO_HEIGHT(&info) == height &&
        gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
      DecodedFrame frame;
      frame.timeNs =
          GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<std::int64_t>(GST_BUFFER_PTS(buffer)) : -1;
      frame.bgr.resize(rowBytes * static_cast<std::size_t>(height));
      const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
      const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
      // Rows may be padded: at width 322 a row has 966 bytes of pixels but usually a stride of
      // 968. Copying row by row drops the padding.
      for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(frame.bgr.data() + static_cast<std::size_t>(row) * rowBytes,
                    pixels + static_cast<std::size_t>(row) * stride, rowBytes);
      gst_video_frame_unmap(&mapped);
      frames.push_back(std::move(frame));
    }
    // Each pulled sample is owned here, also when its frame was skipped.
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return frames;
}

void DamageBytes(const std::string& path, std::size_t offset, std::size_t length) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return;
  std::vector<unsigned char> bytes(length);
  std::fseek(file, static_cast<long>(offset), SEEK_SET);
  // Shrinks to what was really read, so a range past the end never lengthens the file.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  for (unsigned char& byte : bytes) byte ^= 0x5a;
  // The read moved the position, and C also demands a seek between reading and writing the same
  // stream.
  std::fseek(file, static_cast<long>(offset), SEEK_SET);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace vantrel::testing
