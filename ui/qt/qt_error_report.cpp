#include "ui/qt/qt_error_report.h"

#include <QApplication>
#include <QMessageBox>

namespace vantrel {

QtErrorReport::QtErrorReport(QWidget* owner) : owner_(owner), poster_(owner) {}

void QtErrorReport::ReportError(const std::string& message) {
  // The owner is the poster's context: while the task can still run, the owner exists.
  poster_.Post([owner = owner_, text = QString::fromStdString(message)] {
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, owner);
    box->setObjectName(BoxObjectName);
    box->setModal(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  });
}

}  // namespace vantrel
