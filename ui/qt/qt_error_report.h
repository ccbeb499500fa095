// Error messages from any thread, each shown in a message box over the video window that does
// not block anyone: not modal, deleted when closed.
#pragma once

#include <QWidget>
#include <string>

#include "ports/window_ports.h"
#include "ui/qt/main_thread_poster.h"

namespace vantrel {

class QtErrorReport final : public ErrorReport {
 public:
  // Main thread. `owner` carries the boxes and outlives this object.
  explicit QtErrorReport(QWidget* owner);

  void ReportError(const std::string& message) override;

  static constexpr const char* BoxObjectName = "ErrorMessageBox";

 private:
  QWidget* owner_;
  MainThreadPoster poster_;
};

}  // namespace vantrel
