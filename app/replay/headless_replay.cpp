#include "app/replay/headless_replay.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/frame_checksum.h"
#include "app/common/frame_damage.h"
#include "app/common/run_settings_json.h"
#include "app/common/stderr_line.h"
#include "app/common/stream_gaps.h"
#include "app/common/track_csv.h"
#include "app/replay/interrupt_signals.h"
#include "app/replay/output_file.h"
#include "app/replay/replay_ports.h"
#include "app/replay/replay_progress.h"
#include "core/frame_geometry.h"
#include "core/main_thread_call.h"
#include "core/task_queue.h"
#include "core/template_search.h"
#include "platform/gst_support.h"
#include "platform/gst_video_capture.h"
#include "ui/format_negotiation.h"
#include "ui/session_log.h"
#include "ui/video_controller.h"

namespace vantrel {

namespace {

constexpr std::int64_t AutoTrackTimeoutNs = std::int64_t{AutoTrackTimeoutMs} * 1000000;

std::string SizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The events sorted for the replay: those that act after a frame, by the recording's frame
// they follow, and what a recorded session says about its frames themselves. A recording
// lacks the frames its session marked missing: the live frame N is the recording's frame N
// minus the missing ones up to N, and an action after a missing frame follows the recorded
// frame before it.
struct ReplayPlan {
  std::map<std::int64_t, std::vector<ReplayEvent>> actions;
  std::set<std::int64_t> skipped;
  // The checksum the recording keeps of each of its frames, by the recording's frame.
  std::map<std::int64_t, std::uint32_t> checksums;
  bool recordedTimer = false;  // the timer fires at the session's timer events only
  std::optional<std::int64_t> firstMissing;
};

ReplayPlan PlanEvents(const std::vector<ReplayEvent>& events) {
  ReplayPlan plan;
  std::set<std::int64_t> missing;
  for (const ReplayEvent& event : events) {
    if (event.kind == ReplayEvent::Kind::Missing) missing.insert(event.frame);
  }
  if (!missing.empty()) plan.firstMissing = *missing.begin();
  const auto recordingFrame = [&](std::int64_t frame) {
    const auto missingUpTo =
        static_cast<std::int64_t>(std::distance(missing.begin(), missing.upper_bound(frame)));
    return std::max<std::int64_t>(frame - missingUpTo, 0);
  };
  for (const ReplayEvent& event : events) {
    switch (event.kind) {
      case ReplayEvent::Kind::Missing:
        break;
      case ReplayEvent::Kind::Recorded:
        plan.recordedTimer = true;
        break;
      case ReplayEvent::Kind::Skipped:
        if (!missing.contains(event.frame)) plan.skipped.insert(recordingFrame(event.frame));
        break;
      case ReplayEvent::Kind::Checksum:
        if (!missing.contains(event.frame))
          plan.checksums[recordingFrame(event.frame)] = event.checksum;
        break;
      default:
        plan.actions[recordingFrame(event.frame)].push_back(event);
        break;
    }
  }
  return plan;
}

// Paces the frames: each one is dispatched (once the main thread has ended the automatic
// tracking, when the frame-time timer is due), handled to its delivery, recorded from the
// window's result for it, and followed by the events given for it, on the main thread. Checks
// each frame against the recording's checksum of it, as the window takes it.
class ReplayDriver : public FrameObserver, public SessionLog {
 public:
  ReplayDriver(const ProgramOptions& options, TaskQueue& mainLoop, FrameTimeTimer& timer,
               std::ostream& out, ReplayProgress* progress)
      : options_(options),
        plan_(PlanEvents(options.events)),
        mainLoop_(mainLoop),
        post_([&mainLoop](std::function<void()> task) { mainLoop.Post(std::move(task)); }),
        timer_(timer),
        out_(out),
        progress_(progress) {}

  void Attach(VideoController& controller) { controller_ = &controller; }
  // Before the gate opens: what the source says of its timing, against which gaps are found.
  void SetTiming(const StreamTiming& timing) { gaps_ = StreamGaps(timing); }
  // Once the capture has stopped.
  StreamGaps& Gaps() { return gaps_; }
  const FrameDamage& Damage() const { return damage_; }
  std::int64_t FramesChecked() const { return framesChecked_; }

