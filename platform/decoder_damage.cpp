#include "platform/decoder_damage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gst_support.h"

namespace vantrel {

namespace {

// What one watched decoder has said since the frame it delivered last. Its probes run on the
// decoder's streaming thread; the log arrives on any thread (FFmpeg's slice threads).
struct DecoderWatch {
  std::atomic<int> errors{0};  // logged since the last frame went in or came out
  // The frames from here to a key frame are damaged. Both probes run on the decoder's
  // streaming thread, unless the decoder pushes its frames from a thread of its own.
  std::atomic<bool> tainted{false};
};

// The watches of the decoders alive, for the log to reach.
std::mutex watchesMutex;
std::vector<std::weak_ptr<DecoderWatch>> watches;  // watchesMutex

void OnLibraryLog(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint,
                  GObject*, GstDebugMessage*, gpointer) {
  if (level != GST_LEVEL_ERROR || std::strcmp(gst_debug_category_get_name(category), "libav") != 0)
    return;
  std::lock_guard lock(watchesMutex);
  for (const auto& weak : watches)
    if (const auto watch = weak.lock()) watch->errors.fetch_add(1);
}

// FFmpeg's errors reach GStreamer's log only at the level of the "libav" category or above.
void HearLibraryErrors() {
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    // The function itself, not GStreamer's macro of the same name, whose comparison of a
    // function with a data pointer the pedantic build refuses.
    (gst_debug_add_log_function)(&OnLibraryLog, nullptr, nullptr);
    // Without GST_DEBUG nothing is printed by GStreamer, and the errors heard here must not
    // be either: stderr carries the program's own messages.
    const char* debug = std::getenv("GST_DEBUG");
    if (debug == nullptr || *debug == '\0')
      (gst_debug_remove_log_function)(nullptr);  // nullptr: the default one
  });
  // The category exists once the decoder's plug-in is loaded, as it is by now.
  GSList* categories = gst_debug_get_all_categories();
  for (GSList* item = categories; item != nullptr; item = item->next) {
    auto* category = static_cast<GstDebugCategory*>(item->data);
    if (std::strcmp(gst_debug_category_get_name(category), "libav") == 0 &&
        gst_debug_category_get_threshold(category) < GST_LEVEL_ERROR) {
      gst_debug_category_set_threshold(category, GST_LEVEL_ERROR);
    }
  }
  g_slist_free(categories);
}

void ForgetExpired() {
  std::lock_guard lock(watchesMutex);
  watches.erase(
      std::remove_if(watches.begin(), watches.end(),
                     [](const std::weak_ptr<DecoderWatch>& weak) { return weak.expired(); }),
      watches.end());
}

// Each probe holds the watch; the last one removed lets it go.
void ReleaseWatch(gpointer data) {
  delete static_cast<std::shared_ptr<DecoderWatch>*>(data);
  ForgetExpired();
}

DecoderWatch& WatchOf(gpointer data) { return **static_cast<std::shared_ptr<DecoderWatch>*>(data); }

// A frame goes into the decoder: errors since the last one came out belong to frames that never
// came out (the decoder dropped them); a key frame is decoded afresh.
GstPadProbeReturn OnEncoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
  DecoderWatch& watch = WatchOf(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  const int errors = watch.errors.exchange(0);
  if (buffer != nullptr && BufferIsKeyFrame(buffer)) {
    watch.tainted = false;
  } else if (errors > 0) {
    watch.tainted = true;
  }
  return GST_PAD_PROBE_OK;
}

// A frame comes out: damaged when the decoder complained while making it, when it marked it
// itself, or when a frame it is decoded from was damaged.
GstPadProbeReturn OnDecoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
  DecoderWatch& watch = WatchOf(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer == nullptr) return GST_PAD_PROBE_OK;
  if (watch.errors.exchange(0) > 0 || BufferMarkedCorrupted(buffer)) watch.tainted = true;
  if (watch.tainted && !BufferMarkedCorrupted(buffer)) {
    buffer = gst_buffer_make_writable(buffer);  // the pixels stay shared
    MarkBufferCorrupted(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
  }
  return GST_PAD_PROBE_OK;
}

bool IsFfmpegDecoder(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  return factory != nullptr && g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_");
}

}  // namespace

void WatchDecoderForDamage(GstElement* decoder) {
  GstObjectPtr<GstPad> input(gst_element_get_static_pad(decoder, "sink"));
  GstObjectPtr<GstPad> output(gst_element_get_static_pad(decoder, "src"));
  if (!input || !output) return;
  const auto watch = std::make_shared<DecoderWatch>();
  if (IsFfmpegDecoder(decoder)) {
    // Frame threads would deliver a frame while the next ones are decoded: an error could not
    // be told from the frame it belongs to. Slices are still decoded in parallel.
    constexpr guint SliceThreads = 2;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "thread-type") != nullptr)
      g_object_set(decoder, "thread-type", SliceThreads, nullptr);
    HearLibraryErrors();
    std::lock_guard lock(watchesMutex);
    watches.push_back(watch);
  }
  gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, &OnEncoded,
                    new std::shared_ptr<DecoderWatch>(watch), &ReleaseWatch);
  gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, &OnDecoded,
                    new std::shared_ptr<DecoderWatch>(watch), &ReleaseWatch);
}

}  // namespace vantrel
