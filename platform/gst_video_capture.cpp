#include "platform/gst_video_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/frame_delivery.h"
#include "platform/gst_support.h"
#include "platform/source_branch.h"

namespace vantrel {

namespace {

// How long a replay waits for the first frame's format (a decoder may take a while under load).
constexpr auto ReplayFormatWait = std::chrono::seconds(20);
// How long a live source may take to deliver its first frame; the windows tell the user then.
constexpr auto LiveFormatWait = std::chrono::seconds(5);
// How long Start waits for the error that explains a failed start.
constexpr auto FailedStartWait = std::chrono::seconds(2);
constexpr const char* BusQuitMessage = "vantrel-bus-quit";
constexpr const char* FormatKnownMessage = "vantrel-format-known";
// Frames that a paced recorded source may have decoded ahead of the frame handler.
constexpr guint PacedQueueFrames = 8;
// How much later than the start a paced recorded source shows its first frame. Run returns
// when the format is known, before any frame; the window then checks the size and only then
// takes frames, so a source that began at once would lose its first frames on a busy machine.
constexpr gint64 PacedStartDelayNs = 500000000;

std::unique_ptr<SourceBranch> MakeBranch(const CaptureSource& source, const Geometry& geometry) {
  switch (source.kind) {
    case CaptureSource::Kind::Device:
      return MakeDeviceBranch(source.deviceIndex, geometry);
    case CaptureSource::Kind::TestScene:
      return MakeTestSceneBranch(geometry);
    case CaptureSource::Kind::ImageSequence:
      return MakeImageSequenceBranch(source.path, source.rate);
    case CaptureSource::Kind::VideoFile:
      return MakeVideoFileBranch(source.path);
  }
  return MakeDeviceBranch(source.deviceIndex, geometry);
}

// The error's text, with the reason from the debug details when it is short
// (e.g. "Internal data stream error. (streaming stopped, reason not-negotiated (-4))").
std::string ErrorMessageText(GstMessage* message) {
  GError* rawError = nullptr;
  gchar* rawDebug = nullptr;
  gst_message_parse_error(message, &rawError, &rawDebug);
  const GErrorPtr error(rawError);
  const GCharPtr debug(rawDebug);
  std::string text = error ? error->message : "unknown error";
  if (debug) {
    std::string details = debug.get();
    const std::size_t lastBreak = details.find_last_of('\n');
    if (lastBreak != std::string::npos) details.erase(0, lastBreak + 1);
    constexpr std::size_t ShortDetails = 120;
    if (!details.empty() && details.size() <= ShortDetails &&
        details.find('/') == std::string::npos) {
      text += " (" + details + ")";
    }
  }
  return OneLine(text);
}

class GstVideoCapture final : public VideoCapture {
 public:
  GstVideoCapture(const CaptureSource& source, const Geometry& geometry)
      : source_(source), geometry_(geometry), delivery_(geometry) {}
  ~GstVideoCapture() override { Stop(); }
  GstVideoCapture(const GstVideoCapture&) = delete;
  GstVideoCapture& operator=(const GstVideoCapture&) = delete;

  MaybeFailure Open() override {
    if (pipeline_ != nullptr)
      return Failure("The capture is running; stop it before opening the source again");
    std::string error;
    if (!EnsureGstreamer(error)) return Failure(error);
    auto branch = MakeBranch(source_, geometry_);
    if (!branch->Open(error)) return Failure(error);
    branch_ = std::move(branch);
    format_.reset();
    return std::nullopt;
  }

  VideoFormatList OfferedFormats() override {
    return branch_ ? branch_->Formats() : VideoFormatList{};
  }

  void ChooseFormat(const VideoFormat& type) override { format_ = type; }

  MaybeFailure Run() override;
  void Start(ConnectedHandler connected) override;

  FrameSize ConnectedSize() override {
    std::lock_guard lock(stateMutex_);
    return {connectedWidth_, connectedHeight_};
  }

  void SetFrameHandler(FrameHandler handler) override { delivery_.SetHandler(std::move(handler)); }

