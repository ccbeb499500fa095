/*
 * Turns a PNG file into a BGR GstBuffer in steps: the whole file is read into bytes_, its header
 * fixes the video format, a pooled buffer of that size is mapped, and the pixels are decoded into
 * it. An image with alpha goes through scratch_ first, because the target has three bytes a pixel.
 * The vectors and the pool are kept for the next Load, so calls must not overlap. A failed Load
 * gives its buffer back, and the caller owns decoded.buffer only after Loaded.
 */
#include "platform/image_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/png_image.h"

namespace vantrel {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads `path` whole into `bytes`.
LoadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    // Missing leaves `error` untouched, since a missing number can simply be the end of a
    // sequence. A directory absent from the path also gives ENOENT.
    if (errno == ENOENT) return LoadResult::Missing;
    error = "Image " + Quoted(path) + " cannot be opened: " + g_strerror(errno);
    return LoadResult::Failed;
  }
  // Stays -1 when the seek fails, the same value ftell returns on failure, so one test below
  // covers both.
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    error = "Image " + Quoted(path) + " cannot be read";
    return LoadResult::Failed;
  }
  // An empty file counts as Loaded with no bytes; ReadHeader's signature test then turns it down.
  bytes.resize(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    error = "Image " + Quoted(path) + " cannot be read";
    return LoadResult::Failed;
  }
  return LoadResult::Loaded;
}

}  // namespace

void DropAlpha(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
               std::size_t targetStride, std::int32_t width, std::int32_t height) {
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = source + static_cast<std::size_t>(y) * sourceStride;
    std::uint8_t* to = target + static_cast<std::size_t>(y) * targetStride;
    // Four bytes a pixel, the fourth overwritten by the next pixel: one load and one store each.
    std::int32_t x = 0;
    for (; x + 1 < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from + 4 * x, 4);
      std::memcpy(to + 3 * x, &pixel, 4);
    }
    // The last pixel gets three bytes, as a fourth would land past the row. With width 2, the loop
    // writes bytes 0 to 3 and this line bytes 3 to 5, replacing the first pixel's alpha.
    if (x < width) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
}

ImageLoader::~ImageLoader() { ReleasePool(); }

LoadResult ImageLoader::Load(const std::string& path, DecodedImage& decoded, std::string& error) {
  const LoadResult read = ReadWholeFile(path, bytes_, error);
  if (read != LoadResult::Loaded) return read;
  PngImage image;
  std::string problem;
  if (!image.ReadHeader(bytes_.data(), bytes_.size(), problem)) {
    error = "Image " + Quoted(path) + " " + problem;
    return LoadResult::Failed;
  }
  // The format comes before the buffer, since both the buffer's size and the row stride are taken
  // from it.
  gst_video_info_init(&decoded.info);
  if (!gst_video_info_set_format(&decoded.info, GST_VIDEO_FORMAT_BGR,
                                 static_cast<guint>(image.Width()),
                                 static_cast<guint>(image.Height()))) {
    error = "Image " + Quoted(path) + " has a size that cannot be shown";
    return LoadResult::Failed;
  }
  GstBuffer* buffer = Acquire(decoded.info);
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    if (buffer != nullptr) gst_buffer_unref(buffer);
    error = "Image " + Quoted(path) + " does not fit into memory";
    return LoadResult::Failed;
  }
  // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels in a stride
  // of 16.
  const auto stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&decoded.info, 0));
  bool decodedWell = false;
  if (image.HasAlpha()) {
    const std::size_t scratchStride = static_cast<std::size_t>(image.Width()) * 4;
    scratch_.resize(scratchStride * static_cast<std::size_t>(image.Height()));
    decodedWell = image.Decode(scratch_.data(), scratchStride, problem);
    if (decodedWell)
      DropAlpha(scratch_.data(), scratchStride, map.data, stride, image.Width(), image.Height());
  } else {
    decodedWell = image.Decode(map.data, stride, problem);
  }
  gst_buffer_unmap(buffer, &map);
  if (!decodedWell) {
    gst_buffer_unref(buffer);
    error = "Image " + Quoted(path) + " " + problem;
    return LoadResult::Failed;
  }
  decoded.buffer = buffer;
  return LoadResult::Loaded;
}

// A buffer for an image of `info`'s format, from the pool for that format.
GstBuffer* ImageLoader::Acquire(const GstVideoInfo& info) {
  const auto size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
  // The byte size alone decides whether the pool fits. A 5x2 and a 2x4 image both take 32 bytes
  // and can share it, as width and height travel in DecodedImage::info.
  if (pool_ == nullptr || size != poolSize_) {
    ReleasePool();
    pool_ = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool_);
    // A minimum of 0 allocates nothing ahead, and a maximum of 0 sets no limit, so acquiring does
    // not wait for earlier frames to come back.
    gst_buffer_pool_config_set_params(config, nullptr, size, 0, 0);
    // The pool takes over `config` here and must be configured before it is activated. On failure
    // it is dropped, so the next call starts with a new one.
    if (!gst_buffer_pool_set_config(pool_, config) || !gst_buffer_pool_set_active(pool_, TRUE)) {
      ReleasePool();
      return nullptr;
    }
    poolSize_ = size;
  }
  GstBuffer* buffer = nullptr;
  if (gst_buffer_pool_acquire_buffer(pool_, &buffer, nullptr) != GST_FLOW_OK) return nullptr;
  return buffer;
}

// Buffers still on their way keep the pool alive; they are freed when they come back.
void ImageLoader::ReleasePool() {
  if (pool_ == nullptr) return;
  gst_buffer_pool_set_active(pool_, FALSE);
  gst_object_unref(pool_);
  pool_ = nullptr;
  poolSize_ = 0;
}

}  // namespace vantrel
