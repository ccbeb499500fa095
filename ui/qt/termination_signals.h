// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that `kill` and
// Ctrl+C close the program through the same path as its windows do. One instance at a time.
// Install() catches them from the program's first moment, before any window or event loop
// exists: a signal that comes then waits, and is handed on once an instance runs in the event
// loop. While an instance lives, signals never end the program where it stands, so a repeated
// one cannot cut the finishing short.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vantrel {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers (see Install) and hands on every signal received since.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;  // ignores the signals from then on

  // Catches the signals from now on; safe to call again. Async-signal-safe handlers only.
  static void Install();

  // The first signal handed on, 0 while none was.
  int First() const { return first_; }

  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void Received(int signalNumber);

 private:
  void ReadPipe();

  std::unique_ptr<QSocketNotifier> notifier_;
  int first_ = 0;
};

}  // namespace vantrel
