// The program's two windows and their life together: the dispatcher is shown first, then the
// video window; closing either (or Close()) stops the video window's logic first, then hides
// both, and reports Finished once.
#pragma once

#include <QObject>
#include <memory>

#include "ports/capture_graph.h"
#include "ui/qt/dispatcher_form.h"
#include "ui/qt/video_form.h"

namespace vantrel {

class ProgramWindows final : public QObject {
  Q_OBJECT

 public:
  // `capture`, `observer` and `session` (both optional) must outlive the windows;
  // `lossThreshold` goes to every tracking worker (see core/track_loss.h).
  explicit ProgramWindows(CaptureGraph& capture, FrameObserver* observer = nullptr,
                          SessionLog* session = nullptr,
                          double lossThreshold = DefaultLossThreshold);
  ~ProgramWindows() override;

  void Show();
  // Main thread; safe to call again.
  void Close();
  bool Closed() const { return closed_; }

  TVideoForm& VideoForm() { return *videoForm_; }
  TDispatcherForm& DispatcherForm() { return *dispatcherForm_; }

 signals:
  void Finished();

 private:
  std::unique_ptr<TVideoForm> videoForm_;
  std::unique_ptr<TDispatcherForm> dispatcherForm_;  // uses the video window's logic
  bool closed_ = false;
};

}  // namespace vantrel
