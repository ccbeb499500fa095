// The five-second timer of the video window on a QTimer that lives on the main thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>

#include "ports/window_ports.h"
#include "ui/qt/main_thread_poster.h"

namespace vantrel {

class QtSingleShotTimer final : public QObject, public SingleShotTimer {
  Q_OBJECT

 public:
  // Main thread. `fired` runs on the main thread when the interval has passed.
  QtSingleShotTimer(int intervalMs, std::function<void()> fired, QObject* parent = nullptr);
  ~QtSingleShotTimer() override;

  // From another thread the start is forwarded to the main thread; a Stop() made after this
  // call and before the forwarded start runs cancels it.
  void Start() override;
  void Stop() override;

  bool IsActive() const { return timer_.isActive(); }  // main thread
  int IntervalMs() const { return timer_.interval(); }
  int RemainingMs() const { return timer_.remainingTime(); }  // -1 when not active

 private:
  void StartHere();

  QTimer timer_;
  std::function<void()> fired_;
  std::atomic<std::uint64_t> stops_{0};  // counts Stop() calls, to void earlier forwarded starts
  MainThreadPoster poster_;              // last: closed first on destruction
};

}  // namespace vantrel
