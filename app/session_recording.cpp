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
  std::fprintf(events_.get(), "# user actions for --headless --source %s --events %s\n",
               path.c_str(), eventsPath.c_str());
  std::fflush(events_.get());
  return true;
}

void SessionRecording::FrameArrived(const std::uint8_t* frame, std::size_t length,
                                    std::int64_t timestampNs) {
  recorder_.Offer(frame, length, timestampNs);
}

void SessionRecording::UserActed(const SessionEvent& event) {
  if (!events_) return;
  // Frames are offered under the same lock as this call, so the count is exact. An action
  // before the first frame runs after it in a replay: there is nothing earlier.
  SessionEvent recorded = event;
  recorded.frame = static_cast<std::int64_t>(std::max<std::uint64_t>(recorder_.Recorded(), 1) - 1);
  const std::string line = FormatSessionEvent(recorded) + "\n";
  // Flushed at once: an action is rare, and a crash keeps every action before it.
  if (std::fputs(line.c_str(), events_.get()) < 0 || std::fflush(events_.get()) != 0) {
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
