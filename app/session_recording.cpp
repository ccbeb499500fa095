#include "app/session_recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrel {

SessionRecording::SessionRecording(const Geometry& geometry) : recorder_(geometry) {
  recorder_.SetTroubleHandler([this](const std::string& message) {
    if (ErrorReport* errors = errors_.load()) errors->ReportError(message);
  });
}

SessionRecording::~SessionRecording() {
  std::string ignored;
  Finish(ignored);
}

bool SessionRecording::Start(const std::string& path, std::string& error) {
  const std::string eventsPath = EventsPath(path);
  errno = 0;
  events_.reset(std::fopen(eventsPath.c_str(), "w"));
  if (!events_) {
    error = "Cannot write " + eventsPath + ": " + std::strerror(errno);
    return false;
  }
  if (!recorder_.Start(path, error)) {
    events_.reset();
    std::remove(eventsPath.c_str());
    return false;
  }
  path_ = path;
  // "recorded": the five-second timer fires where the session's did, at its timer events.
  std::fprintf(events_.get(), "# user actions for --headless --source %s --events %s\n0:recorded\n",
               path.c_str(), eventsPath.c_str());
  std::fflush(events_.get());
  return true;
}

void SessionRecording::FrameArrived(const std::uint8_t* frame, std::size_t length,
                                    std::int64_t timestampNs) {
  const std::int64_t index = frames_.fetch_add(1);
  if (!recorder_.Offer(frame, length, timestampNs)) {
    // The replay must know that it cannot match the session from here on.
    SessionEvent missing;
    missing.kind = SessionEvent::Kind::Missing;
    missing.frame = index;
    WriteEvent(missing, false);
  }
}

void SessionRecording::UserActed(const SessionEvent& event) {
  // Frames come under the same lock as this call, so the count is exact. An action before
  // the first frame runs after it in a replay: there is nothing earlier.
  SessionEvent recorded = event;
  if (event.kind != SessionEvent::Kind::Skipped)
    recorded.frame = std::max<std::int64_t>(frames_.load(), 1) - 1;
  // A skipped frame is told on the capture thread, which must not wait for the disk: it goes
  // out with the next action, or at the end.
  WriteEvent(recorded, event.kind != SessionEvent::Kind::Skipped);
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

bool SessionRecording::Finish(std::string& error) {
  bool complete = recorder_.Finish(error);
  if (events_) {
    if (std::fclose(events_.release()) != 0 || eventsFailed_) {
      if (complete) error = "The events file " + EventsPath(path_) + " is incomplete";
      complete = false;
    }
  }
  return complete;
}

std::string SessionRecording::Summary() const {
  std::string text = "recorded " + std::to_string(recorder_.Recorded()) + " frames to " + path_;
  if (const std::uint64_t left = recorder_.NotRecorded(); left > 0) {
    text += ", " + std::to_string(left) + " frames left out (the recording could not keep up)";
  }
  return text;
}

}  // namespace vantrel
