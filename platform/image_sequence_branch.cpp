// An image sequence: numbered PNG files, each read whole and decoded by libpng into an appsrc.
// libpng checks each file as it decodes it, so a damaged file ends the stream with an error that
// names it; the sequence ends at the first missing number. An image of another size is
// delivered at its own size: the frame sink tells the frame handler about it.
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/gst_support.h"
#include "platform/image_loader.h"
#include "platform/image_lookahead.h"
#include "platform/sequence_pattern.h"
#include "platform/source_branch.h"

namespace vantrel {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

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
    ImageLoader loader;
    switch (loader.Load(first, decoded, error)) {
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

  VideoFormatList Formats() const override {
    VideoFormat type;
    type.width = GST_VIDEO_INFO_WIDTH(&first_);
    type.height = GST_VIDEO_INFO_HEIGHT(&first_);
    type.sourceFormat = CapsText(first_);
    return {type};
  }

  bool Attach(GstBin* pipeline, GstElement* converter, const VideoFormat&,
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
    lookahead_.Clear();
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

  // On the appsrc's streaming thread: the next file, or the end of the sequence. While this
  // thread decodes an image, the lookahead decodes the one after it.
  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    auto* branch = static_cast<ImageSequenceBranch*>(self);
    const std::int64_t index = branch->nextIndex_++;
    ImageLookahead::Image image;
    if (branch->lookahead_.Has(index)) {
      image = branch->lookahead_.Take(index);
    } else {
      branch->lookahead_.Start(index + 1, SequenceFileName(branch->pattern_, index + 1));
      image.load = branch->loader_.Load(SequenceFileName(branch->pattern_, index), image.decoded,
                                        image.error);
    }
    switch (image.load) {
      case LoadResult::Missing:
        gst_app_src_end_of_stream(source);
        return;
      case LoadResult::Failed:
        branch->EndWithError(source, image.error);
        return;
      case LoadResult::Loaded:
        break;
    }
    DecodedImage& decoded = image.decoded;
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
  ImageLoader loader_;      // streaming thread
  ImageLookahead lookahead_;
  std::atomic<std::int64_t> nextIndex_{0};
  mutable std::mutex endErrorMutex_;
  std::string endError_;
};

}  // namespace

std::unique_ptr<SourceBranch> MakeImageSequenceBranch(const std::string& pattern, FrameRate rate) {
  return std::make_unique<ImageSequenceBranch>(pattern, rate);
}

}  // namespace vantrel
