/*
 * Starts GStreamer and gives the pipeline code small helpers for messages, buffers and elements.
 * The start-up result is the only state kept here, and MakeElement relies on that start-up having
 * succeeded.
 */
#include "platform/gst_support.h"

#include <mutex>

namespace vantrel {

bool EnsureGstreamer(std::string& error) {
  static std::once_flag once;
  static std::string initError;
  // Concurrent callers block here until the first has finished, so initError can be read below
  // without a lock. A failure is kept and not retried: later calls return the same message.
  std::call_once(once, [] {
    GError* raw = nullptr;
    if (!gst_init_check(nullptr, nullptr, &raw)) {
      const GErrorPtr failure(raw);
      initError = "GStreamer could not be initialised: " +
                  std::string(failure ? failure->message : "unknown reason");
    }
  });
  if (!initError.empty()) {
    error = initError;
    return false;
  }
  return true;
}

void KeepLibraryMessagesOffStderr() {
  g_log_set_writer_func(
      [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
      nullptr, nullptr);
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Each character is replaced singly, so "a\r\nb\n" becomes "a", two spaces, "b".
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

__attribute__((no_sanitize("thread"))) void StampBuffer(GstBuffer* buffer,
                                                        GstClockTime presentation,
                                                        GstClockTime duration, guint64 offset) {
  GST_BUFFER_PTS(buffer) = presentation;
  GST_BUFFER_DURATION(buffer) = duration;
  GST_BUFFER_OFFSET(buffer) = offset;
}

__attribute__((no_sanitize("thread"))) GstClockTime BufferPresentationTime(
    const GstBuffer* buffer) {
  return GST_BUFFER_PTS(buffer);
}

__attribute__((no_sanitize("thread"))) void MarkBufferCorrupted(GstBuffer* buffer) {
  GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_CORRUPTED);
}

__attribute__((no_sanitize("thread"))) bool BufferMarkedCorrupted(const GstBuffer* buffer) {
  return GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_CORRUPTED);
}

__attribute__((no_sanitize("thread"))) bool BufferIsKeyFrame(const GstBuffer* buffer) {
  // A buffer with no flags set therefore counts as a key frame.
  return !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
}

GstElement* MakeElement(const char* factory, const char* name, std::string& error) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (element == nullptr) {
    // Written only on failure, so callers can share one string across several calls; the last
    // missing element is then the one named.
    error = std::string("The GStreamer element \"") + factory +
            "\" is missing; install the GStreamer plug-ins (scripts/install-deps.sh)";
  }
  // The new element's reference is floating: gst_bin_add takes it over, otherwise the caller must
  // sink and release it.
  return element;
}

}  // namespace vantrel
