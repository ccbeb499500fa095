// A line of news at the foot of a window, set from any thread: for trouble the user should
// know of but need not answer (the recording falls behind). Unlike a message box it covers
// nothing, takes no focus and lets every mouse event through, so a drag goes on undisturbed.
#pragma once

#include <QLabel>
#include <string>

#include "ports/window_ports.h"
#include "ui/qt/main_thread_poster.h"

namespace vantrel {

class QtNotice final : public ErrorReport {
 public:
  // Main thread. `label` belongs to the window and outlives this object; it is hidden until
  // the first message.
  explicit QtNotice(QLabel* label);

  // Any thread: shows `message` in the label, in place of the one before.
  void ReportError(const std::string& message) override;

  QLabel* Label() const { return label_; }

  static constexpr const char* LabelObjectName = "NoticeLabel";

 private:
  QLabel* label_;
  MainThreadPoster poster_;
};

}  // namespace vantrel
