#include "platform/frame_recorder.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gst_support.h"

namespace vantrel {

namespace {

// Frames wait in memory while the encoder or the disk falls behind: on a machine whose two
// cores were kept busy, the 720x780 recording fell behind by up to 288 frames (about ten
// seconds at 30 per second, docs/frame-rate.md). Twelve seconds at the nominal rate ride that
// out: 360 frames, 605 MB at 720x780 and 83 MB at 320x240; a page is taken only once a frame
// waits in it. A fast nominal rate is held to the memory limit.
constexpr std::int64_t WaitingSeconds = 12;
constexpr std::size_t WaitingFramesBytes = std::size_t{640} << 20;
constexpr std::size_t MinWaitingFrames = 4;
// How long Finish waits for the encoder and the file to take another of the frames it holds (or
// to end): a FIFO that nobody reads or a hung disk is given up on after it, as the rows are.
constexpr auto FinishWait = std::chrono::seconds(3);
// How often Finish looks whether the frames go on.
constexpr auto FinishLook = std::chrono::milliseconds(100);

// How many frames of `frameBytes` can wait at a nominal rate.
std::size_t WaitingFramesFor(std::size_t frameBytes, std::int32_t rateNumerator,
                             std::int32_t rateDenominator) {
  const auto atRate =
      static_cast<std::size_t>(WaitingSeconds * rateNumerator / std::max(rateDenominator, 1));
  const std::size_t inMemory = WaitingFramesBytes / std::max<std::size_t>(frameBytes, 1);
  return std::max(std::min(atRate, inMemory), MinWaitingFrames);
}

std::string ErrorText(GstMessage* message) {
  GError* raw = nullptr;
  gst_message_parse_error(message, &raw, nullptr);
  const GErrorPtr error(raw);
  return OneLine(error ? error->message : "unknown error");
}

}  // namespace

struct FrameRecorder::Pipeline {
  struct Slot {
    Pipeline* owner;
    std::unique_ptr<std::uint8_t[]> bytes;  // not cleared: filled before each use
  };

  std::string path;
  int descriptor = -1;  // the recording's own, closed after the pipeline
  GstElement* pipeline = nullptr;
  GstElement* source = nullptr;
  GstBus* bus = nullptr;
  GstVideoInfo info{};
  std::size_t frameSize = 0;
  std::vector<Slot> slots;
  std::mutex freeMutex;
  std::vector<Slot*> free;  // freeMutex
  // Shared with the recorder, which may go before a stalled pipeline does.
  std::shared_ptr<std::atomic<std::size_t>> waiting;
  std::string failure;        // offering thread, then Finish
  bool clockStarted = false;  // offering thread: frames without a time are timed from here
  std::chrono::steady_clock::time_point clockStart;

  ~Pipeline() {
    if (pipeline != nullptr) {
      gst_element_set_state(pipeline, GST_STATE_NULL);  // releases every slot still in use
      gst_object_unref(pipeline);
    }
    if (bus != nullptr) gst_object_unref(bus);
    if (descriptor >= 0) ::close(descriptor);
  }

  static void Release(gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    std::lock_guard lock(slot->owner->freeMutex);
    slot->owner->free.push_back(slot);
    --*slot->owner->waiting;
  }

  std::size_t FreeSlots() {
    std::lock_guard lock(freeMutex);
    return free.size();
  }

  // A free slot and the frames then waiting, this one included.
  Slot* TakeSlot(std::size_t& nowWaiting) {
    std::lock_guard lock(freeMutex);
    if (free.empty()) return nullptr;
    Slot* slot = free.back();
    free.pop_back();
    nowWaiting = ++*waiting;
    return slot;
  }

