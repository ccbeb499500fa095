// The program's lines on standard error read "vantrel-320x240: what happened", the message in
// lower case as after any program's name; the windows show the same messages as sentences.
#pragma once

#include <cctype>
#include <string>

namespace vantrel {

// `message` with its first letter in lower case, unless its first word is an abbreviation
// (two capitals: "FFV1 ..."), which stays as it is.
inline std::string AfterProgramName(std::string message) {
  const auto upper = [&](std::size_t i) {
    return i < message.size() && std::isupper(static_cast<unsigned char>(message[i])) != 0;
  };
  if (upper(0) && !upper(1))
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  return message;
}

}  // namespace vantrel
