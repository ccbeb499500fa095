// The program's lines on standard error read "vantrel-320x240: what happened": the one place
// that puts the program's name in front of a line.
#pragma once

#include <string>

#include "core/failure.h"
#include "core/frame_geometry.h"

namespace vantrel {

// "vantrel-320x240": the program of this build.
inline std::string ProgramName() { return std::string("vantrel-") + GeometryName(); }

// `text` as one line of the program's own on standard error, newline included.
inline std::string ProgramLine(const std::string& text) {
  return ProgramName() + ": " + text + '\n';
}

inline std::string ProgramLine(const Failure& failure) {
  return ProgramLine(failure.AfterProgramName());
}

}  // namespace vantrel