  void SetOtherSizeFrameHandler(OtherSizeFrameHandler handler) override {
    delivery_.SetOtherSizeHandler(std::move(handler));
  }

  void SetDamagedFrameHandler(DamagedFrameHandler handler) override {
    delivery_.SetDamagedHandler(std::move(handler));
  }

  void SetErrorHandler(CaptureErrorHandler handler) override {
    std::lock_guard lock(handlerMutex_);
    errorHandler_ = std::move(handler);
  }

  void SetEndOfStreamHandler(EndOfStreamHandler handler) override {
    std::lock_guard lock(handlerMutex_);
    endOfStreamHandler_ = std::move(handler);
  }

  StreamTiming Timing() override {
    std::lock_guard lock(stateMutex_);
    return timing_;
  }

  void Stop() override;

 private:
  bool Build(const VideoFormat& format, std::string& error);
  void WatchBus();
  // Bus thread: asks the pipeline for the stream's length, which some files tell only once
  // read to the end.
  void RefreshDuration();
  // Reports the outcome of Start once; later calls do nothing.
  void Connected(const std::string& error);
  // The stream has ended: with an error, or normally when `error` is empty.
  void Finish(const std::string& error);
  static GstPadProbeReturn OnSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn OnConverterInput(GstPad* pad, GstPadProbeInfo* info, gpointer sink);

  CaptureSource source_;
  Geometry geometry_;
  std::unique_ptr<SourceBranch> branch_;
  std::optional<VideoFormat> format_;
  FrameDelivery delivery_;
  GstElement* pipeline_ = nullptr;
  GstBus* bus_ = nullptr;
  std::thread busThread_;

  std::mutex stateMutex_;
  std::int32_t connectedWidth_ = 0;   // stateMutex_
  std::int32_t connectedHeight_ = 0;  // stateMutex_
  bool formatKnown_ = false;          // stateMutex_
  bool connecting_ = false;           // stateMutex_: the outcome of Start is still to be reported
  // stateMutex_: when the bus thread gives up waiting for the format, and what it says then.
  std::chrono::steady_clock::time_point connectDeadline_;
  std::string connectTimeoutError_;
  bool ended_ = false;     // stateMutex_: an error or the end was reported
  bool stopping_ = false;  // stateMutex_
  StreamTiming timing_;    // stateMutex_: the rate from the frame sink's caps, the last duration

  std::mutex handlerMutex_;
  CaptureErrorHandler errorHandler_;       // handlerMutex_
  EndOfStreamHandler endOfStreamHandler_;  // handlerMutex_
  ConnectedHandler connectedHandler_;      // handlerMutex_
};

MaybeFailure GstVideoCapture::Run() {
  if (pipeline_ != nullptr) return Failure("The capture is already running");
  struct Outcome {
    std::mutex mutex;  // guards the fields below
    std::condition_variable known;
    bool reported = false;
    MaybeFailure failure;
  };
  const auto outcome = std::make_shared<Outcome>();
  Start([outcome](const MaybeFailure& failure) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->reported = true;
      outcome->failure = failure;
    }
    outcome->known.notify_all();
  });
  MaybeFailure failure;
  {
    // The bus thread reports by its deadline at the latest.
    std::unique_lock lock(outcome->mutex);
    outcome->known.wait(lock, [&] { return outcome->reported; });
    failure = outcome->failure;
  }
  if (failure) Stop();
  return failure;
}

