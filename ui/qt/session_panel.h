// The dispatcher's choices for a session, as the command line's flags offer them: the source
// (a camera by name, the test scene, a video file or an image sequence), the track's CSV,
// whether and where the session is recorded, and the loss threshold. "Start" asks for a new
// session with them; the current one ends first.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/session_choices.h"

namespace vantrel {

class SessionPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit SessionPanel(QWidget* parent = nullptr);

  // The cameras by name, in --device order; shown before the test scene and the file.
  // The encoder the recordings use, named in the Record choice's tooltip.
  void SetRecordingFormat(const QString& encoderName);
  void SetCameras(const std::vector<std::string>& names);
  void SetChoices(const SessionChoices& choices);
  SessionChoices Choices() const;

  QComboBox& SourceBox() { return *source_; }
  QLineEdit& FilePath() { return *filePath_; }
  QLineEdit& TrackPath() { return *trackPath_; }
  QCheckBox& Record() { return *record_; }
  QLineEdit& RecordPath() { return *recordPath_; }
  QDoubleSpinBox& LossThreshold() { return *lossThreshold_; }
  QPushButton& StartButton() { return *start_; }
  QLabel& Problem() { return *problem_; }

  // The entries of SourceBox() after the cameras.
  static constexpr const char* TestSceneEntry = "Test scene";
  static constexpr const char* FileEntry = "Video file or image sequence";

 signals:
  // "Start" was pressed with usable choices (read them with Choices()).
  void StartRequested();

 private:
  void UpdateEnabled();
  void Start();
  void Browse(QLineEdit& field, bool forSaving, const QString& filter);

  std::vector<std::string> cameras_;
  QComboBox* source_;
  QLineEdit* filePath_;
  QPushButton* browseFile_;
  QLineEdit* trackPath_;
  QPushButton* browseTrack_;
  QCheckBox* record_;
  QLineEdit* recordPath_;
  QPushButton* browseRecord_;
  QDoubleSpinBox* lossThreshold_;
  QPushButton* start_;
  QLabel* problem_;
};

}  // namespace vantrel
