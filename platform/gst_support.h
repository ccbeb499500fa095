// Small helpers for using GStreamer from C++: one-time start-up and owning handles.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

namespace vantrel {

// Initialises GStreamer once per process; safe from any thread. False with a message when
// GStreamer cannot start.
bool EnsureGstreamer(std::string& error);

struct GstObjectRelease {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstCapsRelease {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstMessageRelease {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFreeRelease {
  void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using GstObjectPtr = std::unique_ptr<T, GstObjectRelease>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsRelease>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageRelease>;
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;
using GErrorPtr = std::unique_ptr<GError, GErrorRelease>;
using GCharPtr = std::unique_ptr<gchar, GFreeRelease>;

// GLib and GStreamer print warnings of their own on stderr, e.g. about a damaged file that is
// then reported as an error anyway. Afterwards they are dropped, so that stderr carries only the
// program's own messages. Call once, before GStreamer starts.
void KeepLibraryMessagesOffStderr();

// `text` with line breaks and tabs turned into spaces and trailing blanks removed: messages
// for the user are one line.
std::string OneLine(std::string text);

// Buffer times and flags, written at a source or a decoder and read at the frame sink on another
// thread. GStreamer hands the buffer over under its own locks, which ThreadSanitizer cannot see
// inside the uninstrumented library; these accessors are the only code it does not check for
// that.
void StampBuffer(GstBuffer* buffer, GstClockTime presentation, GstClockTime duration,
                 guint64 offset);
GstClockTime BufferPresentationTime(const GstBuffer* buffer);
void MarkBufferCorrupted(GstBuffer* buffer);
bool BufferMarkedCorrupted(const GstBuffer* buffer);
bool BufferIsKeyFrame(const GstBuffer* buffer);  // not marked as a delta unit

// Makes an element, or says which plug-in is missing.
GstElement* MakeElement(const char* factory, const char* name, std::string& error);

}  // namespace vantrel
