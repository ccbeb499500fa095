#include "app/windows/row_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel {

namespace {

// How often the writer tries again to open a FIFO that no process reads yet.
constexpr int ReaderPollMs = 50;
// How long Finish waits, after giving up, for the writer to leave a write that may not return.
constexpr auto LeaveWait = std::chrono::milliseconds(200);

std::string SecondsText(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000 / 100) : "") +
         " s";
}

}  // namespace

struct RowWriter::State {
  std::string name;
  OutputTarget target;
  bool fifo = false;
  bool regular = false;
  bool emptyFirst = false;  // a file's old content goes when the first line is written
  int descriptor = -1;      // the writer's once it runs
  int wake[2] = {-1, -1};   // a byte here stops a writer that waits for the output
  off_t wholeBytes = 0;     // writer: the file's length up to its last whole line
  std::size_t maxWaiting = 0;

  std::mutex mutex;
  std::condition_variable changed;  // lines to write, or the end
  std::condition_variable idle;     // the writer has ended
  std::deque<std::string> lines;    // mutex
  std::int64_t handed = 0;          // mutex
  std::int64_t written = 0;         // mutex
  bool overflowed = false;          // mutex: a line found no room (told once)
  bool ending = false;              // mutex: no more lines come
  bool abandoned = false;           // mutex: stop now
  bool done = false;                // mutex: the writer has ended
  MaybeFailure failure;             // mutex
  // Called and cleared under its own lock: once Finish has cleared it, a writer left in a
  // write never calls its owner, which may be gone.
  std::mutex troubleMutex;
  TroubleHandler trouble;  // troubleMutex

  void Tell(const std::string& message) {
    std::lock_guard lock(troubleMutex);
    if (trouble) trouble(message);
  }

  ~State() {
    if (descriptor >= 0) ::close(descriptor);
    for (const int end : wake)
      if (end >= 0) ::close(end);
  }

  bool Abandoned() {
    std::lock_guard lock(mutex);
    return abandoned;
  }

  void Fail(const Failure& cause) {
    {
      std::lock_guard lock(mutex);
      if (failure) return;
      failure = cause;
    }
    Tell(cause.Text() + "; the session goes on, and no more rows are written to it");
  }

  // Waits until the descriptor can take bytes, or `timeoutMs` passes (-1: no limit); false
  // when the writer is to stop.
  bool WaitForOutput(int timeoutMs) {
    pollfd watched[2] = {{descriptor, POLLOUT, 0}, {wake[0], POLLIN, 0}};
    const int count = descriptor >= 0 ? 2 : 1;
    pollfd* first = descriptor >= 0 ? &watched[0] : &watched[1];
    if (::poll(first, static_cast<nfds_t>(count), timeoutMs) < 0 && errno != EINTR) return false;
    return !Abandoned();
  }

  // A FIFO opens once a process reads it; until then the lines wait.
  bool OpenFifo() {
    while (descriptor < 0) {
      descriptor = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) return true;
      if (errno != ENXIO && errno != EINTR) {
        Fail(Failure("Cannot write " + name, std::strerror(errno)));
        return false;
      }
      if (!WaitForOutput(ReaderPollMs)) return false;
    }
    return true;
  }

  bool WriteLine(const std::string& line) {
    std::size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t count = ::write(descriptor, line.data() + sent, line.size() - sent);
      if (count >= 0) {
        sent += static_cast<std::size_t>(count);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (!WaitForOutput(-1)) return false;
        continue;
      }
      const int cause = errno;
      // The file ends on its last whole line, not on a piece of this one.
      if (regular && sent > 0 && ::ftruncate(descriptor, wholeBytes) == 0)
        ::lseek(descriptor, wholeBytes, SEEK_SET);
      Fail(Failure("Cannot write " + name, std::strerror(cause)));
      return false;
    }
    wholeBytes += static_cast<off_t>(line.size());
    return true;
  }

  void Run() {
    for (;;) {
      std::string line;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !lines.empty() || ending || abandoned; });
        if (abandoned || lines.empty() || failure) break;
        line = std::move(lines.front());
        lines.pop_front();
      }
      if (fifo && descriptor < 0 && !OpenFifo()) break;
      if (emptyFirst) {
        emptyFirst = false;
        if (::ftruncate(descriptor, 0) != 0) {
          Fail(Failure("Cannot write " + name, std::strerror(errno)));
          break;
        }
      }
      if (!WriteLine(line)) break;
      std::lock_guard lock(mutex);
      ++written;
    }
    std::lock_guard lock(mutex);
    lines.clear();
    done = true;
    idle.notify_all();
  }
};

