/*
 * Builds a top-level window with a bar of two toggle buttons, a session panel and a status line,
 * and joins them to the controller. A click or shortcut toggles a button first, and the resulting
 * signal then carries the new checked state to the controller. Status runs the other way: a timer
 * calls the reader given to SetStatusSource, and RefreshStatus adds the frame rate and the
 * end-of-source flag before setting the text. Until a reader is given the timer stands still and
 * the status shows default values.
 */
#include "ui/qt/dispatcher_form.h"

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
  // The three-argument arg() replaces all markers in one pass, so a percent sign in the caption or
  // explanation is not taken for a marker.
  button.setToolTip(QString("<b>%1</b> (%2)<br>%3")
                        .arg(caption, shortcut.toString(QKeySequence::NativeText), explanation));
  button.setAccessibleName(caption);
  button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// The desktop theme's icon is preferred; where the theme has none of that name, the widget style's
// standard one is used.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback, const QWidget& widget) {
  return QIcon::fromTheme(name, widget.style()->standardIcon(fallback));
}

}  // namespace

// Qt::Window keeps this a window of its own even when a parent is given. The child widgets are
// owned through their Qt parents, so nothing here deletes them.
TDispatcherForm::TDispatcherForm(VideoController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      toolBar1_(new QToolBar(this)),
      snapShotBackgroundAction_(new QAction(this)),
      toolButton1_(new QToolButton(toolBar1_)),
      toolButton2_(new QToolButton(toolBar1_)),
      session_(new SessionPanel(this)),
      status_(new QLabel(this)) {
  setObjectName("DispatcherForm");
  setWindowTitle("Dispatcher");
  move(InitialLeft, InitialTop);
  resize(InitialWidth, InitialHeight);

  toolBar1_->setObjectName("ToolBar1");
  toolBar1_->setMovable(false);
  toolBar1_->setFloatable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolBar1_);
  layout->addWidget(session_);
  status_->setObjectName("Status");
  status_->setContentsMargins(6, 2, 6, 4);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  // The stretch takes any spare height, which keeps the bar, panel and status together at the top.
  layout->addStretch();

  const QIcon snapshotIcon = ThemeIcon("camera-photo", QStyle::SP_DialogSaveButton, *this);
  const QIcon watchIcon = ThemeIcon("zoom-in", QStyle::SP_FileDialogContentsView, *this);
  const QString snapshotText =
      "Take the current picture as the background and measure the foreground; tracking starts "
      "by itself when an object of the right size sits near the middle. Again: stop measuring.";
  const QString watchText =
      "Take the background and mark the object with a square, without tracking it. Again: stop "
      "measuring.";
  snapShotBackgroundAction_->setObjectName("SnapShotBackgroundAction");
  snapShotBackgroundAction_->setCheckable(true);
  snapShotBackgroundAction_->setText(SnapshotCaption);
  snapShotBackgroundAction_->setIcon(snapshotIcon);
  snapShotBackgroundAction_->setShortcut(SnapshotShortcut());
  // The keys work wherever the user looks: in the video window as well as here.
  snapShotBackgroundAction_->setShortcutContext(Qt::ApplicationShortcut);
  // The button copies text, icon and checkable state from its default action, so this comes before
  // SetUpButton, whose tooltip and style would otherwise be overwritten.
  toolButton1_->setDefaultAction(snapShotBackgroundAction_);
  SetUpButton(*toolButton1_, "ToolButton1", SnapshotCaption, snapshotIcon, SnapshotShortcut(),
              snapshotText);
  // The button reloads its properties whenever the action changes, for instance when toggled;
  // without the same tooltip on the action the explanation would be lost then.
  snapShotBackgroundAction_->setToolTip(toolButton1_->toolTip());
  SetUpButton(*toolButton2_, "ToolButton2", WatchCaption, watchIcon, WatchShortcut(), watchText);
  // A click, as if on the button: it toggles the button and then reports the click.
  auto* watchShortcut = new QShortcut(WatchShortcut(), this, toolButton2_, &QToolButton::click,
                                      Qt::ApplicationShortcut);
  watchShortcut->setObjectName("WatchShortcut");
  toolBar1_->addWidget(toolButton1_);
  toolBar1_->addWidget(toolButton2_);
  // The tool bar makes its buttons flat; raised, a pressed-in button shows as such.
  toolButton1_->setAutoRaise(false);
  toolButton2_->setAutoRaise(false);

  // 250 ms gives four refreshes a second once the timer is started. The refresh below fills the
  // label first, so that the size hint already counts its text.
  statusTimer_.setInterval(250);
  connect(&statusTimer_, &QTimer::timeout, this, &TDispatcherForm::RefreshStatus);
  RefreshStatus();
  // As tall as its contents need, at the width it always had.
  resize(InitialWidth, std::max(InitialHeight, sizeHint().height()));

  // Both signals come from user activation and not from setChecked(), so setting a button's state
  // from code does not call the controller back.
  connect(snapShotBackgroundAction_, &QAction::triggered, this,
          &TDispatcherForm::SnapShotBackgroundActionExecute);
  connect(toolButton2_, &QToolButton::clicked, this, &TDispatcherForm::ToolButton2Click);
}

void TDispatcherForm::SnapShotBackgroundActionExecute(bool checked) {
  controller_.SnapShotBackgroundActionExecute(checked);
}

void TDispatcherForm::ToolButton2Click(bool checked) { controller_.ToolButton2Click(checked); }

// The reader is kept and called on each refresh, so whatever it captures must stay valid as long
// as this window refreshes. The direct refresh spares the first 250 ms wait.
void TDispatcherForm::SetStatusSource(std::function<void(SessionStatus&)> read) {
  readStatus_ = std::move(read);
  statusTimer_.start();
  RefreshStatus();
}

void TDispatcherForm::SourceEnded() {
  sourceEnded_ = true;
  RefreshStatus();
}

void TDispatcherForm::RefreshStatus() {
  // A fresh status each time: with no reader, the defaults are shown. The rate is computed after
  // the read because it needs the frame count just read, and both assignments replace whatever the
  // reader put in those fields.
  SessionStatus status;
  if (readStatus_) readStatus_(status);
  status.framesPerSecond = frameRate_.Add(status.frames, FrameRateMeter::Clock::now());
  status.sourceEnded = sourceEnded_;
  status_->setText(QString::fromStdString(StatusText(status)));
}

// Closed is emitted while the event is still being handled, so directly connected slots run before
// Qt hides the window.
void TDispatcherForm::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace vantrel
