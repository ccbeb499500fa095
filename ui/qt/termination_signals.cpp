#include "ui/qt/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace vantrel {

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to a pipe; the main thread reads it through a socket notifier.
int pipeEnds[2] = {-1, -1};

void WriteSignalNumber(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

bool instanceAttached = false;

}  // namespace

void TerminationSignals::Install() {
  if (pipeEnds[0] >= 0) return;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("vantrel: termination signals are not handled");
    return;
  }
  struct sigaction action = {};
  action.sa_handler = WriteSignalNumber;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Also when the shell started the program with SIGINT ignored (in the background): a signal
  // sent on purpose ends it in order.
  for (int signalNumber : HandledSignals) sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (instanceAttached) return;  // another instance handles them
  Install();
  if (pipeEnds[0] < 0) return;
  instanceAttached = true;
  // Signals that came before wait in the pipe: the notifier sees them in the event loop.
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  // Ignored from now on: the instance lives until its program ends, and a late signal must not
  // change how it ends (its status, or a finishing still under way).
  for (int signalNumber : HandledSignals) std::signal(signalNumber, SIG_IGN);
  notifier_.reset();
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
  instanceAttached = false;
}

void TerminationSignals::ReadPipe() {
  unsigned char byte = 0;
  while (read(pipeEnds[0], &byte, 1) == 1) {
    if (first_ == 0) first_ = byte;
    emit Received(byte);
  }
}

}  // namespace vantrel
