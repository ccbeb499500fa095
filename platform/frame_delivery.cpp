#include "platform/frame_delivery.h"

#include <exception>

#include "core/latency_probe.h"
#include "platform/frame_copy.h"
#include "platform/gst_support.h"

namespace vantrel {

FrameDelivery::FrameDelivery(const Geometry& geometry)
    : width_(geometry.width), height_(geometry.height), frame_(geometry.FrameBytes()) {
  gst_video_info_init(&info_);
}

FrameDelivery::~FrameDelivery() { gst_caps_replace(&infoCaps_, nullptr); }

void FrameDelivery::SetHandler(FrameHandler handler) {
  std::shared_ptr<const FrameHandler> next;
  if (handler) next = std::make_shared<const FrameHandler>(std::move(handler));
  std::lock_guard lock(mutex_);
  // The old handler lives on in a delivery in flight, and is destroyed after the lock.
  handler_.swap(next);
}

void FrameDelivery::SetOtherSizeHandler(OtherSizeFrameHandler handler) {
  std::shared_ptr<const OtherSizeFrameHandler> next;
  if (handler) next = std::make_shared<const OtherSizeFrameHandler>(std::move(handler));
  std::lock_guard lock(mutex_);
  otherSizeHandler_.swap(next);
}

void FrameDelivery::SetDamagedHandler(DamagedFrameHandler handler) {
  std::shared_ptr<const DamagedFrameHandler> next;
  if (handler) next = std::make_shared<const DamagedFrameHandler>(std::move(handler));
  std::lock_guard lock(mutex_);
  damagedHandler_.swap(next);
}

void FrameDelivery::Attach(GstAppSink* sink) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &FrameDelivery::OnNewSample;
  gst_app_sink_set_callbacks(sink, &callbacks, this, nullptr);
}

GstFlowReturn FrameDelivery::OnNewSample(GstAppSink* sink, gpointer self) {
  latency_probe::FrameArrived();
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_FLUSHING;
  std::string failure;
  static_cast<FrameDelivery*>(self)->Deliver(sample, failure);
  gst_sample_unref(sample);
  if (failure.empty()) return GST_FLOW_OK;
  // An exception must not unwind through GStreamer: it ends the capture as an error instead.
  GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
                                      ("The frame handler failed: " + failure).c_str());
  gst_element_post_message(GST_ELEMENT(sink),
                           gst_message_new_error(GST_OBJECT(sink), error, nullptr));
  g_error_free(error);
  return GST_FLOW_ERROR;
}

void FrameDelivery::Deliver(GstSample* sample, std::string& failure) {
  if (!accepting_.load()) return;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (caps == nullptr || buffer == nullptr) return;

  std::shared_ptr<const FrameHandler> handler;
  std::shared_ptr<const OtherSizeFrameHandler> otherSizeHandler;
  std::shared_ptr<const DamagedFrameHandler> damagedHandler;
  std::int32_t width = 0;
  std::int32_t height = 0;
  {
    std::lock_guard lock(mutex_);
    if (caps != infoCaps_) {
      if (!gst_video_info_from_caps(&info_, caps)) return;
      gst_caps_replace(&infoCaps_, caps);
    }
    width = GST_VIDEO_INFO_WIDTH(&info_);
    height = GST_VIDEO_INFO_HEIGHT(&info_);
    if (width != width_ || height != height_) {
      // The size comes from the caps: a frame of another shape with the same byte count
      // (240 x 320 where 320 x 240 is handled) is never taken for one of the wanted size.
      otherSizeHandler = otherSizeHandler_;
    } else {
      if (!handler_) return;
      const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
      const std::size_t rows = static_cast<std::size_t>(height);
      GstVideoFrame mapped;
      if (!gst_video_frame_map(&mapped, &info_, buffer, GST_MAP_READ)) return;
      const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
      const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
      if (GST_VIDEO_INFO_FORMAT(&info_) == GST_VIDEO_FORMAT_BGRx) {
        CopyPaddedPixelRows(pixels, stride, static_cast<std::size_t>(width), rows, frame_.data());
      } else {
        CopyPackedRows(pixels, stride, rowBytes, rows, frame_.data());
      }
      gst_video_frame_unmap(&mapped);
      handler = handler_;  // the delivery starts: from here on it uses this handler
      if (BufferMarkedCorrupted(buffer)) damagedHandler = damagedHandler_;
    }
  }

  const GstClockTime presentation = BufferPresentationTime(buffer);
  const std::int64_t timestamp =
      GST_CLOCK_TIME_IS_VALID(presentation) ? static_cast<std::int64_t>(presentation) : -1;
  try {
    if (handler) {
      if (damagedHandler && *damagedHandler) (*damagedHandler)(timestamp);
      (*handler)(frame_.data(), frame_.size(), timestamp);
    } else if (otherSizeHandler) {
      (*otherSizeHandler)(width, height, timestamp);
    }
  } catch (const std::exception& exception) {
    failure = OneLine(exception.what());
    if (failure.empty()) failure = "exception without a message";
  } catch (...) {
    failure = "unknown exception";
  }
  // Orders this delivery's use of the frame before the next delivery's copy for
  // ThreadSanitizer, also when the next one runs on another streaming thread after Stop and
  // Run (GStreamer's own hand-over is invisible to it).
  std::lock_guard end(mutex_);
}

}  // namespace vantrel
