#include "ui/qt/qt_notice.h"

namespace vantrel {

QtNotice::QtNotice(QLabel* label) : label_(label), poster_(label) {
  label_->setObjectName(LabelObjectName);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setWordWrap(true);
  label_->hide();
}

void QtNotice::ReportError(const std::string& message) {
  // The label is the poster's context: while the task can still run, the label exists.
  poster_.Post([label = label_, text = QString::fromStdString(message)] {
    label->setText(text);
    label->show();
  });
}

}  // namespace vantrel
