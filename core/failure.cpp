/*
 * Fits the first letter of a failure's text to its place, raised to open a sentence or lowered
 * after a program name.
 */
#include "core/failure.h"

#include <cctype>

namespace vantrel {

namespace {

// False past the end, so empty and one-letter texts need no check by the caller.
bool UpperAt(const std::string& text, std::size_t i) {
  return i < text.size() && std::isupper(static_cast<unsigned char>(text[i])) != 0;
}

}  // namespace

std::string Failure::Sentence() const {
  std::string text = Text();
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string Failure::AfterProgramName() const {
  std::string text = Text();
  // Two leading capitals are left alone as an acronym: "PNG error" stays, "Cannot open" becomes
  // "cannot open".
  if (UpperAt(text, 0) && !UpperAt(text, 1))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace vantrel
