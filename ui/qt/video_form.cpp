/*
 * Joins a Qt widget to a VideoController, which holds the window's logic. The constructor gives
 * the controller its ports (capture, surface, title, errors, timer, poster) and forwards the
 * display's mouse signals to it. The controller then sees FormCreate at the end of construction,
 * FormShow on the first showing, and FormCloseQuery on closing or, if it is not closed by then, on
 * destruction.
 */
#include "ui/qt/video_form.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "core/frame_geometry.h"
#include "ui/format_negotiation.h"
#include "ui/video_mode.h"

namespace vantrel {

TVideoForm::TVideoForm(CaptureGraph& capture, FrameObserver* observer, SessionLog* session,
                       double lossThreshold, QWidget* parent)
    : QWidget(parent),
      display_(new DisplayWidget(FrameWidth, FrameHeight, this)),
      timer_(new QtSingleShotTimer(
          TerminateAutoMethodIntervalMs, [this] { controller_->TerminateAutoMethodTimerTimer(); },
          this)),
      poster_(this),
      errors_(this) {
  setObjectName("VideoForm");
  timer_->setObjectName("TerminateAutoMethodTimer");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(display_);
  resize(InitialClientWidth, InitialClientHeight);
  SetTitle(InitialTitle);

  VideoControllerPorts ports;
  ports.capture = &capture;
  ports.surface = &display_->Surface();
  ports.title = this;
  ports.errors = &errors_;
  ports.terminateAutoMethodTimer = timer_;
  ports.postToMainThread = poster_.Function();
  ports.observer = observer;
  ports.session = session;
  ports.lossThreshold = lossThreshold;
  // The ports point into this form, so the controller must go before the parts it was given.
  controller_ = std::make_unique<VideoController>(std::move(ports));

  connect(display_, &DisplayWidget::MouseDown, this,
          [this](MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y,
                 std::int32_t viewWidth, std::int32_t viewHeight) {
            controller_->DXDrawMouseDown(button, shift, x, y, viewWidth, viewHeight);
          });
  connect(display_, &DisplayWidget::MouseMove, this,
          [this](ShiftState shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                 std::int32_t viewHeight) {
            controller_->DXDrawMouseMove(shift, x, y, viewWidth, viewHeight);
          });
  connect(display_, &DisplayWidget::MouseUp, this,
          [this](MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y,
                 std::int32_t viewWidth, std::int32_t viewHeight) {
            controller_->DXDrawMouseUp(button, shift, x, y, viewWidth, viewHeight);
          });

  controller_->FormCreate();
}

TVideoForm::~TVideoForm() {
  // Frames and workers stop before the display and the timer they use go away.
  if (!controller_->Closed()) controller_->FormCloseQuery();
  // Closed while the controller still exists. The display and the timer, created with this form as
  // parent, remain until the QWidget base destructor deletes its children.
  poster_.Close();
  controller_.reset();
}

void TVideoForm::SetTitle(const std::string& title) {
  {
    std::lock_guard lock(titleMutex_);
    title_ = title;
  }
  // Outside the lock: setting the window title sends Qt events at once, and a handler that called
  // Title() would wait forever on a mutex its own thread holds.
  setWindowTitle(QString::fromStdString(title));
}

std::string TVideoForm::Title() const {
  // The lock is held until the copy is made, so a caller never sees a half-written title.
  std::lock_guard lock(titleMutex_);
  return title_;
}

void TVideoForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event again after the window was hidden or minimized.
  if (shown_) return;  // the capture is built once, on the first showing
  shown_ = true;
  controller_->FormShow();
}

void TVideoForm::closeEvent(QCloseEvent* event) {
  // A second close event finds the controller closed and skips this step, but still emits Closed.
  if (!controller_->Closed()) controller_->FormCloseQuery();
  event->accept();
  emit Closed();
}

}  // namespace vantrel
