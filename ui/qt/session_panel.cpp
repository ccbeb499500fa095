/*
 * Builds the form in which the user chooses the source, the files and the loss threshold of a
 * session, and translates between its widgets and a SessionChoices. SetChoices() writes the
 * widgets and Choices() reads them back; both rely on the source list's order: the cameras, then
 * the test scene, then the file. Start() checks the choices and emits StartRequested, which
 * carries none of them itself; Choices() supplies them.
 */
#include "ui/qt/session_panel.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>

namespace vantrel {

namespace {

// A path field with its "Browse…" button in one row.
QWidget* PathRow(QLineEdit* field, QPushButton* browse) {
  // Has no parent yet; the form takes the row over in addRow, and the row's layout makes it the
  // parent of the field and button.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field, 1);
  layout->addWidget(browse);
  return row;
}

}  // namespace

SessionPanel::SessionPanel(QWidget* parent)
    : QWidget(parent),
      source_(new QComboBox),
      filePath_(new QLineEdit),
      browseFile_(new QPushButton("Browse…")),
      trackPath_(new QLineEdit),
      browseTrack_(new QPushButton("Browse…")),
      record_(new QCheckBox("Record")),
      recordPath_(new QLineEdit),
      browseRecord_(new QPushButton("Browse…")),
      lossThreshold_(new QDoubleSpinBox),
      start_(new QPushButton("Start")),
      problem_(new QLabel) {
  setObjectName("SessionPanel");
  source_->setObjectName("SourceBox");
  filePath_->setObjectName("FilePath");
  trackPath_->setObjectName("TrackPath");
  record_->setObjectName("Record");
  recordPath_->setObjectName("RecordPath");
  lossThreshold_->setObjectName("LossThreshold");
  start_->setObjectName("StartButton");
  problem_->setObjectName("Problem");

  filePath_->setPlaceholderText("clip.mp4 or frames/frame%05d.png");
  filePath_->setToolTip(
      "A video file, or an image sequence: a path with a number pattern such as "
      "frame%05d.png, numbered from 0 (played at the command line's --fps, 30 frames per "
      "second by default)");
  trackPath_->setPlaceholderText("not written");
  trackPath_->setToolTip(
      "The CSV with one row per frame that reaches the video window, and its settings in "
      "FILE.json; empty: not written. An existing file is kept: the new one gets a number.");
  // No encoder is named yet, so the tooltip says just "Matroska".
  SetRecordingFormat({});
  recordPath_->setPlaceholderText("session.mkv");
  // The range and decimals come before the value, since the box fits a value to those in force
  // when it is set.
  lossThreshold_->setRange(0.01, 10.0);
  lossThreshold_->setDecimals(3);
  lossThreshold_->setSingleStep(0.05);
  lossThreshold_->setValue(DefaultLossThreshold);
  lossThreshold_->setToolTip(
      "A track is lost when at least this share of the first template (the selection) is "
      "missing from the rectangle: hidden, gone from the picture, or outside the rectangle. "
      "0.5: once half of it is gone");
  start_->setToolTip("End the current session and start one with these choices");
  problem_->setStyleSheet("color: #b00000");
  problem_->hide();

  auto* form = new QFormLayout(this);
  form->setContentsMargins(6, 4, 6, 4);
  form->addRow("Source", source_);
  form->addRow("File", PathRow(filePath_, browseFile_));
  form->addRow("Track CSV", PathRow(trackPath_, browseTrack_));
  // The check box stands in the label column, so it needs no caption of its own.
  form->addRow(record_, PathRow(recordPath_, browseRecord_));
  auto* last = new QWidget;
  auto* lastRow = new QHBoxLayout(last);
  lastRow->setContentsMargins(0, 0, 0, 0);
  lastRow->addWidget(lossThreshold_);
  lastRow->addStretch();
  lastRow->addWidget(start_);
  form->addRow("Loss threshold", last);
  form->addRow(problem_);

  // Fills the list with its two fixed entries. The list is still empty here, so Choices() reads
  // index -1 as the test scene, which becomes the first choice.
  SetCameras({});
  connect(source_, &QComboBox::currentIndexChanged, this, &SessionPanel::UpdateEnabled);
  connect(record_, &QCheckBox::toggled, this, &SessionPanel::UpdateEnabled);
  connect(browseFile_, &QPushButton::clicked, this, [this] {
    Browse(*filePath_, false, "Videos (*.mkv *.mp4 *.webm *.avi);;All files (*)");
  });
  connect(browseTrack_, &QPushButton::clicked, this,
          [this] { Browse(*trackPath_, true, "CSV (*.csv);;All files (*)"); });
  connect(browseRecord_, &QPushButton::clicked, this,
          [this] { Browse(*recordPath_, true, "Matroska (*.mkv)"); });
  connect(start_, &QPushButton::clicked, this, &SessionPanel::Start);
  UpdateEnabled();
}

void SessionPanel::SetRecordingFormat(const QString& encoderName) {
  const QString format = encoderName.isEmpty() ? "Matroska" : "Matroska, " + encoderName;
  record_->setToolTip(
      QString("Record the frames losslessly (%1) and the actions in FILE.events, for a replay "
              "with --headless. An existing recording is kept: the new one gets a number.")
          .arg(format));
}

void SessionPanel::SetCameras(const std::vector<std::string>& names) {
  // Read before cameras_ changes, because the index is decoded with the number of cameras. With
  // two cameras index 2 is the test scene; if the list were already cut to one camera, it would be
  // read as the file.
  const SessionChoices kept = Choices();
  cameras_ = names;
  // Clearing and filling the box changes its current index; without the blocker UpdateEnabled
  // would run on a half-filled list. SetChoices() calls it at the end instead.
  const QSignalBlocker blocker(source_);
  source_->clear();
  for (const std::string& name : names)
    source_->addItem(QString("Camera: %1").arg(QString::fromStdString(name)));
  source_->addItem(TestSceneEntry);
  source_->addItem(FileEntry);
  SetChoices(kept);
}

void SessionPanel::SetChoices(const SessionChoices& choices) {
  const int cameras = static_cast<int>(cameras_.size());
  int entry = cameras;  // the test scene, also for a camera when there is none
  if (choices.source == SessionChoices::Source::File) entry = cameras + 1;
  if (choices.source == SessionChoices::Source::Camera && cameras > 0)
    entry = ChosenCamera(choices, cameras_);
  source_->setCurrentIndex(entry);
  filePath_->setText(QString::fromStdString(choices.filePath));
  trackPath_->setText(QString::fromStdString(choices.trackPath));
  record_->setChecked(choices.record);
  recordPath_->setText(QString::fromStdString(choices.recordPath));
  // The box limits the value to 0.01 to 10 and rounds it to three decimals, so Choices() can
  // return another number than was set: 0 comes back as 0.01.
  lossThreshold_->setValue(choices.lossThreshold);
  UpdateEnabled();
}

SessionChoices SessionPanel::Choices() const {
  SessionChoices choices;
  const int entry = source_->currentIndex();
  const int cameras = static_cast<int>(cameras_.size());
  // With two cameras, entries 0 and 1 are cameras, 2 is the test scene and 3 the file. No
  // selection (-1) counts as the test scene.
  if (entry >= 0 && entry < cameras) {
    choices.source = SessionChoices::Source::Camera;
    choices.cameraIndex = entry;
    choices.cameraName = cameras_[static_cast<std::size_t>(entry)];
  } else if (entry == cameras + 1) {
    choices.source = SessionChoices::Source::File;
  } else {
    choices.source = SessionChoices::Source::TestScene;
  }
  // The paths are read whether or not their fields are enabled, so SetCameras() keeps a file path
  // while another source is chosen. A path of spaces alone becomes empty, which Start() then
  // treats as missing.
  choices.filePath = filePath_->text().trimmed().toStdString();
  choices.trackPath = trackPath_->text().trimmed().toStdString();
  choices.record = record_->isChecked();
  choices.recordPath = recordPath_->text().trimmed().toStdString();
  choices.lossThreshold = lossThreshold_->value();
  return choices;
}

void SessionPanel::UpdateEnabled() {
  // The file entry is the last one, right after the test scene. Disabled fields keep their text.
  const bool file = source_->currentIndex() == static_cast<int>(cameras_.size()) + 1;
  filePath_->setEnabled(file);
  browseFile_->setEnabled(file);
  recordPath_->setEnabled(record_->isChecked());
  browseRecord_->setEnabled(record_->isChecked());
}

void SessionPanel::Start() {
  const SessionChoices choices = Choices();
  QString problem;
  // Only paths that the choices need are checked: the file path for a file source, the recording
  // path when recording. An empty track path is allowed and means that no track is written.
  if (choices.source == SessionChoices::Source::File && choices.filePath.empty())
    problem = "Choose a video file or an image sequence.";
  else if (choices.record && choices.recordPath.empty())
    problem = "Choose where to record, or clear \"Record\".";
  // Also clears and hides the message of an earlier attempt once the choices are complete.
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  if (problem.isEmpty()) emit StartRequested();
}

void SessionPanel::Browse(QLineEdit& field, bool forSaving, const QString& filter) {
  // Not modal in the program's flow: the windows keep running while it is open.
  auto* dialog = new QFileDialog(window(), forSaving ? "Save as" : "Open", field.text(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening accepts only a file that exists, so an image sequence's number pattern is typed into
  // the field instead.
  dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Cancelling emits no fileSelected, so the field keeps its text. With the field as receiver, the
  // connection ends if the field is destroyed first.
  connect(dialog, &QFileDialog::fileSelected, &field, &QLineEdit::setText);
  // Returns at once; the chosen path arrives later through the connection above.
  dialog->open();
}

}  // namespace vantrel
