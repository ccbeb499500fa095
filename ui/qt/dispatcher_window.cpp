/*
 * Lays out the dispatcher's widgets and carries traffic both ways between them and the rest of the
 * program. User actions leave through SnapshotToggled and WatchToggled, which pass the new checked
 * state straight to the controller. Status comes in by polling: each RefreshStatus asks the stored
 * reader, adds the measured rate and sourceEnded_, and rewrites the label. The controller is held
 * by reference and the reader by value; polling begins only with SetStatusSource.
 */
#include "ui/qt/dispatcher_window.h"

#include <QCloseEvent>
#include <QIcon>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace vantrel {

namespace {

// A toggle button that says what it does: its caption beside an icon, and a tooltip that
// explains it and names its shortcut.
void SetUpButton(QToolButton& button, const QString& name, const QString& caption,
                 const QIcon& icon, const QKeySequence& shortcut, const QString& explanation) {
  button.setObjectName(name);
  button.setCheckable(true);
  button.setText(caption);
  button.setIcon(icon);
  // Caption, shortcut and explanation are filled in together, so marker-like text inside one of
  // them stays as written. NativeText spells the shortcut the way the platform does.
  button.setToolTip(QString("<b>%1</b> (%2)<br>%3")
                        .arg(caption, shortcut.toString(QKeySequence::NativeText), explanation));
  button.setAccessibleName(caption);
  button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// The style's standard icon stands in on platforms or themes that have no icon under this name.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback, const QWidget& widget) {
  return QIcon::fromTheme(name, widget.style()->standardIcon(fallback));
}

}  // namespace

// Members are initialised in the order the class declares them: buttonBar_ comes before the two
// buttons because they take it as their Qt parent.
DispatcherWindow::DispatcherWindow(VideoController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      buttonBar_(new QToolBar(this)),
      snapshotAction_(new QAction(this)),
      snapshotButton_(new QToolButton(buttonBar_)),
      watchButton_(new QToolButton(buttonBar_)),
      session_(new SessionPanel(this)),
      status_(new QLabel(this)) {
  setObjectName("DispatcherWindow");
  setWindowTitle("Dispatcher");
  move(DefaultLeft, DefaultTop);
  resize(InitialWidth, InitialHeight);

  buttonBar_->setObjectName("ButtonBar");
  buttonBar_->setMovable(false);
  buttonBar_->setFloatable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buttonBar_);
  layout->addWidget(session_);
  status_->setObjectName("Status");
  status_->setContentsMargins(6, 2, 6, 4);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  // Without the stretch, extra height would be shared out among the widgets when the user enlarges
  // the window.
  layout->addStretch();

  const QIcon snapshotIcon = ThemeIcon("camera-photo", QStyle::SP_DialogSaveButton, *this);
  const QIcon watchIcon = ThemeIcon("zoom-in", QStyle::SP_FileDialogContentsView, *this);
  const QString snapshotText =
      "Take the current picture as the background and measure the foreground; tracking starts "
      "by itself when an object of the right size sits near the middle. Again: stop measuring.";
  const QString watchText =
      "Take the background and mark the object with a square, without tracking it. Again: stop "
      "measuring.";
  snapshotAction_->setObjectName("SnapshotAction");
  snapshotAction_->setCheckable(true);
  snapshotAction_->setText(SnapshotCaption);
  snapshotAction_->setIcon(snapshotIcon);
  snapshotAction_->setShortcut(SnapshotShortcut());
  // The keys work wherever the user looks: in the video window as well as here.
  snapshotAction_->setShortcutContext(Qt::ApplicationShortcut);
  // From here a click on the button triggers the action, so mouse and shortcut end in the same
  // triggered signal. The call also overwrites the button's own properties, which is why
  // SetUpButton follows it.
  snapshotButton_->setDefaultAction(snapshotAction_);
  SetUpButton(*snapshotButton_, "SnapshotButton", SnapshotCaption, snapshotIcon, SnapshotShortcut(),
              snapshotText);
  // Any later change of the action, a toggle included, is copied to the button again; the shared
  // tooltip survives that.
  snapshotAction_->setToolTip(snapshotButton_->toolTip());
  // This button has no action behind it, so it needs the separate QShortcut below.
  SetUpButton(*watchButton_, "WatchButton", WatchCaption, watchIcon, WatchShortcut(), watchText);
  // A click, as if on the button: it toggles the button and then reports the click.
  auto* watchShortcut = new QShortcut(WatchShortcut(), this, watchButton_, &QToolButton::click,
                                      Qt::ApplicationShortcut);
  watchShortcut->setObjectName("WatchShortcut");
  buttonBar_->addWidget(snapshotButton_);
  buttonBar_->addWidget(watchButton_);
  // The tool bar makes its buttons flat; raised, a pressed-in button shows as such.
  snapshotButton_->setAutoRaise(false);
  watchButton_->setAutoRaise(false);

  // Only the interval is set here; SetStatusSource starts the timer. The label must have its text
  // before the resize: a size hint 140 high gives a 498x140 window, while one of 50 leaves the
  // height at 58.
  statusTimer_.setInterval(250);
  connect(&statusTimer_, &QTimer::timeout, this, &DispatcherWindow::RefreshStatus);
  RefreshStatus();
  // As tall as its contents need, at the width it always had.
  resize(InitialWidth, std::max(InitialHeight, sizeHint().height()));

  // triggered and clicked are not emitted by setChecked(), so code may reset a button without the
  // controller hearing of it as a user's choice.
  connect(snapshotAction_, &QAction::triggered, this, &DispatcherWindow::SnapshotToggled);
  connect(watchButton_, &QToolButton::clicked, this, &DispatcherWindow::WatchToggled);
}

void DispatcherWindow::SnapshotToggled(bool checked) { controller_.SnapshotToggled(checked); }

void DispatcherWindow::WatchToggled(bool checked) { controller_.WatchToggled(checked); }

// Calling this again replaces the reader and restarts the interval. An empty function is allowed:
// RefreshStatus tests it and falls back to the default status.
void DispatcherWindow::SetStatusSource(std::function<void(SessionStatus&)> read) {
  readStatus_ = std::move(read);
  statusTimer_.start();
  RefreshStatus();
}

// The flag is never cleared, so every later refresh reports the end, whatever the reader says.
void DispatcherWindow::SourceEnded() {
  sourceEnded_ = true;
  RefreshStatus();
}

void DispatcherWindow::RefreshStatus() {
  SessionStatus status;
  if (readStatus_) readStatus_(status);
  // Each call feeds the meter a frame count with its time, so refreshes outside the timer add
  // samples too. This must follow the read, which supplies the count.
  status.framesPerSecond = frameRate_.Add(status.frames, FrameRateMeter::Clock::now());
  status.sourceEnded = sourceEnded_;
  status_->setText(QString::fromStdString(StatusText(status)));
}

// The close is never refused here; whoever listens to Closed decides what ends with the window.
void DispatcherWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace vantrel