OrFailure<std::unique_ptr<RowWriter>> RowWriter::Open(const OutputTarget& target,
                                                      const std::string& name,
                                                      std::size_t maxWaitingLines,
                                                      TroubleHandler trouble) {
  auto state = std::make_shared<State>();
  state->name = name;
  state->target = target;
  state->trouble = std::move(trouble);
  state->maxWaiting = maxWaitingLines;
  switch (target.kind) {
    case OutputTarget::Kind::StandardOutput:
      // Its own descriptor, left blocking: the standard output is shared with other programs.
      state->descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      break;
    case OutputTarget::Kind::Stream: {
      struct stat info = {};
      state->fifo = ::stat(target.path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
      if (!state->fifo)
        state->descriptor = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      break;
    }
    case OutputTarget::Kind::File:
      state->regular = true;
      // Emptied only by the first line: a start that fails before it keeps the file as it was.
      state->descriptor = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      state->emptyFirst = true;
      break;
  }
  if ((!state->fifo && state->descriptor < 0) || ::pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return Failure("Cannot write " + name, std::strerror(errno));
  std::thread([state] { state->Run(); }).detach();
  return std::unique_ptr<RowWriter>(new RowWriter(state));
}

RowWriter::RowWriter(std::shared_ptr<State> state) : state_(std::move(state)) {}

RowWriter::~RowWriter() {
  if (!finished_) Finish(std::chrono::milliseconds(0));
}

void RowWriter::Write(std::string line) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    ++s.handed;
    if (s.ending || s.done) return;
    if (s.lines.size() < s.maxWaiting) {
      s.lines.push_back(std::move(line));
      s.changed.notify_one();
      return;
    }
    if (s.overflowed) return;
    s.overflowed = true;
  }
  // Told once, at once: the writer may be the one held up.
  s.Tell("Cannot write " + s.name +
         " fast enough: rows are left out of it (counted at the end); the session goes on");
}

RowWriter::Result RowWriter::Finish(std::chrono::milliseconds limit) {
  finished_ = true;
  State& s = *state_;
  {
    std::lock_guard lock(s.troubleMutex);
    s.trouble = nullptr;
  }
  std::unique_lock lock(s.mutex);
  s.ending = true;
  s.changed.notify_all();
  if (!s.idle.wait_for(lock, limit, [&] { return s.done; })) {
    s.abandoned = true;
    s.changed.notify_all();
    const unsigned char stop = 1;
    [[maybe_unused]] const ssize_t woken = ::write(s.wake[1], &stop, 1);
    // A writer held in a write that does not return (a hung disk) is left to end on its own;
    // the state it uses lives as long as it does.
    s.idle.wait_for(lock, LeaveWait, [&] { return s.done; });
  }
  Result result;
  result.written = s.written;
  result.notWritten = s.handed - s.written;
  result.failure = s.failure;
  if (!result.failure && result.notWritten > 0) {
    result.failure = s.overflowed
                         ? Failure("Cannot write " + s.name + " fast enough", "rows were left out")
                         : Failure("Cannot write " + s.name,
                                   "it took no more rows within " + SecondsText(limit));
  }
  return result;
}

}  // namespace vantrel
