// One failure, as every layer reports it: what failed ("Cannot write track.csv") and the
// system's reason ("No space left on device"), empty when there is none. A function that can
// fail returns MaybeFailure (empty when it succeeded), or OrFailure<T> when it makes a value.
//
// The same failure is shown in two forms of one line: as a sentence in the windows, and after
// the program's name on standard error ("vantrel-320x240: cannot write track.csv: ...").
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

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
  // The same failure, what failed told as a sentence (for a window, or beside messages that
  // are).
  Failure AsSentence() const { return Failure(Failure(what).Sentence(), reason); }
  // The text as it follows the program's name: its first letter in lower case, unless its
  // first word is an abbreviation (two capitals: "FFV1 ..."), which stays as it is.
  std::string AfterProgramName() const;

  friend bool operator==(const Failure&, const Failure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.Text();
  }
};

// What a function that can fail returns: nothing when it succeeded.
using MaybeFailure = std::optional<Failure>;

// The failure's text; empty when there is none.
inline std::string TextOf(const MaybeFailure& failure) {
  return failure ? failure->Text() : std::string();
}

// A value, or the failure that kept it from being made.
template <class T>
class OrFailure {
 public:
  OrFailure(T value) : outcome_(std::move(value)) {}            // NOLINT: a value converts
  OrFailure(Failure failure) : outcome_(std::move(failure)) {}  // NOLINT: so does a failure

  explicit operator bool() const { return has_value(); }
  bool has_value() const { return outcome_.index() == 0; }
  T value_or(T otherwise) const { return has_value() ? **this : std::move(otherwise); }
  T& operator*() { return std::get<0>(outcome_); }
  const T& operator*() const { return std::get<0>(outcome_); }
  T* operator->() { return &std::get<0>(outcome_); }
  const T* operator->() const { return &std::get<0>(outcome_); }
  // What kept the value from being made; an empty failure when there is a value.
  const Failure& failure() const {
    static const Failure none;
    return has_value() ? none : std::get<1>(outcome_);
  }
  // The failure, if any, without the value: for a caller that needs only the outcome.
  MaybeFailure Failed() const { return *this ? MaybeFailure() : MaybeFailure(failure()); }

 private:
  std::variant<T, Failure> outcome_;
};

}  // namespace vantrel
