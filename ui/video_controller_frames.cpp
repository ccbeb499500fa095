// Frame dispatch and drawing: each captured frame handled in the mode it comes in, drawn with
// its overlay, and its result given out in frame order.
#include <exception>
#include <string>
#include <vector>

#include "ui/video_controller.h"

namespace vantrel {

void VideoController::FrameCaptured(const std::uint8_t* buffer, std::size_t length,
                                    std::int64_t timestampNs) {
  if (ports_.observer && !ports_.observer->FrameArriving(timestampNs)) return;
  VideoMode dispatchedMode = VideoMode::NotDispatched;
  {
    RetiringLock lock(mutex_);
    DisplaySurface& surface = *ports_.surface;
    // A frame of another size can only come before the size check; it is never read.
    const bool usable = !closed_ && liveFrame_ && length == static_cast<std::size_t>(FrameBytes) &&
                        connectedWidth_ == FrameWidth && connectedHeight_ == FrameHeight;
    if (usable && surface.HasSurface() && surface.IsReady()) {
      dispatchedMode = mode_;
      // Only the frames that are dispatched are recorded: they are the ones with a CSV row.
      log_.FrameArrived(buffer, length, timestampNs);
      const std::int64_t frameIndex = dispatchedFrames_++;
      bool resultGiven = false;
      try {
        if (IsTrackingMode(mode_)) {
          const bool offered =
              worker_ && (!ports_.observer || ports_.observer->FrameForWorker(timestampNs));
          if (offered && worker_->PushFrame(buffer)) {
            workerFrameInFlight_ = true;
            workerFrameIndex_ = frameIndex;
            results_.Handed(frameIndex, timestampNs, dispatchedMode);
          } else {
            log_.FrameSkipped(frameIndex);
            results_.Skipped(frameIndex, timestampNs, dispatchedMode);
          }
          resultGiven = true;
        } else if (mode_ == VideoMode::Live || mode_ == VideoMode::Watch) {
          core_.HandleLiveFrame(buffer, liveFrame_->Pixels());
          DrawLiveFrameLocked(mode_, lock);
          FrameResult result;
          result.frame = frameIndex;
          result.timeNs = timestampNs;
          result.mode = dispatchedMode;
          result.left = selection_.left;
          result.top = selection_.top;
          result.right = selection_.right;
          result.bottom = selection_.bottom;
          results_.Decided(MeasuredLocked(result));
          resultGiven = true;
          // Actions that came before the first frame run once its picture is there.
          if (frameIndex == 0 && !waitingActions_.empty())
            ports_.postToMainThread([this] { RunWaitingActions(); });
        }
      } catch (const std::exception& failure) {
        if (!resultGiven) results_.Skipped(frameIndex, timestampNs, dispatchedMode);
        // Reported once; the capture goes on with the next frame.
        if (!reportedFrameError_ && ports_.errors) {
          reportedFrameError_ = true;
          ports_.errors->ReportError(std::string("Error while handling a frame: ") +
                                     failure.what());
        }
      }
    }
  }
  GiveOutResults();
  if (ports_.observer) ports_.observer->FrameDispatched(timestampNs, dispatchedMode);
}

// Runs with the controller's lock held, right after the frame was processed.
void VideoController::DrawLiveFrameLocked(VideoMode mode, RetiringLock& lock) {
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawFrame(liveFrame_->View());
  if (surface.HasSurface())
    surface.DrawRectangle(selection_.left, selection_.top, selection_.right, selection_.bottom);
  if (surface.HasSurface()) {
    const ObjectMeasurement measured = core_.Measurement();
    const FramePoint centre = measured.centroid;
    const std::int32_t radius = measured.radius;
    surface.DrawCross(centre.X, centre.Y);
    if (mode != VideoMode::Watch && measured.density > DensityThreshold) {
      AcquireLocked(centre, radius, lock);
    } else if (mode == VideoMode::Watch) {
      surface.DrawRectangle(centre.X - radius, centre.Y - radius, centre.X + radius,
                            centre.Y + radius);
    }
  }
  if (surface.HasSurface()) surface.ShowPicture();
}

void VideoController::WorkerFrameReady(TrackingWorker& sender, const FrameBitmap& graphic,
                                       std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom, std::int32_t score, bool lost) {
  ShowPicture(sender, graphic, left, top, right, bottom, score, lost);
  GiveOutResults();
}

void VideoController::ShowPicture(TrackingWorker& sender, const FrameBitmap& graphic,
                                  std::int32_t left, std::int32_t top, std::int32_t right,
                                  std::int32_t bottom, std::int32_t score, bool lost) {
  MutexLock lock(mutex_);
  // A picture from a worker that has been replaced or dropped meanwhile is stale.
  if (closed_ || worker_.get() != &sender) return;
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawFrame(graphic.View());
  if (surface.HasSurface()) surface.DrawRectangle(left, top, right, bottom);
  if (lost && surface.HasSurface()) surface.MarkLost(left, top, right, bottom);
  if (surface.HasSurface()) surface.ShowPicture();
  FrameResult picture;
  picture.mode = mode_;
  picture.left = left;
  picture.top = top;
  picture.right = right;
  picture.bottom = bottom;
  picture.tracked = true;
  picture.score = score;
  picture.lost = lost;
  results_.Pictured(MeasuredLocked(picture));
  workerFrameInFlight_ = false;
  // Not here: an action may stop this very worker, which must not happen inside its delivery.
  if (!waitingActions_.empty()) ports_.postToMainThread([this] { RunWaitingActions(); });
}

FrameResult VideoController::MeasuredLocked(FrameResult result) const {
  const ObjectMeasurement measured = core_.Measurement();
  result.centroid = measured.centroid;
  result.radius = measured.radius;
  result.density = measured.density;
  return result;
}

void VideoController::GiveOutResults() {
  // One thread at a time gives them out, without the lock: whichever finds results ready
  // while another gives them out leaves them to it, so they go out in order.
  {
    MutexLock lock(mutex_);
    if (givingOut_) return;
    givingOut_ = true;
  }
  for (;;) {
    std::vector<FrameResult> ready;
    {
      MutexLock lock(mutex_);
      ready = results_.TakeReady();
      if (ready.empty()) {
        givingOut_ = false;
        return;
      }
    }
    if (ports_.observer)
      for (const FrameResult& result : ready) ports_.observer->FrameDone(result);
  }
}

}  // namespace vantrel
