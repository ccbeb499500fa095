// The dispatcher: a small window with two toggle buttons, "Snapshot background" (takes the
// background, measures the foreground and starts tracking by itself when an object sits near
// the middle) and "Watch" (the same measurement, the object only marked). Each click, or its
// shortcut from either window, hands the button's new state to the video window's logic.
// Below them: the session's choices (SessionPanel) and its status, refreshed four times a
// second.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "ui/qt/session_panel.h"
#include "ui/session_status.h"
#include "ui/video_controller.h"

namespace vantrel {

class DispatcherWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int DefaultLeft = 186;
  static constexpr int DefaultTop = 97;
  static constexpr int InitialWidth = 498;
  static constexpr int InitialHeight = 58;
  static constexpr const char* SnapshotCaption = "Snapshot background";
  static constexpr const char* WatchCaption = "Watch";
  static QKeySequence SnapshotShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_1); }
  static QKeySequence WatchShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_2); }

  // `controller` must outlive the window.
  explicit DispatcherWindow(VideoController& controller, QWidget* parent = nullptr);

  QToolBar& ButtonBar() { return *buttonBar_; }
  QAction& SnapshotAction() { return *snapshotAction_; }
  QToolButton& SnapshotButton() { return *snapshotButton_; }
  QToolButton& WatchButton() { return *watchButton_; }
  SessionPanel& Session() { return *session_; }
  QLabel& Status() { return *status_; }

  // Where the status comes from (main thread); the frame rate is measured here.
  void SetStatusSource(std::function<void(SessionStatus&)> read);
  // The file source has no more frames: the status says so from now on.
  void SourceEnded();
  // Reads the status now.
  void RefreshStatus();

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SnapshotToggled(bool checked);
  void WatchToggled(bool checked);

  VideoController& controller_;
  QToolBar* buttonBar_;
  QAction* snapshotAction_;
  QToolButton* snapshotButton_;
  QToolButton* watchButton_;
  SessionPanel* session_;
  QLabel* status_;
  QTimer statusTimer_;
  std::function<void(SessionStatus&)> readStatus_;
  FrameRateMeter frameRate_;
  bool sourceEnded_ = false;
};

}  // namespace vantrel