  // Capture thread, right before the frame itself: the decoder delivered it damaged.
  void DecoderDamaged(std::int64_t timestampNs) {
    decoderDamaged_ = true;
    decoderDamagedAt_ = timestampNs;
  }

  // Capture thread, with the window's lock held, for each frame dispatched: its bytes as the
  // frame core takes them.
  void FrameArrived(const std::uint8_t* frame, std::size_t length, std::int64_t) override {
    const auto expected = plan_.checksums.find(frameIndex_ + framesLostInFile_);
    if (expected == plan_.checksums.end()) return;
    ++framesChecked_;
    const std::uint32_t checksum = FrameChecksum(frame, length, FrameRowBytes);
    if (checksum == expected->second) return;
    // A frame is the recording's next one, or one shortly after: the file lost the frames in
    // between (their gap in time is told), and the checks follow it rather than count every
    // later frame as damaged.
    for (std::int64_t ahead = 1; ahead <= LostFramesLookedPast; ++ahead) {
      const auto later = plan_.checksums.find(expected->first + ahead);
      if (later != plan_.checksums.end() && later->second == checksum) {
        framesLostInFile_ += ahead;
        return;
      }
    }
    checksumDiffers_ = true;
  }
  void UserActed(const SessionEvent&) override {}  // the replay's own actions
  // From any thread: the source ended by itself.
  void EndOfStream() {
    endOfStream_ = true;
    Finish();
  }
  bool EndedByItself() const { return endOfStream_.load(); }

  bool FrameArriving(std::int64_t timestampNs) override {
    {
      // Frames wait until the replay has taken the connection's outcome.
      std::unique_lock lock(gateMutex_);
      gateChanged_.wait(lock, [&] { return gateOpen_ || finished_.load(); });
    }
    if (finished_.load()) return false;
    // A recorded session's timer fired where its events say, not by the frames' times.
    if (plan_.recordedTimer) return true;
    // The main thread is idle between frames (the previous frame's record and events ran
    // before it returned), so a timer that is not due cannot change before this frame: only a
    // due timer needs the main thread, which ends the automatic tracking there.
    if (!timer_.DueAt(timestampNs)) {
      timer_.SetCurrentFrameTime(timestampNs);
      return true;
    }
    return call_.Run(post_, [&] {
      if (timer_.DueAt(timestampNs)) controller_->AutoTrackTimedOut();
      timer_.SetCurrentFrameTime(timestampNs);
    });
  }

  void FrameDispatched(std::int64_t timestampNs, VideoMode mode) override {
    if (mode == VideoMode::NotDispatched) return;  // only while the replay is being stopped
    if (mode == VideoMode::ManualTrack || mode == VideoMode::AutoTrack) {
      if (auto worker = controller_->Worker()) worker->WaitUntilIdle();
    }
    // The row is written here, on the capture thread, which owns the count and the output:
    // the window's result for the frame is out once the worker is idle. Only the frame's
    // events need the main thread, and they run before the next frame comes.
    RecordFrame(mode, timestampNs);
    const std::int64_t frame = frameIndex_;
    if (HasEvents(frame)) call_.Run(post_, [&] { RunEvents(frame); });
    frameIndex_ = frame + 1;
    if (progress_) progress_->FrameDone(frameIndex_);
    if (options_.frames && frameIndex_ >= *options_.frames) Finish();
  }

  // Capture thread, with the window's lock held: a frame that the live worker skipped is
  // skipped again.
  bool FrameForWorker(std::int64_t) override { return !plan_.skipped.contains(frameIndex_); }

  // The first frame of the session that the recording lacks, from which the rows cannot
  // match the session's.
  std::optional<std::int64_t> FirstMissingFrame() const { return plan_.firstMissing; }

  // On the capture thread, or on the main thread for a worker's picture while the capture
  // thread waits for the worker.
  void FrameDone(const FrameResult& result) override {
    std::lock_guard lock(resultMutex_);
    result_ = result;
  }

