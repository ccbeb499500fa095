/*
 * Runs a callback once per started interval, passing starts from other threads through the poster.
 */
#include "ui/qt/qt_single_shot_timer.h"

#include <QThread>

namespace vantrel {

QtSingleShotTimer::QtSingleShotTimer(int intervalMs, std::function<void()> fired, QObject* parent)
    : QObject(parent), fired_(std::move(fired)), poster_(this) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a period of seconds needs no coarse rounding
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (fired_) fired_();
  });
}

QtSingleShotTimer::~QtSingleShotTimer() { poster_.Close(); }

void QtSingleShotTimer::Start() {
  if (QThread::currentThread() == thread()) return StartHere();
  // If the count was 4 at the call and a Stop() makes it 5, the queued start does nothing.
  poster_.Post([this, stopsAtStart = stops_.load()] {
    if (stops_.load() == stopsAtStart) StartHere();
  });
}

void QtSingleShotTimer::StartHere() {
  // A running timer is not restarted, so its period still counts from the first start.
  if (!timer_.isActive()) timer_.start();
}

void QtSingleShotTimer::Stop() {
  ++stops_;
  timer_.stop();
}

}  // namespace vantrel