  // The first error the pipeline posted since the last call, if any.
  std::string PendingError() {
    const GstMessagePtr message(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
    return message ? ErrorText(message.get()) : std::string();
  }
};

FrameRecorder::FrameRecorder(const Geometry& geometry) : geometry_(geometry) {}

FrameRecorder::~FrameRecorder() { Finish(); }

void FrameRecorder::SetTroubleHandler(TroubleHandler handler) { trouble_ = std::move(handler); }

void FrameRecorder::SetNominalRate(std::int32_t numerator, std::int32_t denominator) {
  if (numerator <= 0 || denominator <= 0) return;
  rateNumerator_ = numerator;
  rateDenominator_ = denominator;
}

void FrameRecorder::SetEncoder(std::string description) { encoder_ = std::move(description); }

MaybeFailure FrameRecorder::Start(const std::string& path) { return StartPipeline(path, -1); }

MaybeFailure FrameRecorder::StartOnDescriptor(int descriptor, const std::string& name) {
  if (MaybeFailure failure = StartPipeline(name, descriptor)) {
    ::close(descriptor);
    return failure;
  }
  pipeline_->descriptor = descriptor;  // closed once the pipeline has stopped
  return std::nullopt;
}

std::string FrameRecorder::Failure() const {
  std::lock_guard lock(failureMutex_);
  return failure_;
}

void FrameRecorder::NoteFailure(const std::string& failure) {
  std::lock_guard lock(failureMutex_);
  if (failure_.empty()) failure_ = failure;
}

MaybeFailure FrameRecorder::StartPipeline(const std::string& path, int descriptor) {
  if (pipeline_) return vantrel::Failure("The recording has already started");
  if (std::string error; !EnsureGstreamer(error)) return vantrel::Failure(error);
  auto p = std::make_unique<Pipeline>();
  p->path = path;
  p->pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("recorder")));
  const char* factories[] = {"appsrc", "videoconvert", "matroskamux",
                             descriptor >= 0 ? "fdsink" : "filesink"};
  std::vector<GstElement*> chain;
  for (const char* factory : factories) {
    std::string error;
    GstElement* element = MakeElement(factory, nullptr, error);
    if (element == nullptr) {
      for (GstElement* made : chain) gst_object_unref(gst_object_ref_sink(made));
      return vantrel::Failure(error + " (it is needed to record)");
    }
    chain.push_back(element);
  }
  GError* parseError = nullptr;
  GstElement* encoder = gst_parse_bin_from_description(encoder_.c_str(), TRUE, &parseError);
  if (encoder == nullptr || parseError != nullptr) {
    const GErrorPtr failure(parseError);
    if (encoder != nullptr) gst_object_unref(gst_object_ref_sink(encoder));
    for (GstElement* made : chain) gst_object_unref(gst_object_ref_sink(made));
    return vantrel::Failure("The recording's encoder (" + encoder_ + ") cannot be made",
                            OneLine(failure ? failure->message : "unknown error"));
  }
  chain.insert(chain.begin() + 2, encoder);
  for (GstElement* element : chain) gst_bin_add(GST_BIN(p->pipeline), element);
  p->source = chain[0];

  gst_video_info_set_format(&p->info, GST_VIDEO_FORMAT_BGR, geometry_.width, geometry_.height);
  // The nominal rate, for players; each frame's own time is in its timestamp.
  GST_VIDEO_INFO_FPS_N(&p->info) = rateNumerator_;
  GST_VIDEO_INFO_FPS_D(&p->info) = rateDenominator_;
  const GstCapsPtr sourceCaps(gst_video_info_to_caps(&p->info));
  g_object_set(p->source, "caps", sourceCaps.get(), "format", GST_FORMAT_TIME, "is-live", FALSE,
               "block", FALSE, "max-bytes", guint64{0}, nullptr);
  // Block times in nanoseconds (the default unit is the millisecond, which rounds 1/30 s).
  g_object_set(chain[3], "timecodescale", gint64{1}, nullptr);
  if (descriptor >= 0) {
    g_object_set(chain[4], "fd", descriptor, nullptr);
  } else {
    g_object_set(chain[4], "location", path.c_str(), nullptr);
  }
  if (!gst_element_link_many(chain[0], chain[1], chain[2], chain[3], chain[4], nullptr))
    return vantrel::Failure("The recording's encoder cannot be connected");

  const std::size_t frameSize = GST_VIDEO_INFO_SIZE(&p->info);
  p->frameSize = frameSize;
  p->waiting = waiting_;
  p->slots.resize(WaitingFramesFor(frameSize, rateNumerator_, rateDenominator_));
  capacity_ = p->slots.size();
  for (Pipeline::Slot& slot : p->slots) {
    slot.owner = p.get();
    slot.bytes.reset(new std::uint8_t[frameSize]);
    p->free.push_back(&slot);
  }

