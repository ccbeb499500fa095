#include "ui/qt/program_windows.h"

namespace vantrel {

ProgramWindows::ProgramWindows(CaptureGraph& capture, FrameObserver* observer, SessionLog* session,
                               double lossThreshold)
    : observers_({&status_, observer}),
      videoForm_(std::make_unique<TVideoForm>(capture, &observers_, session, lossThreshold)),
      dispatcherForm_(std::make_unique<TDispatcherForm>(videoForm_->Controller())) {
  connect(videoForm_.get(), &TVideoForm::Closed, this, &ProgramWindows::Close);
  connect(dispatcherForm_.get(), &TDispatcherForm::Closed, this, &ProgramWindows::Close);
  dispatcherForm_->SetStatusSource([this](SessionStatus& status) {
    status_.Read(status);
    if (statusExtras_) statusExtras_(status);
  });
}

void ProgramWindows::SourceEnded() {
  TDispatcherForm* dispatcher = dispatcherForm_.get();
  QMetaObject::invokeMethod(
      dispatcher, [dispatcher] { dispatcher->SourceEnded(); }, Qt::QueuedConnection);
}

void ProgramWindows::SetStatusExtras(std::function<void(SessionStatus&)> read) {
  statusExtras_ = std::move(read);
  dispatcherForm_->RefreshStatus();
}

ProgramWindows::~ProgramWindows() {
  Close();
  dispatcherForm_.reset();
  videoForm_.reset();
}

void ProgramWindows::Show() {
  dispatcherForm_->show();
  // Below the dispatcher, so that neither hides the other where no window manager places them.
  constexpr int TitleBarAllowance = 32;
  videoForm_->move(dispatcherForm_->x(),
                   dispatcherForm_->frameGeometry().bottom() + TitleBarAllowance);
  videoForm_->show();
}

void ProgramWindows::Close() {
  if (closed_) return;
  closed_ = true;
  // The video window's close runs FormCloseQuery before either window is hidden for good.
  videoForm_->close();
  VideoController& controller = videoForm_->Controller();
  if (!controller.Closed()) controller.FormCloseQuery();  // the window was never shown
  dispatcherForm_->close();
  emit Finished();
}

}  // namespace vantrel
