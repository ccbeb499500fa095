// The source end of a capture pipeline: a camera, the test scene, an image sequence or a
// video file. Each kind probes its source, offers its formats, and adds the elements that
// turn it into raw video in front of the shared converter.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "core/geometry.h"
#include "platform/capture_source.h"
#include "ports/video_format.h"

namespace vantrel {

class SourceBranch {
 public:
  virtual ~SourceBranch() = default;

  // Finds the source and learns its formats. False with a one-line message for the user.
  virtual bool Open(std::string& error) = 0;

  virtual VideoFormatList Formats() const = 0;

  // Adds the source's elements to `pipeline` and links them, now or once decoded pads
  // appear, to `converter`, which takes raw video of any format. `format` is the chosen
  // entry of Formats().
  virtual bool Attach(GstBin* pipeline, GstElement* converter, const VideoFormat& format,
                      std::string& error) = 0;

  // Called once the pipeline is down: drops what Attach set up.
  virtual void Detach() {}

  // True for a camera, which delivers in real time by itself; other sources are paced by
  // the clock when shown live.
  virtual bool PacesItself() const { return false; }

  // An error raised by an element of the pipeline, worded for the user (e.g. naming the file
  // being decoded).
  virtual std::string DescribeError(const std::string& gstreamerMessage) const = 0;

  // Why the stream ended, when a source ends its stream because it cannot go on (a damaged
  // image in a sequence); empty after a normal end.
  virtual std::string EndOfStreamError() const { return {}; }
};

// `geometry`: the frame size the program handles.
std::unique_ptr<SourceBranch> MakeDeviceBranch(std::int32_t deviceIndex, const Geometry& geometry);
std::unique_ptr<SourceBranch> MakeTestSceneBranch(const Geometry& geometry);
std::unique_ptr<SourceBranch> MakeImageSequenceBranch(const std::string& pattern, FrameRate rate);
std::unique_ptr<SourceBranch> MakeVideoFileBranch(const std::string& path);

}  // namespace vantrel