void GstVideoCapture::Start(ConnectedHandler connected) {
  std::string error;
  if (!branch_) {
    error = "The capture source is not open";
  } else if (pipeline_ != nullptr) {
    error = "The capture is already running";
  }
  VideoFormat format;
  if (error.empty() && format_) {
    format = *format_;
  } else if (error.empty()) {
    const VideoFormatList formats = branch_->Formats();
    if (formats.empty()) {
      error = "The capture source offers no format that can be shown";
    } else {
      format = formats.front();
    }
  }
  if (!error.empty()) {
    if (connected) connected(Failure(error));
    return;
  }
  {
    std::lock_guard lock(handlerMutex_);
    connectedHandler_ = std::move(connected);
  }
  {
    std::lock_guard lock(stateMutex_);
    connectedWidth_ = connectedHeight_ = 0;
    formatKnown_ = ended_ = stopping_ = false;
    connecting_ = true;
    timing_ = {};
  }
  if (!Build(format, error)) {
    Connected(error);
    return;
  }
  bus_ = gst_element_get_bus(pipeline_);
  delivery_.Accept(true);

  const GstStateChangeReturn started = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  {
    std::lock_guard lock(stateMutex_);
    if (started == GST_STATE_CHANGE_FAILURE) {
      connectDeadline_ = std::chrono::steady_clock::now() + FailedStartWait;
      connectTimeoutError_ = branch_->DescribeError("the pipeline cannot start");
    } else {
      const auto wait = source_.live ? LiveFormatWait : ReplayFormatWait;
      connectDeadline_ = std::chrono::steady_clock::now() + wait;
      connectTimeoutError_ = branch_->DescribeError(
          "no video arrived within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s");
    }
  }
  // Started last, so that it sees the deadline.
  busThread_ = std::thread(&GstVideoCapture::WatchBus, this);
  // Honoured only when GST_DEBUG_DUMP_DOT_DIR was set at start-up.
  GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline_), GST_DEBUG_GRAPH_SHOW_ALL,
                            GST_ELEMENT_NAME(pipeline_));
}

void GstVideoCapture::Connected(const std::string& error) {
  {
    std::lock_guard lock(stateMutex_);
    if (!connecting_ || stopping_) return;
    connecting_ = false;
  }
  ConnectedHandler handler;
  {
    std::lock_guard lock(handlerMutex_);
    handler.swap(connectedHandler_);
  }
  // A failure ends the capture: nothing that an element still lets through is delivered.
  if (!error.empty()) delivery_.Accept(false);
  if (handler) handler(error.empty() ? MaybeFailure() : Failure(error));
}

bool GstVideoCapture::Build(const VideoFormat& format, std::string& error) {
  // Named after the process and the count of pipelines it has built, so that debugging dumps
  // (GST_DEBUG_DUMP_DOT_DIR) of one run and of several processes stay apart.
  static std::atomic<unsigned> built{0};
  const std::string name =
      "vantrel-capture-" + std::to_string(getpid()) + "-" + std::to_string(built.fetch_add(1) + 1);
  pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(name.c_str())));

  // Sources other than a camera play at their own rate only when paced by the clock. The pacer
  // is the only element that waits for the clock: a second wait at the frame sink (which adds the
  // pipeline's latency) would hold each frame back while later ones pile up in front of it.
  // Behind a camera a one-frame leaky queue keeps the lag bounded when the handler is slower
  // than the camera; behind the pacer a short queue that never drops lets decoding run ahead
  // of the handler, so a fast recorded source loses no frame.
  const bool live = source_.live;
  const bool clockPaced = live && !branch_->PacesItself();
  GstElement* converter = MakeElement("videoconvert", "converter", error);
  GstElement* pacer = clockPaced ? MakeElement("clocksync", "pacer", error) : nullptr;
  // A recording replayed is decoded ahead on a thread of its own while the handler works on
  // the frame before.
  const char* queueName = !live ? "decoded-ahead" : clockPaced ? "paced-frames" : "latest-frame";
  GstElement* queue = MakeElement("queue", queueName, error);
  GstElement* sink = MakeElement("appsink", "frames", error);
  const bool made = converter != nullptr && (pacer != nullptr || !clockPaced) && queue != nullptr &&
                    sink != nullptr;
  GstElement* chain[] = {converter, pacer, queue, sink};
  for (GstElement* element : chain) {
    if (element == nullptr) continue;
    if (made) {
      gst_bin_add(GST_BIN(pipeline_), element);
    } else {
      gst_object_unref(gst_object_ref_sink(element));
    }
  }
  if (!made) return false;

  if (pacer != nullptr) g_object_set(pacer, "ts-offset", PacedStartDelayNs, nullptr);
  if (clockPaced) {
    g_object_set(queue, "max-size-buffers", PacedQueueFrames, "max-size-bytes", 0u, "max-size-time",
                 guint64{0}, nullptr);
  } else if (live) {
    // One frame at most, the oldest dropped: a slow handler never builds up lag.
    g_object_set(queue, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64{0},
                 "leaky", 2 /* downstream */, nullptr);
  } else {
    // A few frames ahead, never dropped: the source waits when the handler falls behind.
    g_object_set(queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64{0},
                 nullptr);
  }
  // Deeper sources (16-bit PNG) are cut to 8 bits the same way in every frame.
  g_object_set(converter, "dither", 0 /* none */, nullptr);
  const GstCapsPtr bgr(gst_caps_from_string("video/x-raw,format=BGR"));
  g_object_set(sink, "caps", bgr.get(), "sync", FALSE, "enable-last-sample", FALSE, nullptr);
  GstObjectPtr<GstPad> converterInput(gst_element_get_static_pad(converter, "sink"));
  gst_pad_add_probe(converterInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                    &GstVideoCapture::OnConverterInput, gst_object_ref(sink), &gst_object_unref);
  GstElement* previous = nullptr;
  for (GstElement* element : chain) {
    if (element == nullptr) continue;
    if (previous != nullptr && !gst_element_link(previous, element)) {
      error = "The video converter cannot be connected";
      return false;
    }
    previous = element;
  }
  delivery_.Attach(GST_APP_SINK(sink));
  GstObjectPtr<GstPad> sinkInput(gst_element_get_static_pad(sink, "sink"));
  gst_pad_add_probe(sinkInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                    &GstVideoCapture::OnSinkEvent, this, nullptr);
  return branch_->Attach(GST_BIN(pipeline_), converter, format, error);
}

