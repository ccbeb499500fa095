// A video file in any format that the installed decoders read (decodebin).
#include <gst/pbutils/pbutils.h>

#include <unistd.h>

#include <cerrno>

#include "platform/decoder_damage.h"
#include "platform/gst_support.h"
#include "platform/source_branch.h"
#include "platform/video_file_probe.h"

namespace vantrel {

namespace {

// Limits one discovery run; when it passes, Discover reports that the file could not be examined
// in time.
constexpr GstClockTime DiscoveryTimeout = 20 * GST_SECOND;

// Open learns the frame size, Formats reports it, and Attach builds only the file source and the
// decoder. The link to the converter is made later, in OnPadAdded, because decodebin creates its
// outputs only after it has seen the stream.
class VideoFileBranch final : public SourceBranch {
 public:
  explicit VideoFileBranch(const std::string& path) : path_(path) {}

  bool Open(std::string& error) override {
    if (access(path_.c_str(), R_OK) != 0) {
      error = Described(std::string("cannot be opened: ") + g_strerror(errno));
      return false;
    }
    // A readable folder passes the access check above, so it needs a test of its own.
    if (g_file_test(path_.c_str(), G_FILE_TEST_IS_DIR)) {
      error = Described("is a folder, not a video file");
      return false;
    }
    // Most files give their size in their headers; the full discovery then need not run.
    if (const auto size = ProbeVideoFrameSize(path_)) {
      width_ = size->width;
      height_ = size->height;
      return true;
    }
    return Discover(error);
  }

  // Meaningful only after Open has succeeded; until then the size is 0 x 0. No frame rate is
  // named, since Open learns only the size.
  VideoFormatList Formats() const override {
    VideoFormat type;
    type.width = width_;
    type.height = height_;
    type.sourceFormat =
        "video/x-raw,width=" + std::to_string(width_) + ",height=" + std::to_string(height_);
    return {type};
  }

  bool Attach(GstBin* pipeline, GstElement* converter, const VideoFormat&,
              std::string& error) override {
    GstElement* source = MakeElement("filesrc", "file", error);
    if (source == nullptr) return false;
    GstElement* decoder = MakeElement("decodebin", "decoder", error);
    if (decoder == nullptr) {
      // A new element has a floating reference; it has to be sunk before the unref can free it
      // properly. Once both elements are in the bin, the bin owns them.
      gst_object_unref(gst_object_ref_sink(source));
      return false;
    }
    g_object_set(source, "location", path_.c_str(), nullptr);
    gst_bin_add_many(pipeline, source, decoder, nullptr);
    if (!gst_element_link(source, decoder)) {
      error = Described("cannot be connected to the decoder");
      return false;
    }
    // Borrowed pointers, stored before the signals are connected because OnPadAdded reads them on
    // a streaming thread. The decoder also keeps `this`, so the branch must outlive the running
    // pipeline.
    pipeline_ = pipeline;
    converter_ = converter;
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&VideoFileBranch::OnPadAdded), this);
    // The decoders sit inside decodebin, possibly in nested bins, and this signal reports elements
    // added at any depth.
    g_signal_connect(decoder, "deep-element-added", G_CALLBACK(&VideoFileBranch::OnElementAdded),
                     nullptr);
    return true;
  }

  std::string DescribeError(const std::string& gstreamerMessage) const override {
    return Described("cannot be played: " + gstreamerMessage);
  }

 private:
  std::string Described(const std::string& what) const {
    return "Video file \"" + path_ + "\" " + what;
  }

