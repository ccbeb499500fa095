// The program's two windows and their life together: the dispatcher is shown first, then the
// video window; closing either (or Close()) stops the video window's logic first, then hides
// both, and reports Finished once.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "ports/video_capture.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/dispatcher_window.h"
#include "ui/qt/video_window.h"
#include "ui/session_status.h"
#include "ui/tracking_settings.h"

namespace vantrel {

class ProgramWindows final : public QObject {
  Q_OBJECT

 public:
  // `capture`, `observer` and `session` (both optional) must outlive the windows; `settings`
  // go to the video window's logic. The dispatcher shows the frames and the tracking by itself.
  explicit ProgramWindows(VideoCapture& capture, FrameObserver* observer = nullptr,
                          SessionLog* session = nullptr, TrackingSettings settings = {});
  ~ProgramWindows() override;

  void Show();
  // Main thread; safe to call again.
  void Close();
  bool Closed() const { return closed_; }

  VideoWindow& Video() { return *videoWindow_; }
  DispatcherWindow& Dispatcher() { return *dispatcherWindow_; }

  // Any thread, while the capture runs (its end-of-stream handler): the source has no more
  // frames, which the dispatcher then says.
  void SourceEnded();

  // Adds what only the program knows to the dispatcher's status: the recording, the track.
  void SetStatusExtras(std::function<void(SessionStatus&)> read);

 signals:
  void Finished();

 private:
  SessionStatusObserver status_;
  FrameObserverList observers_;
  std::function<void(SessionStatus&)> statusExtras_;
  std::unique_ptr<VideoWindow> videoWindow_;
  std::unique_ptr<DispatcherWindow> dispatcherWindow_;  // uses the video window's logic
  bool closed_ = false;
};

}  // namespace vantrel