  // The replay stops at the first frame of another size, which is not handled.
  void FrameOfOtherSize(std::int32_t width, std::int32_t height, std::int64_t) override {
    if (finished_.load()) return;
    const std::string failure = "frame " + std::to_string(frameIndex_) + " of the source is " +
                                SizeText(width, height) + ", not " +
                                SizeText(FrameWidth, FrameHeight) + " like the frames before it";
    call_.Run(post_, [&] {
      if (finished_.load()) return;
      otherSize_ = failure;
      Finish();
    });
  }

  // Main thread: frames may come now.
  void OpenGate() {
    {
      std::lock_guard lock(gateMutex_);
      gateOpen_ = true;
    }
    gateChanged_.notify_all();
  }

  void Finish() {
    finished_ = true;
    ReleaseGate();
    mainLoop_.Nudge();
  }
  bool Finished() const { return finished_.load(); }
  // Main thread, once the capture has stopped.
  std::int64_t FramesHandled() const { return frameIndex_; }

  // Releases a capture thread that waits for the main thread; no frame is taken afterwards.
  void Cancel() {
    finished_ = true;
    ReleaseGate();
    call_.Cancel();
  }

  // Main thread: the selections whose template did not fit the frame, which started nothing.
  const std::vector<ReplayEvent>& RefusedSelections() const { return refusedSelections_; }

  // Main thread: why the replay stopped at a frame of another size; empty when it did not.
  const std::string& OtherSizeFailure() const { return otherSize_; }

 private:
  void ReleaseGate() {
    // Under the lock, so that a waiting frame cannot miss the change.
    std::lock_guard lock(gateMutex_);
    gateChanged_.notify_all();
  }

  static FrameResult NoResult() {
    FrameResult none;
    none.frame = -1;
    return none;
  }

  // Capture thread.
  void RecordFrame(VideoMode mode, std::int64_t timestampNs) {
    FrameResult result;
    {
      std::lock_guard lock(resultMutex_);
      result = result_;
    }
    // A taken frame whose picture did not come by the worker's idle is skipped, as the window
    // gives it out later.
    if (result.frame != frameIndex_ || result.timeNs != timestampNs) {
      result.frame = frameIndex_;
      result.timeNs = timestampNs;
      result.mode = mode;
      result.rectangle = result.tracked = false;
      result.skipped = true;
    }
    out_ << FormatTrackRow(result) << '\n';
    gaps_.FrameAt(frameIndex_, timestampNs);
    damage_.Damaged(frameIndex_, decoderDamaged_ && decoderDamagedAt_ == timestampNs,
                    checksumDiffers_);
    decoderDamaged_ = checksumDiffers_ = false;
    // A failed write (a full disk, a reader gone) ends the replay: nothing more can be kept.
    if (!out_) Finish();
  }

  bool HasEvents(std::int64_t frame) const { return plan_.actions.contains(frame); }

