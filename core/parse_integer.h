// A whole decimal number that is the whole text, for the command line and the events files.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace vantrel {

// False for an empty text, anything beyond the digits, or a value that does not fit `Integer`.
template <typename Integer>
bool ParseInteger(std::string_view text, Integer& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace vantrel
