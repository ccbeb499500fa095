/*
 * Turns remembered choices, the command line and the dispatcher's choices into the options a
 * session runs on. ChoicesGiven notes which options appear among the arguments, WithCommandLine
 * puts those values over the remembered choices, and SessionOptions fills in the rest from the
 * result. RunWindows calls them in that order for the first session; for later ones it passes an
 * empty CommandLineChoices, so the dispatcher's choices decide the source, track and recording.
 */
#include "app/windows/session_options.h"

#include <algorithm>

#include "platform/capture_source.h"

namespace vantrel {

CommandLineChoices ChoicesGiven(const std::vector<std::string>& arguments) {
  CommandLineChoices given;
  for (const std::string& argument : arguments) {
    if (argument == "--source" || argument == "--device") given.source = true;
    if (argument == "--output") given.track = true;
    if (argument == "--record") given.record = true;
    if (argument == "--loss-threshold") given.lossThreshold = true;
  }
  return given;
}

SessionChoices WithCommandLine(SessionChoices choices, const CommandLineChoices& given,
                               const ProgramOptions& options,
                               const std::vector<std::string>& cameras) {
  if (given.source) {
    switch (options.source.kind) {
      case CaptureSource::Kind::Device: {
        choices.source = SessionChoices::Source::Camera;
        choices.cameraIndex = options.source.deviceIndex;
        const auto index = static_cast<std::size_t>(options.source.deviceIndex);
        // A negative index, cast to an unsigned type, becomes huge and so fails this test like one
        // past the end: -1, or 2 with two cameras, gives an empty name.
        choices.cameraName = index < cameras.size() ? cameras[index] : std::string();
        break;
      }
      case CaptureSource::Kind::TestScene:
        choices.source = SessionChoices::Source::TestScene;
        break;
      case CaptureSource::Kind::ImageSequence:
      case CaptureSource::Kind::VideoFile:
        choices.source = SessionChoices::Source::File;
        choices.filePath = options.sourceArgument;
        break;
    }
  }
  if (given.track) choices.trackPath = options.outputPath;
  if (given.record) {
    // An empty path given with the option turns a remembered recording off.
    choices.record = !options.recordPath.empty();
    choices.recordPath = options.recordPath;
  }
  if (given.lossThreshold) choices.lossThreshold = options.lossThreshold;
  return choices;
}

ProgramOptions SessionOptions(ProgramOptions base, const SessionChoices& choices,
                              const CommandLineChoices& given,
                              const std::vector<std::string>& cameras) {
  if (!given.source) {
    // Saved because each case below replaces the whole source, and with it the rate from the base
    // options.
    const FrameRate rate = base.source.rate;
    switch (choices.source) {
      case SessionChoices::Source::Camera:
        base.source = CaptureSource{};
        // A negative result from ChosenCamera falls back to device 0.
        base.source.deviceIndex = std::max(0, ChosenCamera(choices, cameras));
        base.sourceArgument.clear();
        break;
      case SessionChoices::Source::TestScene:
        base.sourceArgument = "test";
        base.source = ParseSourceArgument(base.sourceArgument);
        break;
      case SessionChoices::Source::File:
        base.sourceArgument = choices.filePath;
        base.source = ParseSourceArgument(base.sourceArgument);
        break;
    }
    base.source.rate = rate;
    base.source.live = true;
  }
  if (!given.track) base.outputPath = UnusedPath(choices.trackPath, {".json"});
  if (!given.record)
    base.recordPath = choices.record ? UnusedPath(choices.recordPath, {".events"}) : std::string();
  // Needs no check of what was given: WithCommandLine has already put a given threshold into the
  // choices.
  base.lossThreshold = choices.lossThreshold;
  return base;
}

}  // namespace vantrel