  // Main thread.
  void RunEvents(std::int64_t frame) {
    for (const ReplayEvent& event : plan_.actions.at(frame)) {
      switch (event.kind) {
        case ReplayEvent::Kind::Select:
          controller_->MousePressed(MouseButton::Left, LeftButtonHeld, event.left, event.top,
                                    FrameWidth, FrameHeight);
          controller_->MouseReleased(MouseButton::Left, 0, event.right, event.bottom, FrameWidth,
                                     FrameHeight);
          // The window starts nothing and says nothing; the replay tells it at the end.
          if (controller_->Mode() != VideoMode::ManualTrack) refusedSelections_.push_back(event);
          break;
        case ReplayEvent::Kind::Right:
          controller_->MousePressed(MouseButton::Right, RightButtonHeld, 0, 0, FrameWidth,
                                    FrameHeight);
          break;
        case ReplayEvent::Kind::Measure:
          measureDown_ = !measureDown_;
          controller_->SnapshotToggled(measureDown_);
          break;
        case ReplayEvent::Kind::Watch:
          watchDown_ = !watchDown_;
          controller_->WatchToggled(watchDown_);
          break;
        case ReplayEvent::Kind::Press:
          controller_->MousePressed(MouseButton::Left, LeftButtonHeld, event.left, event.top,
                                    FrameWidth, FrameHeight);
          break;
        case ReplayEvent::Kind::PressOther:
          controller_->MousePressed(MouseButton::Middle, MiddleButtonHeld, 0, 0, FrameWidth,
                                    FrameHeight);
          break;
        case ReplayEvent::Kind::Move:
          controller_->MouseMoved(LeftButtonHeld, event.left, event.top, FrameWidth, FrameHeight);
          break;
        case ReplayEvent::Kind::Release:
          controller_->MouseReleased(MouseButton::Left, 0, event.left, event.top, FrameWidth,
                                     FrameHeight);
          break;
        case ReplayEvent::Kind::Timer:
          controller_->AutoTrackTimedOut();
          break;
        case ReplayEvent::Kind::Skipped:
        case ReplayEvent::Kind::Missing:
        case ReplayEvent::Kind::Recorded:
        case ReplayEvent::Kind::Checksum:
          break;  // not actions: planned beforehand
      }
    }
  }

