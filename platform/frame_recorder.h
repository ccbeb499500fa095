// Records frames losslessly into a Matroska file (FFV1 over BGRx, which keeps every RGB byte)
// with their timestamps. The frames are copied into a fixed set of buffers and encoded and
// written on GStreamer's own streaming thread, so the caller never waits for the encoder or
// the disk; a frame that finds every buffer taken is not recorded, and counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/geometry.h"

namespace vantrel {

class FrameRecorder {
 public:
  // Called at most once, on the thread that offers frames, the first time a frame cannot be
  // recorded: the encoder or the disk falls behind, or writing failed. One line for the user.
  using TroubleHandler = std::function<void(const std::string& message)>;

  // Records frames of `geometry`'s size.
  explicit FrameRecorder(const Geometry& geometry);
  ~FrameRecorder();  // finishes the file if Finish was not called
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  // Before Start.
  void SetTroubleHandler(TroubleHandler handler);

  // Creates `path` and starts the encoder. False with a one-line message.
  bool Start(const std::string& path, std::string& error);
  // The same on an open descriptor (a FIFO, a device, the standard output), which the recorder
  // takes over and closes; `name` names it in messages.
  bool StartOnDescriptor(int descriptor, const std::string& name, std::string& error);

  // One thread at a time: a frame of the recorder's size, bottom-up RGB24, and its presentation
  // time (-1: none, the time since the first frame is used). Returns whether it was taken.
  bool Offer(const std::uint8_t* bottomUpFrame, std::size_t length, std::int64_t timestampNs);

  // After the last Offer: writes every frame taken and closes the file. False, with a message,
  // when the file could not be written completely.
  bool Finish(std::string& error);

  // Why frames stopped being recorded (the encoder's or the disk's error, e.g. "No space left
  // on the resource."); empty when nothing failed. Any thread.
  std::string Failure() const;

  std::uint64_t Recorded() const { return recorded_.load(); }
  std::uint64_t NotRecorded() const { return notRecorded_.load(); }

 private:
  struct Pipeline;
  bool StartPipeline(const std::string& name, int descriptor, std::string& error);
  void NoteFailure(const std::string& failure);

  const Geometry geometry_;
  std::unique_ptr<Pipeline> pipeline_;
  TroubleHandler trouble_;
  bool troubleReported_ = false;  // offering thread
  std::atomic<std::uint64_t> recorded_{0};
  std::atomic<std::uint64_t> notRecorded_{0};
  mutable std::mutex failureMutex_;
  std::string failure_;  // failureMutex_
};

}  // namespace vantrel
