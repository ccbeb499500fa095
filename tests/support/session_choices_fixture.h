// The session choices that the dispatcher's tests and the windows' option tests start from: a
// video file, with every choice made (a track, a recording, a loss threshold of its own).
#pragma once

#include "ui/session_choices.h"

namespace vantrel::testing {

inline SessionChoices FileSessionWithEveryChoice() {
  SessionChoices choices;
  choices.source = SessionChoices::Source::File;
  choices.filePath = "/data/clip.mp4";
  choices.trackPath = "/data/track.csv";
  choices.record = true;
  choices.recordPath = "/data/session.mkv";
  choices.lossThreshold = 0.35;
  return choices;
}

}  // namespace vantrel::testing
