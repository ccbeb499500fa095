// An image sequence: numbered PNG files, each read whole and decoded by libpng into an appsrc.
// libpng checks each file as it decodes it, so a damaged file ends the stream with an error that
// names it; the sequence ends at the first missing number. An image of another size is
// delivered at its own size: the grabber tells the frame handler about it.
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/gst_support.h"
#include "platform/png_image.h"
#include "platform/sequence_pattern.h"
#include "platform/source_branch.h"

namespace vantrel {

namespace {

enum class LoadResult { Loaded, Missing, Failed };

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
    if (errno == ENOENT) return LoadResult::Missing;
    error = "Image " + Quoted(path) + " cannot be opened: " + g_strerror(errno);
    return LoadResult::Failed;
  }
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    error = "Image " + Quoted(path) + " cannot be read";
    return LoadResult::Failed;
  }
  bytes.resize(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    error = "Image " + Quoted(path) + " cannot be read";
    return LoadResult::Failed;
  }
  return LoadResult::Loaded;
}

// A decoded image as raw video: its format and a buffer with GStreamer's default row stride.
struct DecodedImage {
  GstVideoInfo info{};
  GstBuffer* buffer = nullptr;  // owned by the caller once loaded
};

// Reads and decodes image `path`.
LoadResult LoadImage(const std::string& path, DecodedImage& decoded, std::string& error) {
  std::vector<std::uint8_t> bytes;
  const LoadResult read = ReadWholeFile(path, bytes, error);
  if (read != LoadResult::Loaded) return read;
  PngImage image;
  std::string problem;
  if (!image.ReadHeader(bytes.data(), bytes.size(), problem)) {
    error = "Image " + Quoted(path) + " " + problem;
    return LoadResult::Failed;
  }
  const GstVideoFormat format = image.HasAlpha() ? GST_VIDEO_FORMAT_BGRA : GST_VIDEO_FORMAT_BGR;
  gst_video_info_init(&decoded.info);
  if (!gst_video_info_set_format(&decoded.info, format, static_cast<guint>(image.Width()),
                                 static_cast<guint>(image.Height()))) {
    error = "Image " + Quoted(path) + " has a size that cannot be shown";
    return LoadResult::Failed;
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&decoded.info), nullptr);
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    if (buffer != nullptr) gst_buffer_unref(buffer);
    error = "Image " + Quoted(path) + " does not fit into memory";
    return LoadResult::Failed;
  }
  const bool decodedWell = image.Decode(
      map.data, static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&decoded.info, 0)), problem);
  gst_buffer_unmap(buffer, &map);
  if (!decodedWell) {
    gst_buffer_unref(buffer);
    error = "Image " + Quoted(path) + " " + problem;
    return LoadResult::Failed;
  }
  decoded.buffer = buffer;
  return LoadResult::Loaded;
}

class ImageSequenceBranch final : public SourceBranch {
 public:
  ImageSequenceBranch(const std::string& path, FrameRate rate) : path_(path), rate_(rate) {}

  bool Open(std::string& error) override {
    const auto pattern = ParseSequencePattern(path_);
    if (!pattern) {
      error = Quoted(path_) + " is not an image sequence (a path with %d or %05d)";
      return false;
    }
    pattern_ = *pattern;
    const std::string first = SequenceFileName(pattern_, 0);
    DecodedImage decoded;
    switch (LoadImage(first, decoded, error)) {
      case LoadResult::Missing:
        error = "The image sequence's first image " + Quoted(first) + " does not exist";
        return false;
      case LoadResult::Failed:
        return false;
      case LoadResult::Loaded:
        gst_buffer_unref(decoded.buffer);
        first_ = decoded.info;
        return true;
    }
    return false;
  }

  MediaTypeList Formats() const override {
    MediaType type;
    type.width = GST_VIDEO_INFO_WIDTH(&first_);
    type.height = GST_VIDEO_INFO_HEIGHT(&first_);
    type.sourceFormat = CapsText(first_);
    return {type};
  }

  bool Attach(GstBin* pipeline, GstElement* converter, const MediaType&,
              std::string& error) override {
    GstElement* source = MakeElement("appsrc", "image-files", error);
    if (source == nullptr) return false;
    const GstCapsPtr caps(gst_caps_from_string(CapsText(first_).c_str()));
    g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    gst_bin_add(pipeline, source);
    if (!gst_element_link(source, converter)) {
      error = "The image source cannot be connected";
      return false;
    }
    nextIndex_.store(0);
    current_ = first_;
    {
      std::lock_guard lock(endErrorMutex_);
      endError_.clear();
    }
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &ImageSequenceBranch::OnNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, this, nullptr);
    return true;
  }

  std::string DescribeError(const std::string& gstreamerMessage) const override {
    return "Image sequence " + Quoted(path_) + ": " + gstreamerMessage;
  }

  std::string EndOfStreamError() const override {
    std::lock_guard lock(endErrorMutex_);
    return endError_;
  }

 private:
  std::string CapsText(const GstVideoInfo& info) const {
    return std::string("video/x-raw,format=") + gst_video_format_to_string(info.finfo->format) +
           ",width=" + std::to_string(GST_VIDEO_INFO_WIDTH(&info)) +
           ",height=" + std::to_string(GST_VIDEO_INFO_HEIGHT(&info)) +
           ",framerate=" + std::to_string(rate_.numerator) + "/" +
           std::to_string(rate_.denominator);
  }

  // On the appsrc's streaming thread: the next file, or the end of the sequence.
  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    auto* branch = static_cast<ImageSequenceBranch*>(self);
    const std::int64_t index = branch->nextIndex_++;
    const std::string path = SequenceFileName(branch->pattern_, index);
    DecodedImage decoded;
    std::string error;
    switch (LoadImage(path, decoded, error)) {
      case LoadResult::Missing:
        gst_app_src_end_of_stream(source);
        return;
      case LoadResult::Failed:
        branch->EndWithError(source, error);
        return;
      case LoadResult::Loaded:
        break;
    }
    if (!gst_video_info_is_equal(&decoded.info, &branch->current_)) {
      // Applied by the source in order, just before this image.
      branch->current_ = decoded.info;
      const GstCapsPtr caps(gst_caps_from_string(branch->CapsText(decoded.info).c_str()));
      gst_app_src_set_caps(source, caps.get());
    }
    const std::int64_t time = FrameTimeNs(index, branch->rate_);
    StampBuffer(decoded.buffer, static_cast<GstClockTime>(time),
                static_cast<GstClockTime>(FrameTimeNs(index + 1, branch->rate_) - time),
                static_cast<guint64>(index));
    gst_app_src_push_buffer(source, decoded.buffer);
  }

  // The frames before the bad file are still delivered; the error follows them, carried by
  // the end of the stream.
  void EndWithError(GstAppSrc* source, const std::string& error) {
    {
      std::lock_guard lock(endErrorMutex_);
      endError_ = error;
    }
    gst_app_src_end_of_stream(source);
  }

  std::string path_;
  FrameRate rate_;
  SequencePattern pattern_;
  GstVideoInfo first_{};    // the first image's format, learnt by Open
  GstVideoInfo current_{};  // streaming thread: the format of the images being pushed
  std::atomic<std::int64_t> nextIndex_{0};
  mutable std::mutex endErrorMutex_;
  std::string endError_;
};

}  // namespace

std::unique_ptr<SourceBranch> MakeImageSequenceBranch(const std::string& pattern, FrameRate rate) {
  return std::make_unique<ImageSequenceBranch>(pattern, rate);
}

}  // namespace vantrel
