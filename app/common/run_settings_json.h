// The settings file written beside the replay's output (FILE.json): what was run, so that a
// result can be made again, how many frames were handled and how the run ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "core/failure.h"
#include "ports/video_capture.h"

namespace vantrel {

// What a run found out and did beyond its command line.
struct RunFacts {
  // The rate the frames came at (see UsedFrameRate); unset: as far as the options tell it.
  std::optional<FrameRate> rate;
  std::int64_t framesMissing = 0;       // frames the source lacked (StreamGaps)
  std::int64_t firstMissingAfter = -1;  // the frame the first missing one follows
  std::int64_t framesDamaged = 0;       // frames that came damaged (FrameDamage)
  std::int64_t firstDamagedFrame = -1;  // the first of them
  // Frames compared with the checksums that a recording's events keep of them.
  std::int64_t framesChecked = 0;
  std::vector<SessionEvent> eventsNotRun;  // given for frames the source never reached
  // What went wrong, beside the exit status.
  std::string failure;              // the first failure, one line; empty when nothing failed
  std::string interrupted;          // the signal that ended the run ("SIGINT"); empty when none
  std::int64_t rowsNotWritten = 0;  // rows that were decided but never reached the output
  // In the replay of a recording that lacks frames of its session: the first row that cannot
  // match the session's.
  std::optional<std::int64_t> firstUnmatchedFrame;
  // The minutes the free disk still held at the recording's rate when it ended; unset when
  // nothing was recorded to a file.
  std::optional<double> recordingMinutesLeft;
};

// The rate the frames of `source` come at: an image sequence's as given, the test scene's, a
// video file's or a camera's own as its stream says (`timing`); none when it does not say.
std::optional<FrameRate> UsedFrameRate(const CaptureSource& source, const StreamTiming& timing);

// `geometry`: the program's frame size, which names it.
std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus, const RunFacts& facts = {});

// Writes the file whole or not at all (see WriteWholeFile); fails, with the system's reason,
// when it cannot be written.
MaybeFailure WriteRunSettings(const std::string& path, const Geometry& geometry,
                              const ProgramOptions& options, std::int64_t framesHandled,
                              int exitStatus, const RunFacts& facts);

// A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace vantrel
