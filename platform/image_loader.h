// Reads and decodes the PNG images of a sequence, one at a time, into buffers for the pipeline.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

enum class LoadResult { Loaded, Missing, Failed };

// A decoded image as raw video: its format and a buffer with GStreamer's default row stride.
struct DecodedImage {
  GstVideoInfo info{};
  GstBuffer* buffer = nullptr;  // owned by the holder once loaded
};

// Copies the colour samples of rows of blue, green, red and alpha, leaving the alpha out, as
// GStreamer's converter does (nothing is composited). `target` rows hold width * 3 bytes.
void DropAlpha(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
               std::size_t targetStride, std::int32_t width, std::int32_t height);

// Decodes images into BGR buffers that are used again once the frames in them have been
// handled, so a long sequence costs no fresh memory per image. An image with transparency is
// decoded into a scratch image first and delivered without its alpha. One thread at a time.
class ImageLoader {
 public:
  ImageLoader() = default;
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;
  ~ImageLoader();

  // Missing when `path` does not exist; Failed with `error` naming the file when it cannot be
  // read or is damaged.
  LoadResult Load(const std::string& path, DecodedImage& decoded, std::string& error);

 private:
  GstBuffer* Acquire(const GstVideoInfo& info);
  void ReleasePool();

  std::vector<std::uint8_t> bytes_;    // the file being decoded
  std::vector<std::uint8_t> scratch_;  // an image with alpha, before the alpha is dropped
  GstBufferPool* pool_ = nullptr;
  guint poolSize_ = 0;
};

}  // namespace vantrel