GstPadProbeReturn GstVideoCapture::OnSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  GstVideoInfo video;
  if (caps == nullptr || !gst_video_info_from_caps(&video, caps)) return GST_PAD_PROBE_OK;
  auto* graph = static_cast<GstVideoCapture*>(self);
  {
    std::lock_guard lock(graph->stateMutex_);
    graph->connectedWidth_ = GST_VIDEO_INFO_WIDTH(&video);
    graph->connectedHeight_ = GST_VIDEO_INFO_HEIGHT(&video);
    graph->formatKnown_ = true;
    // 0 / 1 stands for a variable rate: no rate.
    const bool rated = GST_VIDEO_INFO_FPS_N(&video) > 0 && GST_VIDEO_INFO_FPS_D(&video) > 0;
    graph->timing_.rateNumerator = rated ? GST_VIDEO_INFO_FPS_N(&video) : 0;
    graph->timing_.rateDenominator = rated ? GST_VIDEO_INFO_FPS_D(&video) : 0;
  }
  // The bus thread reports the connection, as it reports everything else.
  GstObjectPtr<GstElement> sink(GST_ELEMENT(gst_pad_get_parent(pad)));
  if (sink) {
    gst_element_post_message(
        sink.get(), gst_message_new_application(GST_OBJECT(sink.get()),
                                                gst_structure_new_empty(FormatKnownMessage)));
  }
  return GST_PAD_PROBE_OK;
}

// Decoders of compressed video mostly give 4:2:0 YUV, which the converter turns into four-byte
// BGRx pixels several times faster than into three-byte BGR, with the same colour bytes. The
// frame sink then takes BGRx and the delivery drops the fourth byte. Every other input stays BGR,
// so that BGR frames pass through unconverted.
GstPadProbeReturn GstVideoCapture::OnConverterInput(GstPad*, GstPadProbeInfo* info, gpointer sink) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  GstVideoInfo video;
  const bool planar420 = caps != nullptr && gst_video_info_from_caps(&video, caps) &&
                         !GST_VIDEO_INFO_IS_INTERLACED(&video) &&
                         (GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_I420 ||
                          GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_YV12);
  const GstCapsPtr grabbed(
      gst_caps_from_string(planar420 ? "video/x-raw,format=BGRx" : "video/x-raw,format=BGR"));
  g_object_set(sink, "caps", grabbed.get(), nullptr);
  return GST_PAD_PROBE_OK;
}

