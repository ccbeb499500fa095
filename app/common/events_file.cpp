#include "app/common/events_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace vantrel {

namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view Blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

bool ReadEventsFile(const std::string& path, std::vector<SessionEvent>& events,
                    std::string& error) {
  errno = 0;
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the events file " + path +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  std::vector<SessionEvent> read;
  std::string line;
  for (std::size_t number = 1; std::getline(file, line); ++number) {
    // Editors on some systems begin a UTF-8 file with an invisible byte-order mark.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (number == 1 && line.rfind(ByteOrderMark, 0) == 0) line.erase(0, ByteOrderMark.size());
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    SessionEvent event;
    if (!ParseSessionEvent(text, event)) {
      error = path + " line " + std::to_string(number) +
              ": not an event N:ACTION with ACTION select:L,T,R,B, right, measure or watch: " +
              std::string(text);
      return false;
    }
    read.push_back(event);
  }
  if (file.bad()) {
    error = "cannot read the events file " + path;
    return false;
  }
  events.insert(events.end(), read.begin(), read.end());
  return true;
}

}  // namespace vantrel
