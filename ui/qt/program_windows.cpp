#include "ui/qt/program_windows.h"

namespace vantrel {

ProgramWindows::ProgramWindows(VideoCapture& capture, FrameObserver* observer, SessionLog* session,
                               TrackingSettings settings)
    : observers_({&status_, observer}),
      videoWindow_(std::make_unique<VideoWindow>(capture, &observers_, session, settings)),
      dispatcherWindow_(std::make_unique<DispatcherWindow>(videoWindow_->Controller())) {
  connect(videoWindow_.get(), &VideoWindow::Closed, this, &ProgramWindows::Close);
  connect(dispatcherWindow_.get(), &DispatcherWindow::Closed, this, &ProgramWindows::Close);
  dispatcherWindow_->SetStatusSource([this](SessionStatus& status) {
    status_.Read(status);
    if (statusExtras_) statusExtras_(status);
  });
}

void ProgramWindows::SourceEnded() {
  DispatcherWindow* dispatcher = dispatcherWindow_.get();
  QMetaObject::invokeMethod(
      dispatcher, [dispatcher] { dispatcher->SourceEnded(); }, Qt::QueuedConnection);
}

void ProgramWindows::SetStatusExtras(std::function<void(SessionStatus&)> read) {
  statusExtras_ = std::move(read);
  dispatcherWindow_->RefreshStatus();
}

ProgramWindows::~ProgramWindows() {
  Close();
  dispatcherWindow_.reset();
  videoWindow_.reset();
}

void ProgramWindows::Show() {
  dispatcherWindow_->show();
  // Below the dispatcher, so that neither hides the other where no window manager places them.
  constexpr int TitleBarAllowance = 32;
  videoWindow_->move(dispatcherWindow_->x(),
                     dispatcherWindow_->frameGeometry().bottom() + TitleBarAllowance);
  videoWindow_->show();
}

void ProgramWindows::Close() {
  if (closed_) return;
  closed_ = true;
  // The video window's close runs Close before either window is hidden for good.
  videoWindow_->close();
  VideoController& controller = videoWindow_->Controller();
  if (!controller.Closed()) controller.Close();  // the window was never shown
  dispatcherWindow_->close();
  emit Finished();
}

}  // namespace vantrel
