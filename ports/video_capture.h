// The capture layer: one video source, a frame sink that hands every frame to a handler as
// RGB24 top row first, and a sink that ends the graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/failure.h"
#include "ports/video_format.h"

namespace vantrel {

// Called on the streaming thread, never two calls at a time. `data` holds `length` bytes of
// RGB24, top row first, and is valid only during the call. `timestampNs` is the frame's
// presentation time from the source, -1 when it gave none.
using FrameHandler =
    std::function<void(const std::uint8_t* data, std::size_t length, std::int64_t timestampNs)>;

// Called on the streaming thread instead of the frame handler for a frame whose width or height,
// read from its caps, is not the build's; the frame itself is not delivered.
using OtherSizeFrameHandler =
    std::function<void(std::int32_t width, std::int32_t height, std::int64_t timestampNs)>;

// Called on the streaming thread right before the frame handler, for a frame that the decoder
// delivered damaged: it reported damage in the frame (or in one the frame is decoded from, up
// to the next key frame) and filled in what it could not read. Same timestamp as the frame's.
using DamagedFrameHandler = std::function<void(std::int64_t timestampNs)>;

// Called once per Start, from any thread (also from inside Start), when the connection is
// complete: without a failure once the frame sink's format is known (see ConnectedSize) or the
// source ended before any frame; otherwise why it failed, also when no video arrived in time.
using ConnectedHandler = std::function<void(const MaybeFailure& failure)>;

// Called from any thread: a failure while running (a device unplugged, an unreadable file).
// At most one error or end of stream is reported per Run; neither handler may call Stop (Stop
// waits for them).
using CaptureErrorHandler = std::function<void(const Failure& failure)>;
// Called from any thread once the source has no more frames.
using EndOfStreamHandler = std::function<void()>;

// What the source says of its stream's timing.
struct StreamTiming {
  // Frames per second as a fraction; 0 / 0 when the source gives none (or a variable rate).
  std::int32_t rateNumerator = 0;
  std::int32_t rateDenominator = 0;
  std::int64_t durationNs = -1;  // the stream's length by its headers; -1 when unknown
};

class VideoCapture {
 public:
  virtual ~VideoCapture() = default;

  // Binds the source. Fails when there is none or it cannot be opened (e.g. "No video capture
  // device found").
  virtual MaybeFailure Open() = 0;

  // The formats of the source's first output, each offered as RGB24, in the source's
  // own order. Empty before Open succeeded.
  virtual VideoFormatList OfferedFormats() = 0;

  // Asks the source to deliver the given entry of OfferedFormats().
  virtual void ChooseFormat(const VideoFormat& type) = 0;

  // Connects source, converter, frame sink and sink, and starts the flow of frames. Returns once
  // the frame sink's format is known (see ConnectedSize); a failure before that is returned instead
  // of going to the error handler.
  virtual MaybeFailure Run() = 0;

  // Like Run, but returns at once: the outcome comes to `connected`, which must not wait for
  // the caller's thread. A failed start leaves the graph down to Stop.
  virtual void Start(ConnectedHandler connected) = 0;

  // The size with which the frame sink is connected; 0 x 0 when it is not connected.
  virtual FrameSize ConnectedSize() = 0;

  // Installs or clears (empty function) the frame handler. A frame being delivered sees either
  // the old or the new handler, never a mix; once this returns no frame that starts later reaches
  // the old one. Must not wait for a delivery in flight: it is called on the main thread while a
  // delivery may itself be waiting for the main thread.
  virtual void SetFrameHandler(FrameHandler handler) = 0;

  // The same rules as for the frame handler.
  virtual void SetOtherSizeFrameHandler(OtherSizeFrameHandler handler) = 0;

  // The same rules as for the frame handler. Sources without a decoder never call it.
  virtual void SetDamagedFrameHandler(DamagedFrameHandler) {}

  virtual void SetErrorHandler(CaptureErrorHandler handler) = 0;
  virtual void SetEndOfStreamHandler(EndOfStreamHandler handler) = 0;

  // Any thread, once connected: the stream's timing as far as the source tells it (the length
  // once the headers were read, again at the end). Kept after Stop until the next Start.
  virtual StreamTiming Timing() { return {}; }

  // Stops and takes the graph down. On return no handler is running and none will be called.
  // Must not be called while the caller itself blocks a frame handler that is running.
  virtual void Stop() = 0;
};

}  // namespace vantrel
