// Writes the lines of a live output on a thread of its own, in order, so that the windows, the
// capture and closing never wait for a disk or a reader: a line is handed over at once and
// written when the output takes it. The lines waiting are bounded; one that finds no room is
// not written and counted, and the first trouble (no room, a failed write) is reported once.
// A failed write ends the writing; in a regular file a row cut short by it is cut off again,
// so that the file ends on a whole line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/common/output_target.h"

namespace vantrel {

class RowWriter {
 public:
  // One line for the user, on the writer's thread.
  using TroubleHandler = std::function<void(const std::string& message)>;

  struct Result {
    std::int64_t written = 0;     // lines written whole
    std::int64_t notWritten = 0;  // lines handed over that never reached the output
    MaybeFailure failure;         // the first failure, with the system's reason
  };

  // Opens `target` (`name` is the path as the user gave it): a file at once, so that a path
  // that cannot be written is known before anything else starts (its old content stays until
  // the first line is written); a FIFO on the writer's thread,
  // once a reader has opened it. Fails when the file cannot be made.
  static OrFailure<std::unique_ptr<RowWriter>> Open(const OutputTarget& target,
                                                    const std::string& name,
                                                    std::size_t maxWaitingLines,
                                                    TroubleHandler trouble);
  ~RowWriter();  // as Finish with no time to wait
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Any thread; never waits for the output.
  void Write(std::string line);

  // No more lines: waits at most `limit` for the waiting ones to be written, then stops the
  // writing; what was not written by then is counted. Closes the output.
  Result Finish(std::chrono::milliseconds limit);

  struct State;

 private:
  explicit RowWriter(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
  bool finished_ = false;
};

}  // namespace vantrel
