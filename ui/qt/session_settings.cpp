/*
 * Keeps a SessionChoices in QSettings, in a store of its own for each program name. Loading starts
 * from the default choices and lets a stored source, camera index or threshold replace the default
 * only when it is usable; paths, the camera's name and the record flag are taken as they stand.
 * Both functions must spell the keys alike, since a key that differs would silently load as its
 * default.
 */
#include "ui/qt/session_settings.h"

#include <QSettings>

namespace vantrel {

namespace {

// The source is stored as a word, so reordering the enumerators leaves kept settings valid.
// LoadSessionChoices compares with these same words.
QString SourceName(SessionChoices::Source source) {
  switch (source) {
    case SessionChoices::Source::Camera:
      return "camera";
    case SessionChoices::Source::TestScene:
      return "test";
    case SessionChoices::Source::File:
      return "file";
  }
  return "camera";
}

std::string Text(const QSettings& settings, const char* key) {
  return settings.value(key).toString().toStdString();
}

}  // namespace

SessionChoices LoadSessionChoices(const std::string& program) {
  const QSettings settings("vantrel", QString::fromStdString(program));
  SessionChoices choices;
  // Any word but "test" and "file" leaves the source at Camera.
  const QString source = settings.value("source", "camera").toString();
  if (source == "test") choices.source = SessionChoices::Source::TestScene;
  if (source == "file") choices.source = SessionChoices::Source::File;
  bool ok = false;
  const int index = settings.value("cameraIndex", 0).toInt(&ok);
  // A stored "abc" clears `ok` and -1 fails the range check; both keep index 0.
  if (ok && index >= 0) choices.cameraIndex = index;
  choices.cameraName = Text(settings, "cameraName");
  choices.filePath = Text(settings, "file");
  choices.trackPath = Text(settings, "track");
  choices.record = settings.value("record", false).toBool();
  choices.recordPath = Text(settings, "recording");
  const double threshold = settings.value("lossThreshold", DefaultLossThreshold).toDouble(&ok);
  if (ok && threshold > 0.0) choices.lossThreshold = threshold;
  return choices;
}

void SaveSessionChoices(const std::string& program, const SessionChoices& choices) {
  QSettings settings("vantrel", QString::fromStdString(program));
  settings.setValue("source", SourceName(choices.source));
  settings.setValue("cameraIndex", choices.cameraIndex);
  settings.setValue("cameraName", QString::fromStdString(choices.cameraName));
  settings.setValue("file", QString::fromStdString(choices.filePath));
  settings.setValue("track", QString::fromStdString(choices.trackPath));
  settings.setValue("record", choices.record);
  settings.setValue("recording", QString::fromStdString(choices.recordPath));
  settings.setValue("lossThreshold", choices.lossThreshold);
  settings.sync();
}

}  // namespace vantrel