  p->bus = gst_element_get_bus(p->pipeline);
  if (gst_element_set_state(p->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return vantrel::Failure("Cannot record to " + path, p->PendingError());
  pipeline_ = std::move(p);
  return std::nullopt;
}

bool FrameRecorder::Offer(const std::uint8_t* frame, std::size_t length, std::int64_t timestampNs) {
  if (!pipeline_ || length != geometry_.FrameBytes()) return false;
  Pipeline& p = *pipeline_;
  if (p.failure.empty()) {
    p.failure = p.PendingError();
    if (!p.failure.empty()) NoteFailure(p.failure);
  }
  std::size_t nowWaiting = 0;
  Pipeline::Slot* slot = p.failure.empty() ? p.TakeSlot(nowWaiting) : nullptr;
  if (slot == nullptr) {
    ++notRecorded_;
    if (!troubleReported_ && trouble_) {
      troubleReported_ = true;
      trouble_(p.failure.empty()
                   ? "The recording to " + p.path +
                         " cannot keep up: frames are left out of it (counted at the end)"
                   : "The recording to " + p.path + " has stopped: " + p.failure);
    }
    return false;
  }
  if (nowWaiting > mostWaiting_.load()) mostWaiting_ = nowWaiting;

  const std::size_t rowBytes = geometry_.RowBytes();
  const std::size_t stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&p.info, 0));
  for (std::int32_t row = 0; row < geometry_.height; ++row) {
    const std::size_t at = static_cast<std::size_t>(row);
    std::memcpy(slot->bytes.get() + at * stride, frame + at * rowBytes, rowBytes);
  }
  GstBuffer* buffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), slot->bytes.get(), p.frameSize,
                                                  0, p.frameSize, slot, &Pipeline::Release);

  std::int64_t time = timestampNs;
  if (time < 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!p.clockStarted) p.clockStart = now;
    p.clockStarted = true;
    time = std::chrono::duration_cast<std::chrono::nanoseconds>(now - p.clockStart).count();
  }
  StampBuffer(buffer, static_cast<GstClockTime>(time), GST_CLOCK_TIME_NONE, recorded_.load());
  if (gst_app_src_push_buffer(GST_APP_SRC(p.source), buffer) != GST_FLOW_OK) {
    ++notRecorded_;
    return false;
  }
  ++recorded_;
  return true;
}

MaybeFailure FrameRecorder::Finish() {
  if (!pipeline_) return std::nullopt;
  std::unique_ptr<Pipeline> p = std::move(pipeline_);
  const std::string path = p->path;
  std::string failure = p->failure;
  gst_app_src_end_of_stream(GST_APP_SRC(p->source));
  bool stalled = false;
  if (failure.empty()) {
    // As long as the frames go on into the file: a slot comes back once its frame was taken.
    std::size_t freeSlots = p->FreeSlots();
    auto lastProgress = std::chrono::steady_clock::now();
    const auto lookNs = std::chrono::duration_cast<std::chrono::nanoseconds>(FinishLook).count();
    for (;;) {
      const GstMessagePtr message(gst_bus_timed_pop_filtered(
          p->bus, static_cast<GstClockTime>(lookNs),
          static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
      if (message) {
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
          failure = ErrorText(message.get());
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (const std::size_t slots = p->FreeSlots(); slots != freeSlots) {
        freeSlots = slots;
        lastProgress = now;
      } else if (now - lastProgress >= FinishWait) {
        failure = "the encoder or the output took nothing more within " +
                  std::to_string(FinishWait.count()) + " s";
        stalled = true;
        break;
      }
    }
  }
  if (stalled) {
    // Its thread may be held in a write that does not return: the pipeline is stopped on a
    // thread of its own, which ends when that write does, and keeps what the write uses.
    std::thread([stopping = std::move(p)]() mutable { stopping.reset(); }).detach();
  }
  if (failure.empty()) return std::nullopt;
  NoteFailure(failure);
  return vantrel::Failure("The recording " + path + " is incomplete", failure);
}

}  // namespace vantrel
