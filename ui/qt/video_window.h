// The video window: the display, the title, the message boxes and the five-second timer
// around the window's logic (VideoController). Created, it runs the logic's PrepareLiveFrame;
// shown the first time, StartCapture (which starts the capture); closed, Close, before anything
// that frames use goes away.
#pragma once

#include <QWidget>
#include <memory>
#include <mutex>
#include <string>

#include "ports/video_capture.h"
#include "ports/window_ports.h"
#include "ui/qt/display_widget.h"
#include "ui/qt/main_thread_poster.h"
#include "ui/qt/qt_error_report.h"
#include "ui/qt/qt_notice.h"
#include "ui/qt/qt_single_shot_timer.h"
#include "ui/tracking_settings.h"
#include "ui/video_controller.h"

namespace vantrel {

class VideoWindow final : public QWidget, public WindowTitle {
  Q_OBJECT

 public:
  static constexpr int DefaultWidth = 640;
  static constexpr int DefaultHeight = 480;

  // `capture`, `observer` and `session` (both optional) must outlive the window; `settings` go
  // to its logic.
  explicit VideoWindow(VideoCapture& capture, FrameObserver* observer = nullptr,
                       SessionLog* session = nullptr, TrackingSettings settings = {},
                       QWidget* parent = nullptr);
  ~VideoWindow() override;

  VideoController& Controller() { return *controller_; }
  DisplayWidget& Display() { return *display_; }
  QtSingleShotTimer& AutoTrackTimer() { return *timer_; }
  ErrorReport& Errors() { return errors_; }
  // Trouble told at the window's foot, never in its way (the recording falling behind).
  ErrorReport& Notices() { return notices_; }

  void SetTitle(const std::string& title) override;
  std::string Title() const override;  // any thread

 signals:
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  DisplayWidget* display_;  // a child: destroyed after the members below
  QtSingleShotTimer* timer_;
  MainThreadPoster poster_;
  QtErrorReport errors_;
  QtNotice notices_;
  std::unique_ptr<VideoController> controller_;
  bool shown_ = false;

  mutable std::mutex titleMutex_;
  std::string title_;
};

}  // namespace vantrel
