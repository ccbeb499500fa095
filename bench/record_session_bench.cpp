// The windows on the built-in test scene for a while, tracking a selection made after the
// first second, with or without the session recording: what the recording costs the live
// session (run under Xvfb, or offscreen). Prints the frame rate line of VANTREL_STATS, the
// process's CPU seconds, and the recording's frames, frames left out and size.
//
//   vantrel_record_session_bench_WxH SECONDS [FILE.mkv ['ENCODER DESCRIPTION']]
//
// The encoder is a gst-launch chain as vantrel_record_bench takes it (the program's own choice
// when omitted).
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "cpu_seconds.h"
#include "platform/gst_video_capture.h"
#include "ui/qt/frame_rate_counter.h"
#include "ui/qt/program_windows.h"
#include "ui/video_mode.h"

int main(int argc, char** argv) {
  using namespace vantrel;
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SECONDS [FILE.mkv ['ENCODER']]\n", argv[0]);
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  const std::string path = argc > 2 ? argv[2] : "";

  CaptureSource source = ParseSourceArgument("test");
  source.live = true;
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(source, BuildGeometry);
  std::unique_ptr<SessionRecording> recording;
  if (!path.empty()) {
    recording = std::make_unique<SessionRecording>(BuildGeometry);
    recording->SetNominalRate(source.rate);
    if (argc > 3) recording->SetEncoder(argv[3]);
    if (const MaybeFailure failure = recording->Start(path, false)) {
      std::fprintf(stderr, "%s\n", failure->Text().c_str());
      return 1;
    }
  }
  FrameRateCounter frameRate;
  std::string statistics;
  bool tracked = true;
  std::vector<std::size_t> waitingEachSecond;
  const double cpuBefore = CpuSeconds();
  {
    ProgramWindows windows(*capture, &frameRate, recording.get());
    windows.Show();
    // A selection in the middle after a second: tracked until the end.
    QTimer::singleShot(1000, [&] {
      DisplayWidget& display = windows.Video().Display();
      const QPoint centre(display.width() / 2, display.height() / 2);
      QTest::mousePress(&display, Qt::LeftButton, {}, centre - QPoint(40, 30));
      QTest::mouseMove(&display, centre + QPoint(40, 30));
      QTest::mouseRelease(&display, Qt::LeftButton, {}, centre + QPoint(40, 30));
    });
    QTimer::singleShot(seconds * 1000, [&] {
      tracked = windows.Video().Controller().Mode() == VideoMode::ManualTrack;
      windows.Close();
    });
    // The frames waiting for the encoder or the disk, the most in each second: how long the
    // recording falls behind when the machine is busy.
    QTimer sampler;
    QElapsedTimer clock;
    clock.start();
    if (recording) {
      QObject::connect(&sampler, &QTimer::timeout, [&] {
        const auto second = static_cast<std::size_t>(clock.elapsed() / 1000);
        if (waitingEachSecond.size() <= second) waitingEachSecond.resize(second + 1, 0);
        waitingEachSecond[second] = std::max(waitingEachSecond[second], recording->Waiting());
      });
      sampler.start(50);
    }
    QObject::connect(&windows, &ProgramWindows::Finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    QApplication::exec();
    windows.Close();
    statistics = frameRate.Summary(windows.Video().Display().Surface().Counts());
  }
  std::string line = statistics;
  if (recording) {
    if (const MaybeFailure failure = recording->Finish())
      std::fprintf(stderr, "%s\n", failure->Text().c_str());
    line += "; " + recording->Summary() + ", " +
            std::to_string(std::filesystem::file_size(path) / 1000000) + " MB, at most " +
            std::to_string(recording->MostWaiting()) + " frames waiting (room for " +
            std::to_string(recording->Capacity()) + ")";
  }
  if (!waitingEachSecond.empty()) {
    std::string series;
    for (const std::size_t waiting : waitingEachSecond) series += " " + std::to_string(waiting);
    std::printf("frames waiting, the most in each second:%s\n", series.c_str());
  }
  std::printf("%s; CPU %.1f s in %d s%s\n", line.c_str(), CpuSeconds() - cpuBefore, seconds,
              tracked ? ", tracking to the end" : ", NOT tracking at the end");
  return 0;
}