  // Learns the decoded frame size by decoding the first frame, and says why a file cannot be
  // played.
  bool Discover(std::string& error) {
    GError* rawError = nullptr;
    const GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(DiscoveryTimeout, &rawError));
    if (!discoverer) {
      // Takes ownership of the error, which GStreamer sets when it returns no discoverer.
      const GErrorPtr failure(rawError);
      error = Described("cannot be examined: " + std::string(failure->message));
      return false;
    }
    // The discoverer accepts only URIs; this conversion also handles relative paths.
    const GCharPtr uri(gst_filename_to_uri(path_.c_str(), nullptr));
    // A GError pointer must be null before it is passed to a call that may set it.
    rawError = nullptr;
    const GObjectPtr<GstDiscovererInfo> info(
        gst_discoverer_discover_uri(discoverer.get(), uri.get(), &rawError));
    const GErrorPtr failure(rawError);
    // No info counts as an error, so the missing-plugins case below can rely on `info` being
    // present.
    const GstDiscovererResult result =
        info ? gst_discoverer_info_get_result(info.get()) : GST_DISCOVERER_ERROR;
    switch (result) {
      case GST_DISCOVERER_OK:
        break;
      case GST_DISCOVERER_MISSING_PLUGINS:
        error = Described("needs a decoder that is not installed" + MissingPlugins(info.get()));
        return false;
      case GST_DISCOVERER_TIMEOUT:
        error = Described("could not be examined in time");
        return false;
      // Covers all remaining results. Some come without a GError, so its text is added only when
      // there is one.
      default:
        error = Described("cannot be read" +
                          (failure ? ": " + OneLine(failure->message) : std::string()));
        return false;
    }
    GList* streams = gst_discoverer_info_get_video_streams(info.get());
    // A file with sound alone is discovered without error and ends here.
    if (streams == nullptr) {
      error = Described("contains no video");
      return false;
    }
    // The entry belongs to the list, so both sizes are read before the list is freed. Of several
    // video streams, the first in the list counts.
    auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
    width_ = static_cast<std::int32_t>(gst_discoverer_video_info_get_width(video));
    height_ = static_cast<std::int32_t>(gst_discoverer_video_info_get_height(video));
    gst_discoverer_stream_info_list_free(streams);
    if (width_ <= 0 || height_ <= 0) {
      error = Described("has no frame size");
      return false;
    }
    return true;
  }

  // Gives text to append to a message: " (a, b)" for two details, and an empty string for none, so
  // that no empty brackets appear. The array belongs to `info` and is not freed.
  static std::string MissingPlugins(GstDiscovererInfo* info) {
    const gchar** descriptions = gst_discoverer_info_get_missing_elements_installer_details(info);
    std::string text;
    for (const gchar** detail = descriptions; detail != nullptr && *detail != nullptr; ++detail) {
      text += text.empty() ? " (" : ", ";
      text += *detail;
    }
    return text.empty() ? text : text + ")";
  }

  // Damage that a video decoder hides is told with the frames (decoder_damage.h).
  static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    // The element must be both a decoder and for video, so demuxers, parsers and audio decoders
    // are passed over. An element that was not made by a factory has none to ask.
    if (factory != nullptr &&
        gst_element_factory_list_is_type(
            factory, GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO)) {
      WatchDecoderForDamage(element);
    }
  }

  // On a streaming thread: the first decoded video stream goes to the converter, every other
  // stream to a sink of its own so that it does not stall the file.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* branch = static_cast<VideoFileBranch*>(self);
    // Queries the caps because a new pad may not have any negotiated yet.
    const GstCapsPtr caps(gst_pad_query_caps(pad, nullptr));
    const bool isVideo =
        caps && gst_caps_get_size(caps.get()) > 0 &&
        gst_structure_has_name(gst_caps_get_structure(caps.get(), 0), "video/x-raw");
    GstObjectPtr<GstPad> converterInput(gst_element_get_static_pad(branch->converter_, "sink"));
    // The converter's input takes one link, so whichever video pad comes first wins. A video pad
    // that fails to link goes on to a discarding sink like the others.
    if (isVideo && !gst_pad_is_linked(converterInput.get()) &&
        gst_pad_link(pad, converterInput.get()) == GST_PAD_LINK_OK) {
      return;
    }
    GstElement* discard = gst_element_factory_make("fakesink", nullptr);
    if (discard == nullptr) return;
    // Without sync the sink drops data at once instead of waiting for the clock. Without async the
    // pipeline's change of state does not wait for a first buffer here, which a sparse stream may
    // deliver late.
    g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(branch->pipeline_, discard);
    GstObjectPtr<GstPad> discardInput(gst_element_get_static_pad(discard, "sink"));
    gst_pad_link(pad, discardInput.get());
    // An element added to a running pipeline does not follow its state by itself; until this call
    // the sink would accept no data.
    gst_element_sync_state_with_parent(discard);
  }

  std::string path_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  // Both are borrowed from Attach and not released here.
  GstBin* pipeline_ = nullptr;
  GstElement* converter_ = nullptr;
};

}  // namespace

std::unique_ptr<SourceBranch> MakeVideoFileBranch(const std::string& path) {
  return std::make_unique<VideoFileBranch>(path);
}

}  // namespace vantrel
