// The windows program as a user drives it from the dispatcher, under Xvfb: started with no
// flags, it takes a video file, a CSV path, a recording and a loss threshold from the
// dispatcher, tracks a selection, and leaves the track, the recording and its events behind;
// started again, the dispatcher shows the same choices and the session runs on them without
// writing over the first session's files; a flag given on the command line wins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/windows/run_windows.h"
#include "core/frame_geometry.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_media.h"
#include "ui/qt/dispatcher_window.h"
#include "ui/qt/display_widget.h"
#include "ui/qt/video_window.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs on the main thread once each QApplication of RunWindows exists: every 50 ms the current
// step, until it says it is done; then the next. A run that takes too long is failed and its
// windows closed, so that a broken build ends.
struct Driver {
  std::vector<std::function<bool()>> steps;
  std::size_t next = 0;
  std::chrono::steady_clock::time_point deadline;
};
Driver* driver = nullptr;

DispatcherWindow* Dispatcher() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<DispatcherWindow*>(widget); window && window->isVisible())
      return window;
  return nullptr;
}

VideoWindow* ShownVideoWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<VideoWindow*>(widget); window && window->isVisible())
      return window;
  return nullptr;
}

void CloseEverything() {
  if (DispatcherWindow* dispatcher = Dispatcher()) dispatcher->close();
}

void Tick() {
  if (driver == nullptr || driver->next >= driver->steps.size()) return;
  if (std::chrono::steady_clock::now() > driver->deadline) {
    ADD_FAILURE() << "step " << driver->next << " did not complete in time";
    driver->next = driver->steps.size();
    CloseEverything();
    return;
  }
  if (driver->steps[driver->next]()) ++driver->next;
  QTimer::singleShot(50, qApp, Tick);
}

void StartDriving() { QTimer::singleShot(0, qApp, Tick); }

int RunWindowsProgram(std::vector<std::string> arguments,
                      std::vector<std::function<bool()>> steps) {
  Driver run{std::move(steps), 0, std::chrono::steady_clock::now() + std::chrono::seconds(60)};
  driver = &run;
  arguments.insert(arguments.begin(), std::string("vantrel-") + GeometryName());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());
  const auto options =
      ParseProgramOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  EXPECT_TRUE(options) << options.failure();
  const int status = options ? RunWindows(argc, argv.data(), *options) : 2;
  EXPECT_EQ(run.next, run.steps.size()) << "the windows closed before the test was done";
  driver = nullptr;
  return status;
}

// A video of `frames` frames of the build's size at 30 per second: a ball moving over a
// still background.
void MakeClip(const fs::path& path, int frames) {
  std::string error;
  ASSERT_TRUE(MakeTestClip(TestClip(frames, FrameWidth, FrameHeight).Pattern("ball motion=sweep"),
                           "videoconvert ! video/x-raw,format=BGRx ! avenc_ffv1 ! matroskamux",
                           path.string(), error))
      << error;
}

class WindowsChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vantrel-choices-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "config");
    // The remembered choices live here, not in the user's own settings.
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Waits for the session's dispatcher and video window, with the picture connected.
std::function<bool()> SessionConnected(DispatcherWindow** seen, DispatcherWindow* other = nullptr) {
  return [seen, other] {
    DispatcherWindow* dispatcher = Dispatcher();
    VideoWindow* video = ShownVideoWindow();
    if (!dispatcher || dispatcher == other || !video) return false;
    if (video->Title() != "Vantrel [" + std::string(GeometryName()) + "]") return false;
    *seen = dispatcher;
    return true;
  };
}

