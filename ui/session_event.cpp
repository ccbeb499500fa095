/*
 * Converts session events to and from a text of the form frame:action, such as
 * "12:select:10,20,110,80". The two tables of names serve both directions, so an action added to
 * one of them is written and read alike; Select and Checksum have their own branches in both
 * functions. Parsing is strict and reports failure by returning false.
 */
#include "ui/session_event.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "core/parse_integer.h"

namespace vantrel {

namespace {

// Exactly `count` integers separated by commas.
bool ParseIntegers(std::string_view text, std::int32_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    // The last value takes all the remaining text, so a surplus comma is not split off but reaches
    // ParseInteger. For "10,20" the first round reads "10" and leaves "20".
    const std::size_t comma = last ? text.size() : text.find(',');
    if (comma == std::string_view::npos) return false;
    if (!ParseInteger(text.substr(0, comma), values[i])) return false;
    text.remove_prefix(last ? comma : comma + 1);
  }
  return true;
}

std::string Point(const SessionEvent& event) {
  return std::to_string(event.left) + "," + std::to_string(event.top);
}

// The actions without arguments, and their names.
constexpr std::pair<SessionEvent::Kind, std::string_view> PlainActions[] = {
    {SessionEvent::Kind::Right, "right"},     {SessionEvent::Kind::Measure, "measure"},
    {SessionEvent::Kind::Watch, "watch"},     {SessionEvent::Kind::PressOther, "press"},
    {SessionEvent::Kind::Timer, "timer"},     {SessionEvent::Kind::Skipped, "skipped"},
    {SessionEvent::Kind::Missing, "missing"}, {SessionEvent::Kind::Recorded, "recorded"},
};

// The actions with a point, and their names with the colon.
constexpr std::pair<SessionEvent::Kind, std::string_view> PointActions[] = {
    {SessionEvent::Kind::Press, "press:"},
    {SessionEvent::Kind::Move, "move:"},
    {SessionEvent::Kind::Release, "release:"},
};

// Used for both writing and reading, and so is the digit count below; changing either alters the
// format of recorded events.
constexpr std::string_view ChecksumAction = "checksum:";
constexpr std::size_t ChecksumDigits = 8;

// Exactly eight hexadecimal digits, either case.
bool ParseChecksum(std::string_view text, std::uint32_t& value) {
  // The length is checked first because from_chars would also accept fewer digits. Eight
  // hexadecimal digits always fit 32 bits, so the value cannot overflow.
  if (text.size() != ChecksumDigits) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string FormatSessionEvent(const SessionEvent& event) {
  std::string text = std::to_string(event.frame) + ":";
  if (event.kind == SessionEvent::Kind::Select) {
    return text + "select:" + Point(event) + "," + std::to_string(event.right) + "," +
           std::to_string(event.bottom);
  }
  if (event.kind == SessionEvent::Kind::Checksum) {
    char digits[ChecksumDigits + 1];
    // Padded with zeros to the width ParseChecksum demands: 0x1a2b becomes "00001a2b".
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(event.checksum));
    return text + std::string(ChecksumAction) + digits;
  }
  for (const auto& [kind, name] : PointActions) {
    if (kind == event.kind) return text + std::string(name) + Point(event);
  }
  for (const auto& [kind, name] : PlainActions) {
    if (kind == event.kind) return text + std::string(name);
  }
  // A kind found in no table leaves only "12:", which ParseSessionEvent refuses.
  return text;
}

// Fills only the fields that the action carries; the others keep what `event` held before, so pass
// a fresh event. After a false result the frame may already have been replaced.
bool ParseSessionEvent(std::string_view text, SessionEvent& event) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ParseInteger(text.substr(0, colon), event.frame) || event.frame < 0) return false;
  const std::string_view action = text.substr(colon + 1);
  // Plain names must match the whole action, so "press" is PressOther here while "press:3,4" goes
  // on to the point actions below.
  for (const auto& [kind, name] : PlainActions) {
    if (action == name) {
      event.kind = kind;
      return true;
    }
  }
  // substr shortens itself at the end of the text, so an action of fewer than seven characters
  // simply does not match.
  if (action.substr(0, 7) == "select:") {
    std::int32_t values[4];
    // Parsed into a local array first, so a bad third number leaves the event's rectangle
    // untouched.
    if (!ParseIntegers(action.substr(7), values, 4)) return false;
    event.kind = SessionEvent::Kind::Select;
    event.left = values[0];
    event.top = values[1];
    event.right = values[2];
    event.bottom = values[3];
    return true;
  }
  if (action.substr(0, ChecksumAction.size()) == ChecksumAction) {
    if (!ParseChecksum(action.substr(ChecksumAction.size()), event.checksum)) return false;
    event.kind = SessionEvent::Kind::Checksum;
    return true;
  }
  for (const auto& [kind, name] : PointActions) {
    if (action.substr(0, name.size()) != name) continue;
    std::int32_t values[2];
    if (!ParseIntegers(action.substr(name.size()), values, 2)) return false;
    event.kind = kind;
    event.left = values[0];
    event.top = values[1];
    return true;
  }
  return false;
}

// True for what is noted about a frame itself; Timer and Recorded count as false, like the pointer
// actions.
bool IsFrameFact(SessionEvent::Kind kind) {
  return kind == SessionEvent::Kind::Skipped || kind == SessionEvent::Kind::Missing ||
         kind == SessionEvent::Kind::Checksum;
}

}  // namespace vantrel
