// Hands the frames that reach the appsink to the frame handler: top row first, rows packed.
// A frame whose buffer is marked corrupted (by the decoder, or by the decoder's watch, see
// decoder_damage.h) is told to the damaged-frame handler first.
// A frame whose caps give another width or height than the one it was made for goes to the
// other-size handler instead, without its pixels. Each delivery takes its own reference to the
// handler when it starts, so replacing the handler never waits for a delivery in flight (which may
// itself wait for the thread that replaces it), and no delivery that starts later sees the old one.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "ports/video_capture.h"

namespace vantrel {

class FrameDelivery {
 public:
  // Delivers frames of `geometry`'s size.
  explicit FrameDelivery(const Geometry& geometry);
  ~FrameDelivery();
  FrameDelivery(const FrameDelivery&) = delete;
  FrameDelivery& operator=(const FrameDelivery&) = delete;

  // Safe from any thread, also from inside the handler itself; never waits for a delivery.
  void SetHandler(FrameHandler handler);
  void SetOtherSizeHandler(OtherSizeFrameHandler handler);
  // Told before the frame handler of each frame whose buffer is marked corrupted.
  void SetDamagedHandler(DamagedFrameHandler handler);

  // Routes the appsink's samples here; frames flow once Accept(true) was called.
  void Attach(GstAppSink* sink);
  // Accept(false) drops every later frame at once, without waiting for one in delivery.
  void Accept(bool accept) { accepting_.store(accept); }

 private:
  static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);
  // Leaves `failure` set when the handler threw.
  void Deliver(GstSample* sample, std::string& failure);

  const std::int32_t width_;
  const std::int32_t height_;
  std::mutex mutex_;  // guards everything below; never held while the handler runs
  std::shared_ptr<const FrameHandler> handler_;
  std::shared_ptr<const OtherSizeFrameHandler> otherSizeHandler_;
  std::shared_ptr<const DamagedFrameHandler> damagedHandler_;
  std::vector<std::uint8_t> frame_;  // the packed copy, allocated once
  GstCaps* infoCaps_ = nullptr;      // the caps that info_ describes
  GstVideoInfo info_{};
  std::atomic<bool> accepting_{false};
};

}  // namespace vantrel
