// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that `kill` and
// Ctrl+C close the program through the same path as its windows do. One instance at a time.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vantrel {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;  // restores the default handlers

  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void Received(int signalNumber);

 private:
  void ReadPipe();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel
