#include "ui/qt/display_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/qt_mouse_input.h"

namespace vantrel {

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent), surface_([this] { RequestRepaint(); }), poster_(this) {
  setObjectName("DXDraw");
  // Every pixel is painted each time: no background to clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);  // moves without a button held reach the handler too
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

DisplayWidget::~DisplayWidget() { poster_.Close(); }

void DisplayWidget::RequestRepaint() {
  if (repaintQueued_.exchange(true)) return;
  poster_.Post([this] {
    repaintQueued_.store(false);
    update();
  });
}

void DisplayWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  surface_.Initialize();
}

// A new display size sets the surface up again, as a change of display mode does.
void DisplayWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) surface_.Initialize();
}

void DisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  surface_.Paint(painter, rect());
}

void DisplayWidget::mousePressEvent(QMouseEvent* event) {
  const auto button = MouseButtonOf(event->button());
  if (!button) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  emit MouseDown(*button, ShiftStateOf(event->buttons(), event->modifiers()), at.x(), at.y(),
                 width(), height());
}

void DisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit MouseMove(ShiftStateOf(event->buttons(), event->modifiers()), at.x(), at.y(), width(),
                 height());
}

void DisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = MouseButtonOf(event->button());
  if (!button) return QWidget::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  emit MouseUp(*button, ShiftStateOf(event->buttons(), event->modifiers()), at.x(), at.y(), width(),
               height());
}

}  // namespace vantrel