  const ProgramOptions& options_;
  const ReplayPlan plan_;
  TaskQueue& mainLoop_;
  PostToMainThread post_;
  FrameTimeTimer& timer_;
  std::ostream& out_;
  ReplayProgress* progress_;
  std::mutex resultMutex_;
  FrameResult result_ = NoResult();  // the latest result given out
  VideoController* controller_ = nullptr;
  CancellableMainThreadCall call_;
  std::atomic<bool> finished_{false};
  std::mutex gateMutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = false;  // gateMutex_
  // The capture thread's (one call at a time); the main thread reads it once the capture has
  // stopped.
  std::int64_t frameIndex_ = 0;
  StreamGaps gaps_{StreamTiming{}};  // like frameIndex_
  FrameDamage damage_;               // like frameIndex_
  std::int64_t framesChecked_ = 0;   // like frameIndex_
  // Like frameIndex_: the recording's frames before this one that the file lost.
  std::int64_t framesLostInFile_ = 0;
  static constexpr std::int64_t LostFramesLookedPast = 30;
  bool checksumDiffers_ = false;  // like frameIndex_: the frame being handled
  bool decoderDamaged_ = false;   // like frameIndex_
  std::int64_t decoderDamagedAt_ = -1;
  std::atomic<bool> endOfStream_{false};
  // Main thread only.
  std::string otherSize_;
  std::vector<ReplayEvent> refusedSelections_;
  bool measureDown_ = false;
  bool watchDown_ = false;
};

std::optional<std::int64_t> KnownTotal(const ProgramOptions& options) {
  std::optional<std::int64_t> total = options.frames;
  if (options.source.kind == CaptureSource::Kind::ImageSequence) {
    if (const auto images = CountSequenceImages(options.source.path))
      total = total ? std::min(*total, *images) : *images;
  }
  return total;
}

// The events given for frames that the source never reached.
std::vector<ReplayEvent> EventsNotRun(const ProgramOptions& options, std::int64_t framesHandled) {
  std::vector<ReplayEvent> notRun;
  for (const ReplayEvent& event : options.events)
    if (event.frame >= framesHandled && event.kind != ReplayEvent::Kind::Checksum)
      notRun.push_back(event);
  return notRun;
}

// The replay's own run: its notes go to `errors`; a failure that ends it is returned, for
// standard error and FILE.json alike.
MaybeFailure Replay(const ProgramOptions& options, std::ostream& errors, OutputFile& output,
                    InterruptSignals& interruption, ReplayProgress* progress,
                    std::int64_t& framesHandled, RunFacts& facts) {
  std::ostream& out = output.Stream();
  TaskQueue mainLoop;
  ReplaySurface surface;
  ReplayTitle title;
  ReplayErrors failures(mainLoop);
  FrameTimeTimer timer(AutoTrackTimeoutNs);
  std::unique_ptr<VideoCapture> capture = CreateVideoCapture(options.source, BuildGeometry);
  ReplayDriver driver(options, mainLoop, timer, out, progress);

  VideoControllerPorts ports;
  ports.capture = capture.get();
  ports.surface = &surface;
  ports.title = &title;
  ports.errors = &failures;
  ports.autoTrackTimer = &timer;
  ports.postToMainThread = [&mainLoop](std::function<void()> task) {
    mainLoop.Post(std::move(task));
  };
  ports.observer = &driver;
  ports.session = &driver;
  VideoController controller(std::move(ports), TrackingSettings{options.lossThreshold});
  driver.Attach(controller);
  capture->SetEndOfStreamHandler([&driver] { driver.EndOfStream(); });
  capture->SetDamagedFrameHandler([&driver](std::int64_t time) { driver.DecoderDamaged(time); });
  // A signal stops the replay where it is, the same way as its end: the capture stops first.
  std::atomic<bool> interrupted{false};
  interruption.SetCallback([&] {
    interrupted = true;
    driver.Finish();
  });

  const auto stop = [&] {
    interruption.SetCallback({});
    driver.Cancel();
    controller.Close();
    if (progress) progress->Finish();
    framesHandled = driver.FramesHandled();
    facts.eventsNotRun = EventsNotRun(options, framesHandled);
  };

  controller.PrepareLiveFrame();
  controller.StartCapture();
  mainLoop.RunUntil([&] { return !controller.Connecting() || interrupted.load(); });
  if (interrupted.load()) {
    stop();
    return std::nullopt;  // the caller reports the signal
  }
  // A source of another size is refused in the replay's words, whatever the window said.
  const auto [offeredWidth, offeredHeight] = controller.OfferedFrameSize();
  const bool otherSize = (offeredWidth != 0 || offeredHeight != 0) &&
                         (offeredWidth != FrameWidth || offeredHeight != FrameHeight);
  if (const std::string failure = failures.First(); !failure.empty() && !otherSize) {
    stop();
    return Failure(failure);
  }
  if (controller.ConnectedWidth() != FrameWidth || controller.ConnectedHeight() != FrameHeight) {
    stop();
    if (!otherSize) return Failure("the source delivered no frame");
    return Failure("the source's frames are " + SizeText(offeredWidth, offeredHeight) +
                   ", this program handles only " + SizeText(FrameWidth, FrameHeight) + " frames");
  }

  out << TrackCsvHeader << '\n';
  facts.rate = UsedFrameRate(options.source, capture->Timing());
  driver.SetTiming(capture->Timing());
  surface.SetReady();
  if (options.frames && *options.frames == 0) driver.Finish();
  driver.OpenGate();
  mainLoop.RunUntil([&] { return driver.Finished() || !failures.First().empty(); });
  const StreamTiming timing = capture->Timing();
  stop();
  if (driver.EndedByItself()) driver.Gaps().Ended(timing.durationNs);
  facts.framesMissing = driver.Gaps().Missing();
  facts.firstMissingAfter = driver.Gaps().FirstMissingAfter();
  facts.framesDamaged = driver.Damage().Count();
  facts.firstDamagedFrame = driver.Damage().First();
  facts.framesChecked = driver.FramesChecked();
  mainLoop.Close();
  out.flush();
  if (interrupted.load()) return std::nullopt;  // the caller reports the signal

  // A frame of another size stops the replay; the message the window would show is not the
  // replay's.
  std::string failure = driver.OtherSizeFailure();
  if (failure.empty()) failure = failures.First();
  if (!failure.empty()) return Failure(failure);
  if (output.Failed()) return output.WriteFailure();
  // The replay went well, but the user must know what it ignored or could not do.
  if (const std::string note = IgnoredOptionNote(options); !note.empty())
    errors << ProgramLine(note);
  // What the source lacks and what came damaged: one line, the frames' own trouble.
  if (const std::string trouble = SourceFramesMessage(driver.Gaps(), driver.Damage());
      !trouble.empty())
    errors << ProgramLine(trouble);
  if (const auto& refused = driver.RefusedSelections(); !refused.empty()) {
    errors << ProgramName() << ": " << refused.size()
           << (refused.size() == 1 ? " selection" : " selections")
           << " tracked nothing, the template does not fit the frame:";
    for (const ReplayEvent& event : refused) errors << ' ' << EventText(event);
    errors << '\n';
  }
  if (!facts.eventsNotRun.empty()) {
    errors << ProgramName() << ": " << facts.eventsNotRun.size()
           << (facts.eventsNotRun.size() == 1 ? " event" : " events")
           << " never ran, the source ended after " << framesHandled << " frames:";
    for (const ReplayEvent& event : facts.eventsNotRun) errors << ' ' << EventText(event);
    errors << '\n';
  }
  return std::nullopt;
}

}  // namespace

int RunHeadlessReplay(const ProgramOptions& options, std::ostream& errors) {
  // From the start: a signal at any moment ends the replay in the same order.
  InterruptSignals interruption;
  std::int64_t framesHandled = 0;
  OutputFile output;
  RunFacts facts;
  bool told = false;  // the output could not be opened: its one line says why
  // A recording that lacks frames of its session: the replay goes on, and says where it
  // stops matching the session.
  const std::optional<std::int64_t> firstMissing = PlanEvents(options.events).firstMissing;
  facts.firstUnmatchedFrame = firstMissing;
  const auto finish = [&](int status) {
    if (firstMissing && status == 0) {
      errors << ProgramName() << ": the recording lacks frame " << *firstMissing
             << " of its session (the recorder fell behind): from frame " << *firstMissing
             << " on, the replay cannot match the live session\n";
    }
    // The settings are kept whatever the outcome, beside a file only: they record it.
    if (options.outputPath.empty() || !output.IsFile()) return status;
    if (const MaybeFailure failure = WriteRunSettings(options.outputPath + ".json", BuildGeometry,
                                                      options, framesHandled, status, facts)) {
      if (!told) errors << ProgramLine(*failure);
      return status == 0 ? 2 : status;
    }
    return status;
  };

  // A damaged recording must end with the replay's one line, not the decoders' complaints.
  static std::once_flag quiet;
  std::call_once(quiet, KeepLibraryMessagesOffStderr);
  const auto interrupted = [&interruption] { return interruption.Received() != 0; };
  if (const MaybeFailure failure = output.Open(options.outputPath, interrupted)) {
    errors << ProgramLine(*failure);
    told = true;
    facts.failure = failure->AfterProgramName();
    if (const int signalNumber = interruption.Received(); signalNumber != 0) {
      facts.interrupted = InterruptSignals::SignalName(signalNumber);
      return finish(128 + signalNumber);
    }
    return finish(2);
  }

  const bool showProgress = options.progress.value_or(::isatty(STDERR_FILENO) == 1);
  std::optional<ReplayProgress> progress;
  if (showProgress) progress.emplace(errors, KnownTotal(options));
  std::ostringstream messages;
  const MaybeFailure failure = Replay(options, messages, output, interruption,
                                      progress ? &*progress : nullptr, framesHandled, facts);
  errors << messages.str();
  if (failure) errors << ProgramLine(*failure);
  if (const int signalNumber = interruption.Received(); signalNumber != 0) {
    // The rows of an interrupted replay are not a result: no file that looks complete.
    output.Discard();
    facts.interrupted = InterruptSignals::SignalName(signalNumber);
    errors << ProgramName() << ": interrupted by " << facts.interrupted << " after "
           << framesHandled << " frames\n";
    return finish(128 + signalNumber);
  }
  int status = 0;
  if (failure) {
    // The replay's one line, as FILE.json's failure.
    facts.failure = failure->AfterProgramName();
    status = 2;
  }
  // The rows get their file's name only when the replay ended well.
  if (const MaybeFailure unsaved = status == 0 ? output.Commit() : std::nullopt) {
    // Said, and the settings' own failure too if they cannot be written (the same full disk).
    errors << ProgramLine(*unsaved);
    facts.failure = unsaved->AfterProgramName();
    status = 2;
  }
  output.Discard();
  return finish(status);
}

}  // namespace vantrel
