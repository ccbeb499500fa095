// SIGINT, SIGTERM and SIGHUP for a program without an event loop of its own (the headless
// replay): the first one is remembered and handed to a callback on a thread of this object's,
// so that the program can stop in order (remove its temporary file, write its settings) instead
// of dying where it stands. Later signals are ignored: the stop already under way goes on.
// One instance at a time.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

class InterruptSignals {
 public:
  InterruptSignals();   // installs the handlers
  ~InterruptSignals();  // restores the handlers the program had before
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // The first signal received, 0 while none came.
  int Received() const { return received_.load(); }

  // `onSignal` runs once, on this object's thread, when the first signal comes (at once, on the
  // caller's thread, when it already came). Cleared by an empty function; after that returns
  // the old callback does not run any more.
  void SetCallback(std::function<void()> onSignal);

  // "SIGINT", "SIGTERM", "SIGHUP"; the number for any other.
  static std::string SignalName(int signalNumber);

 private:
  void Watch();

  std::atomic<int> received_{0};
  std::mutex callbackMutex_;
  std::function<void()> callback_;  // callbackMutex_
  bool called_ = false;             // callbackMutex_
  std::thread watcher_;
};

}  // namespace vantrel
