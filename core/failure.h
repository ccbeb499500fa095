// One failure, as every layer reports it: what failed ("Cannot write track.csv") and the
// system's reason ("No space left on device"), empty when there is none. A function that can
// fail returns std::optional<Failure>: empty when it succeeded.
//
// The same failure is shown in two forms of one line: as a sentence in the windows, and after
// the program's name on standard error ("vantrel-320x240: cannot write track.csv: ...").
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vantrel {

struct Failure {
  std::string what;
  std::string reason;

  Failure() = default;
  explicit Failure(std::string whatFailed, std::string systemReason = {})
      : what(std::move(whatFailed)), reason(std::move(systemReason)) {}

  // "what: reason", or "what" alone, as it was given.
  std::string Text() const { return reason.empty() ? what : what + ": " + reason; }
  // The text as a sentence: its first letter in upper case.
  std::string Sentence() const;
  // The text as it follows the program's name: its first letter in lower case, unless its
  // first word is an abbreviation (two capitals: "FFV1 ..."), which stays as it is.
  std::string AfterProgramName() const;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// What a function that can fail returns: nothing when it succeeded.
using MaybeFailure = std::optional<Failure>;

}  // namespace vantrel
