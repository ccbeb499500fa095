#include "app/windows/session_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/common/frame_checksum.h"
#include "app/common/output_target.h"

namespace vantrel {

SessionRecording::SessionRecording(const Geometry& geometry)
    : recorder_(geometry), rowBytes_(geometry.RowBytes()) {
  recorder_.SetTroubleHandler([this](const std::string& message) {
    if (ErrorReport* errors = errors_.load()) errors->ReportError(UserNames(message));
  });
}

std::string SessionRecording::UserNames(std::string message) const {
  // The recorder knows the temporary file; the user knows the name given.
  if (temporaryPath_.empty()) return message;
  for (std::size_t at = message.find(temporaryPath_); at != std::string::npos;
       at = message.find(temporaryPath_, at + path_.size()))
    message.replace(at, temporaryPath_.size(), path_);
  return message;
}

SessionRecording::~SessionRecording() { Finish(); }

MaybeFailure SessionRecording::Start(const std::string& path, bool overwrite) {
  if (MaybeFailure failure = Prepare(path, overwrite)) return failure;
  Begin();
  return std::nullopt;
}

void SessionRecording::Begin() {
  if (!events_) return;  // a stream: no events file
  started_ = std::chrono::steady_clock::now();
  // "recorded": the five-second timer fires where the session's did, at its timer events.
  if (std::fprintf(events_.get(),
                   "# user actions for --headless --source %s --events %s\n0:recorded\n",
                   path_.c_str(), EventsPath(path_).c_str()) < 0 ||
      std::fflush(events_.get()) != 0)
    eventsFailed_ = true;
  checksummed_ = true;
}

MaybeFailure SessionRecording::Prepare(const std::string& path, bool overwrite) {
  const OrFailure<OutputTarget> resolved = ResolveOutputTarget(path);
  // "Cannot write ...", as the other messages of the recording
  if (!resolved) return resolved.failure().AsSentence();
  const OutputTarget& target = *resolved;
  if (target.kind != OutputTarget::Kind::File) {
    // Written straight; a FIFO must have its reader already, the windows do not wait for one.
    int descriptor = -1;
    if (target.kind == OutputTarget::Kind::StandardOutput) {
      descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
      descriptor = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, 0);  // the encoder's thread may wait
    }
    if (descriptor < 0) {
      return Failure("Cannot record to " + path, errno == ENXIO
                                                     ? std::string("no process reads the FIFO")
                                                     : std::strerror(errno));
    }
    if (MaybeFailure failure = recorder_.StartOnDescriptor(descriptor, path)) return failure;
    path_ = path;
    return std::nullopt;
  }
  struct stat existing = {};
  if (!overwrite && ::stat(target.path.c_str(), &existing) == 0) {
    return Failure("Cannot record to " + path,
                   "the file exists already (--overwrite replaces it once the new recording is "
                   "finished)");
  }
  const OrFailure<TemporaryFile> recordingFile = CreateTemporaryBeside(target.path);
  if (!recordingFile) return recordingFile.failure().AsSentence();
  ::close(recordingFile->descriptor);
  const std::string& temporary = recordingFile->path;
  // Under a temporary name too: an earlier recording's events stay with it until this one has
  // a frame to replace it with.
  const std::string eventsPath = EventsPath(path);
  const OrFailure<TemporaryFile> eventsFile = CreateTemporaryBeside(eventsPath);
  MaybeFailure failure;
  std::string eventsTemporary;
  if (eventsFile) {
    eventsTemporary = eventsFile->path;
    events_.reset(::fdopen(eventsFile->descriptor, "w"));
    if (!events_) {
      failure = Failure("Cannot write " + eventsPath, std::strerror(errno));
      ::close(eventsFile->descriptor);
      std::remove(eventsTemporary.c_str());
    }
  } else {
    failure = eventsFile.failure().AsSentence();
  }
  if (!events_) {
    std::remove(temporary.c_str());
    return failure;
  }
  if (MaybeFailure notStarted = recorder_.Start(temporary)) {
    events_.reset();
    std::remove(eventsTemporary.c_str());
    std::remove(temporary.c_str());
    return notStarted;
  }
  path_ = path;
  temporaryPath_ = temporary;
  finalPath_ = target.path;
  eventsTemporaryPath_ = eventsTemporary;
  folder_ = std::filesystem::path(temporary).parent_path().string();
  if (folder_.empty()) folder_ = ".";
  return std::nullopt;
}

void SessionRecording::FrameArrived(const std::uint8_t* frame, std::size_t length,
                                    std::int64_t timestampNs) {
  const std::int64_t index = frames_.fetch_add(1);
  // What the replay must get for this frame, so that it finds a frame that the file lost
  // although the decoder said nothing (a lossless recording decodes to the very bytes). Taken
  // before the lock, which a Seal must not wait for; only where an events file keeps it.
  const bool checksummed = checksummed_.load();
  const std::uint32_t checksum = checksummed ? FrameChecksum(frame, length, rowBytes_) : 0;
  // Only ever waits for a Seal, which takes no time: the recorder never waits for the disk.
  std::lock_guard lock(frameMutex_);
  if (sealed_) return;
  SessionEvent fact;
  fact.frame = index;
  if (recorder_.Offer(frame, length, timestampNs)) {
    if (!checksummed) return;
    fact.kind = SessionEvent::Kind::Checksum;
    fact.checksum = checksum;
  } else {
    // The replay must know that it cannot match the session from here on.
    fact.kind = SessionEvent::Kind::Missing;
  }
  WriteEvent(fact, false);
}

