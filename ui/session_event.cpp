#include "ui/session_event.h"

#include <charconv>

namespace vantrel {

namespace {

template <typename Integer>
bool ParseInteger(std::string_view text, Integer& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool ParseSelection(std::string_view text, SessionEvent& event) {
  std::int32_t values[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    if (!ParseInteger(text.substr(0, comma), values[i])) return false;
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  event.left = values[0];
  event.top = values[1];
  event.right = values[2];
  event.bottom = values[3];
  return true;
}

}  // namespace

std::string FormatSessionEvent(const SessionEvent& event) {
  std::string text = std::to_string(event.frame) + ":";
  switch (event.kind) {
    case SessionEvent::Kind::Select:
      return text + "select:" + std::to_string(event.left) + "," + std::to_string(event.top) + "," +
             std::to_string(event.right) + "," + std::to_string(event.bottom);
    case SessionEvent::Kind::Right:
      return text + "right";
    case SessionEvent::Kind::Measure:
      return text + "measure";
    case SessionEvent::Kind::Watch:
      return text + "watch";
  }
  return text;
}

bool ParseSessionEvent(std::string_view text, SessionEvent& event) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ParseInteger(text.substr(0, colon), event.frame) || event.frame < 0) return false;
  const std::string_view action = text.substr(colon + 1);
  if (action == "right") {
    event.kind = SessionEvent::Kind::Right;
  } else if (action == "measure") {
    event.kind = SessionEvent::Kind::Measure;
  } else if (action == "watch") {
    event.kind = SessionEvent::Kind::Watch;
  } else if (action.substr(0, 7) == "select:") {
    event.kind = SessionEvent::Kind::Select;
    return ParseSelection(action.substr(7), event);
  } else {
    return false;
  }
  return true;
}

}  // namespace vantrel
