// The Vantrel program: the two windows over a camera, or the headless replay.
// The windows are a program of their own beside this one, which takes this process's place.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/common/program_start.h"
#include "app/common/stderr_line.h"
#include "app/replay/headless_replay.h"
#include "app/replay/windows_launch.h"
#include "core/frame_geometry.h"
#include "platform/camera_list.h"

int main(int argc, char** argv) {
  const std::string program = vantrel::ProgramName();
  const auto options = vantrel::StartProgram(argc, argv, vantrel::ProgramName(), std::cerr);
  if (!options) return 2;
  if (options->help) {
    std::cout << vantrel::UsageText(program, vantrel::BuildGeometry);
    return 0;
  }
  if (options->version) {
    std::cout << program << " " << VANTREL_VERSION << '\n';
    return 0;
  }
  if (options->listDevices) {
    std::string error;
    std::vector<vantrel::CameraDescription> cameras;
    if (!vantrel::DescribeCameras(vantrel::BuildGeometry, cameras, error)) {
      std::cerr << vantrel::ProgramLine(error);
      return 2;
    }
    std::cout << vantrel::CameraListText(vantrel::BuildGeometry, cameras);
    return 0;
  }
  if (options->headless) return vantrel::RunHeadlessReplay(*options, std::cerr);
  // A termination signal while the windows' program loads (Qt takes a while) stays pending
  // across exec, until that program can end in order; a blocked signal is kept, a handler
  // would not be.
  sigset_t termination;
  sigemptyset(&termination);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&termination, signalNumber);
  sigprocmask(SIG_BLOCK, &termination, nullptr);
  const int status = vantrel::ReplaceWithSiblingProgram(program + "-windows", argv, std::cerr);
  sigprocmask(SIG_UNBLOCK, &termination, nullptr);
  return status;
}