void GstVideoCapture::WatchBus() {
  constexpr auto Watched =
      static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
  while (true) {
    GstClockTime timeout = GST_CLOCK_TIME_NONE;
    std::string timeoutError;
    {
      std::lock_guard lock(stateMutex_);
      if (connecting_) {
        const auto left = connectDeadline_ - std::chrono::steady_clock::now();
        timeout = static_cast<GstClockTime>(
            std::max<std::int64_t>(0, std::chrono::nanoseconds(left).count()));
        timeoutError = connectTimeoutError_;
      }
    }
    const GstMessagePtr message(gst_bus_timed_pop_filtered(bus_, timeout, Watched));
    if (!message) {
      if (GST_CLOCK_TIME_IS_VALID(timeout)) Connected(timeoutError);
      continue;
    }
    switch (GST_MESSAGE_TYPE(message.get())) {
      case GST_MESSAGE_APPLICATION: {
        const GstStructure* structure = gst_message_get_structure(message.get());
        if (gst_structure_has_name(structure, BusQuitMessage)) return;
        if (gst_structure_has_name(structure, FormatKnownMessage)) {
          RefreshDuration();
          Connected({});
        }
        break;
      }
      case GST_MESSAGE_ERROR: {
        const std::string error = branch_->DescribeError(ErrorMessageText(message.get()));
        Finish(error);
        break;
      }
      case GST_MESSAGE_EOS:
        RefreshDuration();
        Finish(branch_->EndOfStreamError());
        break;
      default:
        break;
    }
  }
}

void GstVideoCapture::RefreshDuration() {
  gint64 duration = -1;
  if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) || duration <= 0) return;
  std::lock_guard lock(stateMutex_);
  timing_.durationNs = duration;
}

void GstVideoCapture::Finish(const std::string& error) {
  bool connecting = false;
  {
    std::lock_guard lock(stateMutex_);
    if (ended_ || stopping_) return;
    ended_ = true;
    connecting = connecting_;
  }
  if (connecting) {
    // A failure before the first frame is the outcome of Start; an end before it is reported
    // as a connection without a format, then as the end.
    Connected(error);
    if (!error.empty()) return;
  }
  // The capture ends with an error: nothing that an element still lets through is delivered.
  if (!error.empty()) delivery_.Accept(false);
  // Called outside the lock, so that a handler may replace the handlers.
  std::unique_lock lock(handlerMutex_);
  if (error.empty()) {
    const EndOfStreamHandler handler = endOfStreamHandler_;
    lock.unlock();
    if (handler) handler();
  } else {
    const CaptureErrorHandler handler = errorHandler_;
    lock.unlock();
    if (handler) handler(Failure(error));
  }
}

void GstVideoCapture::Stop() {
  if (pipeline_ == nullptr) return;
  {
    std::lock_guard lock(stateMutex_);
    stopping_ = true;
  }
  delivery_.Accept(false);
  // The pipeline flushes its bus on the way down, so the bus thread is ended first.
  if (busThread_.joinable()) {
    gst_bus_post(bus_,
                 gst_message_new_application(nullptr, gst_structure_new_empty(BusQuitMessage)));
    busThread_.join();
  }
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (bus_ != nullptr) {
    gst_object_unref(bus_);
    bus_ = nullptr;
  }
  branch_->Detach();
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  {
    std::lock_guard lock(handlerMutex_);
    connectedHandler_ = nullptr;
  }
  std::lock_guard lock(stateMutex_);
  connectedWidth_ = connectedHeight_ = 0;
  formatKnown_ = false;
  connecting_ = false;
}

}  // namespace

std::unique_ptr<VideoCapture> CreateVideoCapture(const CaptureSource& source,
                                                 const Geometry& geometry) {
  return std::make_unique<GstVideoCapture>(source, geometry);
}

}  // namespace vantrel
