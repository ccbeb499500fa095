// Records frames losslessly into a Matroska file with their timestamps to the nanosecond and a
// nominal frame rate for players. The frames are copied into a fixed set of buffers and encoded and
// written on GStreamer's own streaming thread, so the caller never waits for the encoder or
// the disk: while they fall behind (a busy machine), frames wait in those buffers, about twelve
// seconds of them; a frame that finds every buffer taken is not recorded, and counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/failure.h"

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

  // The lossless encoder by default: chosen by measurement (docs/frame-rate.md).
  static constexpr const char* DefaultEncoder =
      "capsfilter caps=video/x-raw,format=RGB ! avenc_huffyuv";
  // Its name for the user.
  static constexpr const char* DefaultEncoderName = "HuffYUV";

  // Before Start.
  void SetTroubleHandler(TroubleHandler handler);
  // The rate players show (30 per second unless set); ignored unless both are positive.
  void SetNominalRate(std::int32_t numerator, std::int32_t denominator);
  // A gst-launch description of the encoder, from raw video to what Matroska takes, that keeps
  // every byte of the frames (for measurements; DefaultEncoder unless set).
  void SetEncoder(std::string description);

  // Creates `path` and starts the encoder.
  MaybeFailure Start(const std::string& path);
  // The same on an open descriptor (a FIFO, a device, the standard output), which the recorder
  // takes over and closes; `name` names it in messages.
  MaybeFailure StartOnDescriptor(int descriptor, const std::string& name);

  // One thread at a time: a frame of the recorder's size, RGB24 top row first, and its
  // presentation time (-1: none, the time since the first frame is used). Returns whether it was
  // taken.
  bool Offer(const std::uint8_t* frame, std::size_t length, std::int64_t timestampNs);

  // After the last Offer: writes every frame taken and closes the file. Fails when the file
  // could not be written completely.
  MaybeFailure Finish();

  // Why frames stopped being recorded (the encoder's or the disk's error, e.g. "No space left
  // on the resource."); empty when nothing failed. Any thread.
  std::string Failure() const;

  std::uint64_t Recorded() const { return recorded_.load(); }
  std::uint64_t NotRecorded() const { return notRecorded_.load(); }
  // Any thread: frames taken and not yet written, the most of them at any time so far, and how
  // many can wait (after Start; a frame offered while all wait is left out).
  std::size_t Waiting() const { return waiting_->load(); }
  std::size_t MostWaiting() const { return mostWaiting_.load(); }
  std::size_t Capacity() const { return capacity_.load(); }

 private:
  struct Pipeline;
  MaybeFailure StartPipeline(const std::string& name, int descriptor);
  void NoteFailure(const std::string& failure);

  const Geometry geometry_;
  std::unique_ptr<Pipeline> pipeline_;
  TroubleHandler trouble_;
  std::int32_t rateNumerator_ = 30;
  std::int32_t rateDenominator_ = 1;
  std::string encoder_ = DefaultEncoder;
  bool troubleReported_ = false;  // offering thread
  std::atomic<std::uint64_t> recorded_{0};
  std::atomic<std::uint64_t> notRecorded_{0};
  const std::shared_ptr<std::atomic<std::size_t>> waiting_ =
      std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<std::size_t> mostWaiting_{0};
  std::atomic<std::size_t> capacity_{0};
  mutable std::mutex failureMutex_;
  std::string failure_;  // failureMutex_
};

}  // namespace vantrel
