// The dispatcher's session choices: what the fields show and give, and when Start is refused.
#include "ui/qt/session_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "platform/frame_recorder.h"
#include "tests/support/session_choices_fixture.h"

namespace vantrel::testing {
namespace {

// Drives a SessionPanel from both sides: choices go in through SetChoices, fields are read, edited
// or clicked, and the result comes out through Choices or the StartRequested signal. A refused
// Start is seen as a signal count that stays at 0 together with a visible problem text. The
// fixture's file session serves as the complete starting point, from which single fields are then
// emptied.
TEST(SessionPanelTest, ShowsAndGivesBackEachChoice) {
  SessionPanel panel;
  panel.SetCameras({"Webcam", "Lab camera"});
  // Two cameras and the two entries that are there without any camera make 4. The cameras come
  // first, in the order given, so index 1 is the second camera.
  EXPECT_EQ(panel.SourceBox().count(), 4);
  EXPECT_EQ(panel.SourceBox().itemText(1), "Camera: Lab camera");

  panel.SetChoices(FileSessionWithEveryChoice());
  EXPECT_EQ(panel.SourceBox().currentText(), SessionPanel::FileEntry);
  EXPECT_TRUE(panel.FilePath().isEnabled());
  EXPECT_TRUE(panel.RecordPath().isEnabled());
  EXPECT_EQ(panel.Choices(), FileSessionWithEveryChoice());

  SessionChoices camera;
  // Index and name disagree on purpose: index 0 is "Webcam" in the list set above. The name
  // decides, so the panel picks "Lab camera" and Choices gives back its present index, 1.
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

// The Record box names the encoder that the recording really uses.
TEST(SessionPanelTest, RecordNamesTheEncoderInUse) {
  SessionPanel panel;
  const QString name = FrameRecorder::DefaultEncoderName;
  panel.SetRecordingFormat(name);
  const std::string tip = panel.Record().toolTip().toStdString();
  EXPECT_NE(tip.find("(Matroska, " + name.toStdString() + ")"), std::string::npos) << tip;
  // Ties the two constants together: the encoder description must contain the element whose name
  // is "avenc_" plus the displayed name in lower case.
  const std::string element = "avenc_" + name.toLower().toStdString();
  EXPECT_NE(std::string(FrameRecorder::DefaultEncoder).find(element), std::string::npos)
      << FrameRecorder::DefaultEncoder << " is not " << element;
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
  SessionChoices choices = FileSessionWithEveryChoice();
  // Only the file is missing at first, so the first refusal must be about it. The recording path
  // is emptied after the file has been filled in, which keeps the two refusals apart.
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

  // The recording path is still empty here; it blocks Start only while Record is on.
  panel.Record().click();  // no recording after all
  QTest::mouseClick(&panel.StartButton(), Qt::LeftButton);
  EXPECT_EQ(started.count(), 1);
  EXPECT_TRUE(panel.Problem().isHidden());
  EXPECT_FALSE(panel.Choices().record);
}

// "Browse…" opens a file dialog that leaves the windows running (not modal to the program's
// flow); the file picked there lands in the field beside the button.
TEST(SessionPanelTest, BrowseFillsTheFieldBesideIt) {
  SessionPanel panel;
  panel.SetChoices(FileSessionWithEveryChoice());
  panel.show();
  // More than one button may read "Browse", so the right one is recognised by sharing its parent
  // widget with the track field.
  const QList<QPushButton*> buttons = panel.findChildren<QPushButton*>();
  QPushButton* browseTrack = nullptr;
  for (QPushButton* button : buttons)
    if (button->text().startsWith("Browse") &&
        button->parentWidget() == panel.TrackPath().parentWidget())
      browseTrack = button;
  ASSERT_NE(browseTrack, nullptr);
  QTest::mouseClick(browseTrack, Qt::LeftButton);
  // This is reached only because the click returns while the dialog is open. A dialog run with
  // exec() would hold the test inside mouseClick.
  QFileDialog* dialog = panel.window()->findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  // Emitting the signal replaces the user's pick, so no file of that name has to exist.
  emit dialog->fileSelected("/data/other.csv");
  EXPECT_EQ(panel.TrackPath().text(), "/data/other.csv");
  EXPECT_EQ(panel.FilePath().text(), "/data/clip.mp4") << "the other fields stay";
  dialog->close();
}

}  // namespace
}  // namespace vantrel::testing
