/*
 * Reads a text file of replay events into a list. Lines are stripped of surrounding blanks, blank
 * and comment lines are dropped, and the rest goes to ParseSessionEvent. The events gather in a
 * local list that reaches the caller's only after the whole file has been read.
 */
#include "app/common/events_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace vantrel {

namespace {

std::string_view Trimmed(std::string_view text) {
  // The carriage return counts as a blank, so lines that end in CR LF read the same as others.
  constexpr std::string_view Blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

MaybeFailure ReadEventsFile(const std::string& path, std::vector<SessionEvent>& events) {
  // Cleared so that an older error is not told as the reason when the stream fails to open.
  errno = 0;
  std::ifstream file(path);
  if (!file)
    return Failure("cannot read the events file " + path, errno != 0 ? std::strerror(errno) : "");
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
      return Failure(path + " line " + std::to_string(number),
                     "not an event N:ACTION with ACTION select:L,T,R,B, right, measure or watch: " +
                         std::string(text));
    }
    read.push_back(event);
  }
  // getline ends the loop on a read error just as at the end of the file; bad() tells the two
  // apart.
  if (file.bad()) return Failure("cannot read the events file " + path);
  events.insert(events.end(), read.begin(), read.end());
  return std::nullopt;
}

}  // namespace vantrel
