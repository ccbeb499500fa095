// The dispatcher's session choices: what the fields show and give, and when Start is refused.
#include "ui/qt/session_panel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vantrel::testing {
namespace {

SessionChoices Everything() {
  SessionChoices choices;
  choices.source = SessionChoices::Source::File;
  choices.filePath = "/data/clip.mp4";
  choices.trackPath = "/data/track.csv";
  choices.record = true;
  choices.recordPath = "/data/session.mkv";
  choices.lossThreshold = 0.35;
  return choices;
}

TEST(SessionPanelTest, ShowsAndGivesBackEachChoice) {
  SessionPanel panel;
  panel.SetCameras({"Webcam", "Lab camera"});
  EXPECT_EQ(panel.SourceBox().count(), 4);
  EXPECT_EQ(panel.SourceBox().itemText(1), "Camera: Lab camera");

  panel.SetChoices(Everything());
  EXPECT_EQ(panel.SourceBox().currentText(), SessionPanel::FileEntry);
  EXPECT_TRUE(panel.FilePath().isEnabled());
  EXPECT_TRUE(panel.RecordPath().isEnabled());
  EXPECT_EQ(panel.Choices(), Everything());

  SessionChoices camera;
  camera.cameraIndex = 0;
  camera.cameraName = "Lab camera";
  panel.SetChoices(camera);
  EXPECT_EQ(panel.SourceBox().currentText(), "Camera: Lab camera");
  EXPECT_FALSE(panel.FilePath().isEnabled());
  EXPECT_FALSE(panel.RecordPath().isEnabled());
  const SessionChoices chosen = panel.Choices();
  EXPECT_EQ(chosen.source, SessionChoices::Source::Camera);
  EXPECT_EQ(chosen.cameraIndex, 1);
  EXPECT_EQ(chosen.cameraName, "Lab camera");
}

TEST(SessionPanelTest, WithoutCamerasACameraChoiceShowsTheTestScene) {
  SessionPanel panel;
  panel.SetChoices(SessionChoices{});  // a camera
  EXPECT_EQ(panel.SourceBox().count(), 2);
  EXPECT_EQ(panel.SourceBox().currentText(), SessionPanel::TestSceneEntry);
}

TEST(SessionPanelTest, StartNeedsAFileAndARecordingPathWhenThoseAreChosen) {
  SessionPanel panel;
  QSignalSpy started(&panel, &SessionPanel::StartRequested);
  SessionChoices choices = Everything();
  choices.filePath.clear();
  panel.SetChoices(choices);
  QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
  EXPECT_EQ(started.count(), 0);
  EXPECT_FALSE(panel.Problem().isHidden());
  EXPECT_TRUE(panel.Problem().text().contains("video file"))
      << panel.Problem().text().toStdString();

  panel.FilePath().setText("/data/clip.mp4");
  panel.RecordPath().clear();
  QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
  EXPECT_EQ(started.count(), 0);
  EXPECT_TRUE(panel.Problem().text().contains("record")) << panel.Problem().text().toStdString();

  panel.Record().click();  // no recording after all
  QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
  EXPECT_EQ(started.count(), 1);
  EXPECT_TRUE(panel.Problem().isHidden());
  EXPECT_FALSE(panel.Choices().record);
}

}  // namespace
}  // namespace vantrel::testing
