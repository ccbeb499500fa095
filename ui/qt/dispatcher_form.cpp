#include "ui/qt/dispatcher_form.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A blank button of the classic tool bar size, so that it stays easy to hit without a caption.
void SetUpBlankButton(QToolButton& button, const QString& name, const QString& description) {
  button.setObjectName(name);
  button.setCheckable(true);
  button.setToolTip(description);
  button.setAccessibleName(description);
  button.setToolButtonStyle(Qt::ToolButtonIconOnly);
  button.setMinimumSize(23, 22);
}

}  // namespace

TDispatcherForm::TDispatcherForm(VideoController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      toolBar1_(new QToolBar(this)),
      snapShotBackgroundAction_(new QAction(this)),
      toolButton1_(new QToolButton(toolBar1_)),
      toolButton2_(new QToolButton(toolBar1_)) {
  setObjectName("DispatcherForm");
  setWindowTitle("Dispatcher");
  move(InitialLeft, InitialTop);
  resize(InitialWidth, InitialHeight);

  toolBar1_->setObjectName("ToolBar1");
  toolBar1_->setMovable(false);
  toolBar1_->setFloatable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolBar1_);
  layout->addStretch();

  snapShotBackgroundAction_->setObjectName("SnapShotBackgroundAction");
  snapShotBackgroundAction_->setCheckable(true);
  snapShotBackgroundAction_->setToolTip("Snapshot background");
  SetUpBlankButton(*toolButton1_, "ToolButton1", "Snapshot background");
  toolButton1_->setDefaultAction(snapShotBackgroundAction_);
  SetUpBlankButton(*toolButton2_, "ToolButton2", "Watch");
  toolBar1_->addWidget(toolButton1_);
  toolBar1_->addWidget(toolButton2_);
  // The tool bar makes its buttons flat; without a caption a flat button would be invisible.
  toolButton1_->setAutoRaise(false);
  toolButton2_->setAutoRaise(false);

  connect(snapShotBackgroundAction_, &QAction::triggered, this,
          &TDispatcherForm::SnapShotBackgroundActionExecute);
  connect(toolButton2_, &QToolButton::clicked, this, &TDispatcherForm::ToolButton2Click);
}

void TDispatcherForm::SnapShotBackgroundActionExecute(bool checked) {
  controller_.SnapShotBackgroundActionExecute(checked);
}

void TDispatcherForm::ToolButton2Click(bool checked) { controller_.ToolButton2Click(checked); }

void TDispatcherForm::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace vantrel
