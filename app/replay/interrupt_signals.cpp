#include "app/replay/interrupt_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace vantrel {

namespace {

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler may only write to a pipe; the watcher thread reads it. A zero byte ends the
// watcher.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[3];

void WriteSignalNumber(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  if (pipeEnds[0] >= 0) return;  // another instance handles them
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("vantrel: interrupting signals are not handled");
    return;
  }
  watcher_ = std::thread([this] { Watch(); });
  struct sigaction action = {};
  action.sa_handler = WriteSignalNumber;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Also when the shell started the program with SIGINT ignored (in the background): the
  // program has a clean way to stop, and a signal sent on purpose should take it.
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
    ::sigaction(HandledSignals[i], &action, &previous[i]);
}

InterruptSignals::~InterruptSignals() {
  if (!watcher_.joinable()) return;
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
    ::sigaction(HandledSignals[i], &previous[i], nullptr);
  const unsigned char stop = 0;
  while (::write(pipeEnds[1], &stop, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void InterruptSignals::SetCallback(std::function<void()> onSignal) {
  std::unique_lock lock(callbackMutex_);
  callback_ = std::move(onSignal);
  if (callback_ && received_.load() != 0 && !called_) {
    called_ = true;
    const std::function<void()> call = callback_;
    lock.unlock();
    call();
  }
}

void InterruptSignals::Watch() {
  for (;;) {
    pollfd readable = {pipeEnds[0], POLLIN, 0};
    if (::poll(&readable, 1, -1) < 0 && errno != EINTR) return;
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) {
      if (byte == 0) return;
      int none = 0;
      if (!received_.compare_exchange_strong(none, byte)) continue;  // already stopping
      // Under the lock, so that SetCallback's caller knows the old callback has finished.
      std::lock_guard lock(callbackMutex_);
      if (callback_ && !called_) {
        called_ = true;
        callback_();
      }
    }
  }
}

std::string InterruptSignals::SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signalNumber);
  }
}

}  // namespace vantrel
