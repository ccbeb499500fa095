#include "platform/video_file_probe.h"

#include <mutex>
#include <vector>

#include "platform/gst_support.h"

namespace vantrel {

namespace {

// Headers are read in milliseconds; anything slower is left to the full discovery.
constexpr GstClockTime ProbeTimeout = 5 * GST_SECOND;

struct ProbeStreams {
  GstBin* pipeline = nullptr;
  std::mutex mutex;
  std::vector<GstObjectPtr<GstPad>> pads;  // mutex: the parser's outputs, in the order they came
};

// On a streaming thread: each stream goes through a queue to a sink of its own, and the
// pipeline is ready once every sink holds its first frame (or the end). Without the queues, the
// sink of the first stream would hold the parser's only thread while the others wait.
void OnStreamAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* streams = static_cast<ProbeStreams*>(data);
  {
    std::lock_guard lock(streams->mutex);
    streams->pads.emplace_back(GST_PAD(gst_object_ref(pad)));
  }
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* discard = gst_element_factory_make("fakesink", nullptr);
  if (queue == nullptr || discard == nullptr) {
    if (queue != nullptr) gst_object_unref(gst_object_ref_sink(queue));
    if (discard != nullptr) gst_object_unref(gst_object_ref_sink(discard));
    return;
  }
  gst_bin_add_many(streams->pipeline, queue, discard, nullptr);
  gst_element_link(queue, discard);
  GstObjectPtr<GstPad> input(gst_element_get_static_pad(queue, "sink"));
  gst_pad_link(pad, input.get());
  gst_element_sync_state_with_parent(discard);
  gst_element_sync_state_with_parent(queue);
}

bool DecoderInstalledFor(const GstCaps* caps) {
  GList* decoders =
      gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
  GList* usable = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
  const bool found = usable != nullptr;
  gst_plugin_feature_list_free(usable);
  gst_plugin_feature_list_free(decoders);
  return found;
}

// The size of the first video stream, judged from its caps.
std::optional<ProbedFrameSize> FirstVideoSize(const std::vector<GstObjectPtr<GstPad>>& pads) {
  for (const auto& pad : pads) {
    const GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
    if (!caps || !gst_caps_is_fixed(caps.get())) return std::nullopt;
    const GstStructure* stream = gst_caps_get_structure(caps.get(), 0);
    const std::string kind = gst_structure_get_name(stream);
    // Still pictures count as video to a decoder: leave them to the full discovery.
    if (kind.rfind("image/", 0) == 0) return std::nullopt;
    if (kind.rfind("video/", 0) != 0) continue;
    ProbedFrameSize size;
    if (!gst_structure_get_int(stream, "width", &size.width) ||
        !gst_structure_get_int(stream, "height", &size.height) || size.width <= 0 ||
        size.height <= 0) {
      return std::nullopt;
    }
    if (kind != "video/x-raw" && !DecoderInstalledFor(caps.get())) return std::nullopt;
    return size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProbedFrameSize> ProbeVideoFrameSize(const std::string& path) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  if (pipeline == nullptr) return std::nullopt;
  const GstObjectPtr<GstElement> owned(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* parser = gst_element_factory_make("parsebin", nullptr);
  if (source == nullptr || parser == nullptr) {
    if (source != nullptr) gst_object_unref(gst_object_ref_sink(source));
    if (parser != nullptr) gst_object_unref(gst_object_ref_sink(parser));
    return std::nullopt;
  }
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, parser, nullptr);
  if (!gst_element_link(source, parser)) return std::nullopt;

  ProbeStreams streams;
  streams.pipeline = GST_BIN(pipeline);
  g_signal_connect(parser, "pad-added", G_CALLBACK(&OnStreamAdded), &streams);

  std::optional<ProbedFrameSize> size;
  if (gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
    const GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
    const GstMessagePtr outcome(gst_bus_timed_pop_filtered(
        bus.get(), ProbeTimeout,
        static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    if (outcome && GST_MESSAGE_TYPE(outcome.get()) == GST_MESSAGE_ASYNC_DONE) {
      std::lock_guard lock(streams.mutex);
      size = FirstVideoSize(streams.pads);
    }
  }
  // Stops the streaming threads before `streams` goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return size;
}

}  // namespace vantrel
