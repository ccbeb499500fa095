// An image sequence: numbered PNG files read one by one into an appsrc and decoded by pngdec.
// Each file is checked before it is decoded, because the decoder would end the stream
// silently at a damaged file; the sequence ends at the first missing number.
#include <gst/app/gstappsrc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/gst_support.h"
#include "platform/png_check.h"
#include "platform/sequence_pattern.h"
#include "platform/source_branch.h"

namespace vantrel {

namespace {

enum class LoadResult { Loaded, Missing, Failed };

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads `path` whole into a new buffer (*buffer) and checks that it is one PNG image.
LoadResult LoadPng(const std::string& path, GstBuffer** buffer, PngLayout& layout,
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
  GstBuffer* data = gst_buffer_new_allocate(nullptr, static_cast<gsize>(size), nullptr);
  GstMapInfo map;
  if (data == nullptr || !gst_buffer_map(data, &map, GST_MAP_WRITE)) {
    if (data != nullptr) gst_buffer_unref(data);
    error = "Image " + Quoted(path) + " does not fit into memory";
    return LoadResult::Failed;
  }
  const bool complete = std::fread(map.data, 1, map.size, file.get()) == map.size;
  std::string problem;
  const bool valid = complete && CheckPng(map.data, map.size, layout, problem);
  gst_buffer_unmap(data, &map);
  if (!complete) problem = "cannot be read";
  if (!valid) {
    gst_buffer_unref(data);
    error = "Image " + Quoted(path) + " " + problem;
    return LoadResult::Failed;
  }
  gst_buffer_resize(data, 0, static_cast<gssize>(layout.length));
  *buffer = data;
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
    GstBuffer* buffer = nullptr;
    switch (LoadPng(first, &buffer, firstLayout_, error)) {
      case LoadResult::Missing:
        error = "The image sequence's first image " + Quoted(first) + " does not exist";
        return false;
      case LoadResult::Failed:
        return false;
      case LoadResult::Loaded:
        gst_buffer_unref(buffer);
        return true;
    }
    return false;
  }

  MediaTypeList Formats() const override {
    MediaType type;
    type.width = firstLayout_.width;
    type.height = firstLayout_.height;
    type.sourceFormat = InputCapsText();
    return {type};
  }

  bool Attach(GstBin* pipeline, GstElement* converter, const MediaType&,
              std::string& error) override {
    GstElement* source = MakeElement("appsrc", "image-files", error);
    if (source == nullptr) return false;
    GstElement* decoder = MakeElement("pngdec", "decoder", error);
    if (decoder == nullptr) {
      gst_object_unref(gst_object_ref_sink(source));
      return false;
    }
    const GstCapsPtr caps(gst_caps_from_string(InputCapsText().c_str()));
    g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    gst_bin_add_many(pipeline, source, decoder, nullptr);
    if (!gst_element_link_many(source, decoder, converter, nullptr)) {
      error = "The image decoder cannot be connected";
      return false;
    }
    // Remembers which file the decoder works on, to name it in a decoding error.
    GstObjectPtr<GstPad> decoderInput(gst_element_get_static_pad(decoder, "sink"));
    gst_pad_add_probe(decoderInput.get(), GST_PAD_PROBE_TYPE_BUFFER,
                      &ImageSequenceBranch::OnDecoderInput, this, nullptr);

    nextIndex_.store(0);
    decodingIndex_.store(-1);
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
    const std::int64_t index = decodingIndex_.load();
    if (index < 0) return "Image sequence " + Quoted(path_) + ": " + gstreamerMessage;
    return "Image " + Quoted(SequenceFileName(pattern_, index)) +
           " cannot be decoded: " + gstreamerMessage;
  }

  std::string EndOfStreamError() const override {
    std::lock_guard lock(endErrorMutex_);
    return endError_;
  }

 private:
  std::string InputCapsText() const {
    return "image/png,framerate=" + std::to_string(rate_.numerator) + "/" +
           std::to_string(rate_.denominator);
  }

  // On the appsrc's streaming thread: the next file, or the end of the sequence.
  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    auto* branch = static_cast<ImageSequenceBranch*>(self);
    const std::int64_t index = branch->nextIndex_++;
    const std::string path = SequenceFileName(branch->pattern_, index);
    GstBuffer* buffer = nullptr;
    PngLayout layout;
    std::string error;
    switch (LoadPng(path, &buffer, layout, error)) {
      case LoadResult::Missing:
        gst_app_src_end_of_stream(source);
        return;
      case LoadResult::Failed:
        branch->EndWithError(source, error);
        return;
      case LoadResult::Loaded:
        break;
    }
    if (layout.width != branch->firstLayout_.width ||
        layout.height != branch->firstLayout_.height) {
      gst_buffer_unref(buffer);
      branch->EndWithError(source, "Image " + Quoted(path) + " is " + SizeText(layout) + ", not " +
                                       SizeText(branch->firstLayout_) +
                                       " like the first image of the sequence");
      return;
    }
    const std::int64_t time = FrameTimeNs(index, branch->rate_);
    StampBuffer(buffer, static_cast<GstClockTime>(time),
                static_cast<GstClockTime>(FrameTimeNs(index + 1, branch->rate_) - time),
                static_cast<guint64>(index));
    gst_app_src_push_buffer(source, buffer);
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

  static std::string SizeText(const PngLayout& layout) {
    return std::to_string(layout.width) + "x" + std::to_string(layout.height);
  }

  static GstPadProbeReturn OnDecoderInput(GstPad*, GstPadProbeInfo* info, gpointer self) {
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    static_cast<ImageSequenceBranch*>(self)->decodingIndex_.store(
        static_cast<std::int64_t>(GST_BUFFER_OFFSET(buffer)));
    return GST_PAD_PROBE_OK;
  }

  std::string path_;
  FrameRate rate_;
  SequencePattern pattern_;
  PngLayout firstLayout_;
  std::atomic<std::int64_t> nextIndex_{0};
  std::atomic<std::int64_t> decodingIndex_{-1};
  mutable std::mutex endErrorMutex_;
  std::string endError_;
};

}  // namespace

std::unique_ptr<SourceBranch> MakeImageSequenceBranch(const std::string& pattern, FrameRate rate) {
  return std::make_unique<ImageSequenceBranch>(pattern, rate);
}

}  // namespace vantrel
