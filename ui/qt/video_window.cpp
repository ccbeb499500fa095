/*
 * Puts the display, a notice label below it and a VideoController together in one window. Pointer
 * signals go from the display to the controller, and the controller reaches the window only
 * through the ports filled in here. notices_ is not among those ports; others report to it through
 * Notices().
 */
#include "ui/qt/video_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "core/frame_geometry.h"
#include "ui/format_negotiation.h"
#include "ui/video_mode.h"

namespace vantrel {

// The timer's callback looks up controller_ when it fires, not when it is created, because the
// controller does not exist yet at this point. Nothing may start the timer before the
// constructor's body has set controller_.
VideoWindow::VideoWindow(VideoCapture& capture, FrameObserver* observer, SessionLog* session,
                         TrackingSettings settings, QWidget* parent)
    : QWidget(parent),
      display_(new DisplayWidget(FrameWidth, FrameHeight, this)),
      timer_(new QtSingleShotTimer(
          AutoTrackTimeoutMs, [this] { controller_->AutoTrackTimedOut(); }, this)),
      poster_(this),
      errors_(this),
      notices_(new QLabel(this)) {
  setObjectName("VideoWindow");
  timer_->setObjectName("AutoTrackTimer");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(display_);
  layout->addWidget(notices_.Label());
  resize(DefaultWidth, DefaultHeight);
  SetTitle(InitialTitle);

  VideoControllerPorts ports;
  ports.capture = &capture;
  ports.surface = &display_->Surface();
  ports.title = this;
  ports.errors = &errors_;
  ports.autoTrackTimer = timer_;
  ports.postToMainThread = poster_.Function();
  ports.observer = observer;
  ports.session = session;
  controller_ = std::make_unique<VideoController>(std::move(ports), settings);

  connect(display_, &DisplayWidget::PointerPressed, this,
          [this](MouseButton button, HeldKeys shift, std::int32_t x, std::int32_t y,
                 std::int32_t viewWidth, std::int32_t viewHeight) {
            controller_->MousePressed(button, shift, x, y, viewWidth, viewHeight);
          });
  connect(display_, &DisplayWidget::PointerMoved, this,
          [this](HeldKeys shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                 std::int32_t viewHeight) {
            controller_->MouseMoved(shift, x, y, viewWidth, viewHeight);
          });
  connect(display_, &DisplayWidget::PointerReleased, this,
          [this](MouseButton button, HeldKeys shift, std::int32_t x, std::int32_t y,
                 std::int32_t viewWidth, std::int32_t viewHeight) {
            controller_->MouseReleased(button, shift, x, y, viewWidth, viewHeight);
          });

  // Comes last, when the controller, its ports and the pointer connections are all in place.
  controller_->PrepareLiveFrame();
}

VideoWindow::~VideoWindow() {
  // Frames and workers stop before the display and the timer they use go away.
  if (!controller_->Closed()) controller_->Close();
  poster_.Close();
  // Reset by hand because titleMutex_ and title_ are declared after controller_ and would
  // otherwise be destroyed before it, while the controller still holds this window as its title
  // port.
  controller_.reset();
}

void VideoWindow::SetTitle(const std::string& title) {
  {
    std::lock_guard lock(titleMutex_);
    title_ = title;
  }
  // Called after the lock is released, since Qt handles the title change synchronously and code
  // run by it may ask for Title().
  setWindowTitle(QString::fromStdString(title));
}

std::string VideoWindow::Title() const {
  std::lock_guard lock(titleMutex_);
  return title_;
}

void VideoWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;  // the capture is built once, on the first showing
  shown_ = true;
  controller_->StartCapture();
}

void VideoWindow::closeEvent(QCloseEvent* event) {
  // The controller is closed before Closed is emitted, so a receiver finds it already stopped. The
  // check also keeps the destructor from closing it a second time.
  if (!controller_->Closed()) controller_->Close();
  event->accept();
  emit Closed();
}

}  // namespace vantrel
