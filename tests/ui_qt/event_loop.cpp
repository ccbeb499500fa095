/*
 * Drives Qt's event processing by hand from a test, either polling a condition up to a deadline or
 * running a fixed number of rounds.
 */
#include "event_loop.h"

#include <QCoreApplication>
#include <QThread>

namespace vantrel::testing {

bool ServeEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

void ServePendingEvents() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions queued when no event loop is running, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace vantrel::testing