void SessionRecording::Seal() {
  std::lock_guard lock(frameMutex_);
  sealed_ = true;
}

void SessionRecording::UserActed(const SessionEvent& event) {
  // Frames come under the same lock as this call, so the count is exact. The window holds an
  // action back until its first frame has been shown, so none comes before frame 0.
  SessionEvent recorded = event;
  if (event.kind != SessionEvent::Kind::Skipped)
    recorded.frame = std::max<std::int64_t>(frames_.load(), 1) - 1;
  if (event.kind != SessionEvent::Kind::Skipped) {
    WriteEvent(recorded, true);
    return;
  }
  // A skipped frame is told on the capture thread, which must not wait for the disk: it goes
  // out with the next action, or at the end; and not once the recording is sealed.
  std::lock_guard lock(frameMutex_);
  if (!sealed_) WriteEvent(recorded, false);
}

void SessionRecording::WriteEvent(const SessionEvent& event, bool flush) {
  if (!events_) return;
  const std::string line = FormatSessionEvent(event) + "\n";
  // A user action is flushed at once: it is rare, and a crash keeps every action before it.
  if (std::fputs(line.c_str(), events_.get()) < 0 || (flush && std::fflush(events_.get()) != 0)) {
    if (!eventsFailed_) {
      if (ErrorReport* errors = errors_.load()) {
        errors->ReportError("Cannot write " + EventsPath(path_) + ": " + std::strerror(errno));
      }
    }
    eventsFailed_ = true;
  }
}

std::optional<double> SessionRecording::MinutesLeftAt(std::uint64_t freeBytes,
                                                      std::uint64_t bytesWritten,
                                                      std::chrono::steady_clock::duration elapsed) {
  if (bytesWritten == 0 || elapsed < MinutesLeftAfter) return std::nullopt;
  const double minutes = std::chrono::duration<double, std::ratio<60>>(elapsed).count();
  return static_cast<double>(freeBytes) / (static_cast<double>(bytesWritten) / minutes);
}

std::optional<double> SessionRecording::MinutesLeft() {
  if (finished_) return finalMinutesLeft_;
  if (temporaryPath_.empty()) return std::nullopt;
  struct stat file = {};
  if (::stat(temporaryPath_.c_str(), &file) != 0) return std::nullopt;
  std::optional<std::uint64_t> freeBytes;
  if (freeSpace_) {
    freeBytes = freeSpace_(folder_);
  } else if (struct statvfs disk = {}; ::statvfs(folder_.c_str(), &disk) == 0) {
    freeBytes = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  }
  if (!freeBytes) return std::nullopt;
  return MinutesLeftAt(*freeBytes, static_cast<std::uint64_t>(file.st_size),
                       std::chrono::steady_clock::now() - started_);
}

MaybeFailure SessionRecording::Finish() {
  Seal();  // the capture may still run when the program ends without closing its windows
  if (!finished_) {
    // The encoder's last frames are not counted: the rate is that of the session.
    finalMinutesLeft_ = MinutesLeft();
    finished_ = true;
  }
  MaybeFailure failure = recorder_.Finish();
  if (failure) failure = Failure(UserNames(failure->what), UserNames(failure->reason));
  // A recording without a frame is no recording: the replay refuses it, and it must not replace
  // an earlier one.
  const bool keep = recorder_.Recorded() > 0;
  if (!temporaryPath_.empty()) {
    if (!keep) {
      std::remove(temporaryPath_.c_str());
      discarded_ = true;
    } else if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
      // An incomplete recording keeps its name too: what it holds cannot be made again.
      if (!failure) failure = Failure("Cannot record to " + path_, std::strerror(errno));
    }
    temporaryPath_.clear();
  }
  if (events_) {
    const bool closed = std::fclose(events_.release()) == 0;
    if (!keep) {
      std::remove(eventsTemporaryPath_.c_str());
    } else if (!closed || eventsFailed_ ||
               std::rename(eventsTemporaryPath_.c_str(), EventsPath(path_).c_str()) != 0) {
      if (!failure) failure = Failure("The events file " + EventsPath(path_) + " is incomplete");
    }
    eventsTemporaryPath_.clear();
  }
  return failure;
}

void SessionRecording::Discard() {
  Seal();
  recorder_.Finish();  // nothing is kept: how it ended does not matter
  events_.reset();
  if (temporaryPath_.empty()) return;  // a stream: nothing was created
  std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
  std::remove(eventsTemporaryPath_.c_str());
  eventsTemporaryPath_.clear();
}

std::string SessionRecording::Summary() const {
  const std::uint64_t left = recorder_.NotRecorded();
  if (discarded_ && left == 0) return "no frame came, so nothing was recorded to " + path_;
  std::string text =
      discarded_ ? "nothing was recorded to " + path_
                 : "recorded " + std::to_string(recorder_.Recorded()) + " frames to " + path_;
  // The real cause: a failed write is not an encoder that could not keep up.
  if (const std::string failure = recorder_.Failure(); !failure.empty()) {
    text +=
        ", " + std::to_string(left) + " frames left out (the recording failed: " + failure + ")";
  } else if (left > 0) {
    text += ", " + std::to_string(left) + " frames left out (the recording could not keep up)";
  }
  return text;
}

}  // namespace vantrel