TEST_F(WindowsChoicesTest, DispatcherChoicesRunTheSessionAndAreRestored) {
  const fs::path clip = folder_ / "clip.mkv";
  MakeClip(clip, 120);
  const fs::path track = folder_ / "track.csv";
  const fs::path recording = folder_ / "session.mkv";

  // First run, no flags: no camera here, so the dispatcher is where the source is chosen.
  DispatcherWindow* first = nullptr;
  DispatcherWindow* second = nullptr;
  const int firstStatus = RunWindowsProgram(
      {},
      {[&] {
         first = Dispatcher();
         if (!first) return false;
         SessionPanel& panel = first->Session();
         panel.SourceBox().setCurrentIndex(panel.SourceBox().findText(SessionPanel::FileEntry));
         QTest::keyClicks(&panel.FilePath(), QString::fromStdString(clip.string()));
         QTest::keyClicks(&panel.TrackPath(), QString::fromStdString(track.string()));
         QTest::mouseClick(&panel.Record(), Qt::LeftButton);
         QTest::keyClicks(&panel.RecordPath(), QString::fromStdString(recording.string()));
         panel.LossThreshold().setValue(0.4);
         QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
         return true;
       },
       SessionConnected(&second, first),
       [&] {
         // A drag over the ball's path, then tracking shows in the status.
         DisplayWidget& display = ShownVideoWindow()->Display();
         const QPoint middle(display.width() / 2, display.height() / 2);
         QTest::mousePress(&display, Qt::LeftButton, {}, middle - QPoint(40, 40));
         QTest::mouseMove(&display, middle);
         QTest::mouseRelease(&display, Qt::LeftButton, {}, middle + QPoint(40, 40));
         return true;
       },
       [&] {
         const QString status = Dispatcher()->Status().text();
         if (!status.contains("tracking: score")) return false;
         EXPECT_TRUE(status.contains(QString::fromStdString("Recording to " + recording.string())))
             << status.toStdString();
         EXPECT_TRUE(status.contains(QString::fromStdString("Track written to " + track.string())))
             << status.toStdString();
         Dispatcher()->close();
         return true;
       }});
  EXPECT_EQ(firstStatus, 0);

  const std::string rows = ReadWholeFile(track);
  EXPECT_EQ(rows.rfind("frame,mode,", 0), 0u) << rows.substr(0, 200);
  EXPECT_NE(rows.find(",manual,"), std::string::npos) << "no tracked row";
  const std::string settings = ReadWholeFile(track.string() + ".json");
  EXPECT_NE(settings.find("\"source\": \"" + clip.string() + "\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("0.4"), std::string::npos) << settings;
  ASSERT_TRUE(fs::exists(recording));
  EXPECT_GT(fs::file_size(recording), 1000u);
  const std::string events = ReadWholeFile(recording.string() + ".events");
  // The drag, as its press and its release.
  EXPECT_NE(events.find(":press:"), std::string::npos) << events;
  EXPECT_NE(events.find(":release:"), std::string::npos) << events;
  const auto firstRows = rows.size();

  // Second run, no flags: the choices are back, and the session runs on them, into new files
  // beside the first session's, until the video ends.
  const int secondStatus = RunWindowsProgram(
      {}, {[&] {
             DispatcherWindow* dispatcher = Dispatcher();
             if (!dispatcher) return false;
             SessionPanel& panel = dispatcher->Session();
             EXPECT_EQ(panel.SourceBox().currentText(), SessionPanel::FileEntry);
             EXPECT_EQ(panel.FilePath().text().toStdString(), clip.string());
             EXPECT_EQ(panel.TrackPath().text().toStdString(), track.string());
             EXPECT_TRUE(panel.Record().isChecked());
             EXPECT_EQ(panel.RecordPath().text().toStdString(), recording.string());
             EXPECT_DOUBLE_EQ(panel.LossThreshold().value(), 0.4);
             return true;
           },
           [&] {
             const QString status = Dispatcher()->Status().text();
             if (!status.startsWith("The video ended after ")) return false;
             EXPECT_TRUE(status.contains(
                 QString::fromStdString("Track written to " + (folder_ / "track-2.csv").string())))
                 << status.toStdString();
             Dispatcher()->close();
             return true;
           }});
  EXPECT_EQ(secondStatus, 0);
  EXPECT_EQ(ReadWholeFile(track).size(), firstRows) << "the first track was written over";
  EXPECT_TRUE(fs::exists(folder_ / "track-2.csv"));
  EXPECT_TRUE(fs::exists(folder_ / "session-2.mkv"));
  EXPECT_TRUE(fs::exists(folder_ / "session-2.mkv.events"));

  // Third run, with flags: they win over what was remembered, and are not remembered. Then a
  // track that cannot be written: the session runs without it and the dispatcher says why.
  const fs::path settingsFile = folder_ / "config" / "vantrel" / "vantrel-320x240.conf";
  DispatcherWindow* third = nullptr;
  const int thirdStatus = RunWindowsProgram(
      {"--source", "test", "--loss-threshold", "0.25"},
      {[&] {
         third = Dispatcher();
         if (!third) return false;
         SessionPanel& panel = third->Session();
         EXPECT_EQ(panel.SourceBox().currentText(), SessionPanel::TestSceneEntry);
         EXPECT_EQ(panel.TrackPath().text().toStdString(), track.string());
         EXPECT_DOUBLE_EQ(panel.LossThreshold().value(), 0.25);
         EXPECT_NE(ReadWholeFile(settingsFile).find("source=file"), std::string::npos)
             << ReadWholeFile(settingsFile);
         panel.TrackPath().setText(QString::fromStdString((folder_ / "no" / "t.csv").string()));
         QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
         return true;
       },
       [&] {
         DispatcherWindow* dispatcher = Dispatcher();
         if (!dispatcher || dispatcher == third) return false;
         const QLabel& problem = dispatcher->Session().Problem();
         EXPECT_FALSE(problem.isHidden());
         EXPECT_TRUE(problem.text().startsWith("The track is not written: "))
             << problem.text().toStdString();
         EXPECT_TRUE(dispatcher->Status().text().contains("Track not written"))
             << dispatcher->Status().text().toStdString();
         dispatcher->close();
         return true;
       }});
  EXPECT_EQ(thirdStatus, 0);
}

}  // namespace
}  // namespace vantrel::testing

// The driver starts with every QApplication that RunWindows makes.
static void StartDriverWithTheApplication() { vantrel::testing::StartDriving(); }
Q_COREAPP_STARTUP_FUNCTION(StartDriverWithTheApplication)
