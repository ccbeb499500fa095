#include "ui/qt/display_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "ui/qt/qt_mouse_input.h"

namespace vantrel {

DisplayWidget::DisplayWidget(std::int32_t frameWidth, std::int32_t frameHeight, QWidget* parent)
    : QWidget(parent),
      surface_(frameWidth, frameHeight, [this] { RequestRepaint(); }),
      poster_(this) {
  setObjectName("Display");
  // Every pixel is painted each time: no background to clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);  // moves without a button held reach the handler too
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

DisplayWidget::~DisplayWidget() { poster_.Close(); }

void DisplayWidget::RequestRepaint() {
  if (repaintQueued_.exchange(true)) return;
  poster_.Post([this] { ScheduleRepaint(); });
}

// Pictures are presented at most once per refresh of the screen: a repaint that comes sooner
// waits for the rest of the interval, and the pictures drawn meanwhile replace each other.
void DisplayWidget::ScheduleRepaint() {
  const double rate = screen() != nullptr ? screen()->refreshRate() : 0.0;
  const qint64 interval =
      static_cast<qint64>(std::floor(1000.0 / (rate >= 1.0 ? rate : DefaultRefreshRate)));
  const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : interval;
  const auto repaint = [this] {
    repaintQueued_.store(false);
    update();
  };
  if (since >= interval) {
    repaint();
  } else {
    QTimer::singleShot(static_cast<int>(interval - since), Qt::PreciseTimer, this, repaint);
  }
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
  lastPaint_.start();
  QPainter painter(this);
  surface_.Paint(painter, rect());
}

void DisplayWidget::mousePressEvent(QMouseEvent* event) {
  const auto button = MouseButtonOf(event->button());
  if (!button) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  emit PointerPressed(*button, HeldKeysOf(event->buttons(), event->modifiers()), at.x(), at.y(),
                      width(), height());
}

void DisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit PointerMoved(HeldKeysOf(event->buttons(), event->modifiers()), at.x(), at.y(), width(),
                    height());
}

void DisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = MouseButtonOf(event->button());
  if (!button) return QWidget::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  emit PointerReleased(*button, HeldKeysOf(event->buttons(), event->modifiers()), at.x(), at.y(),
                       width(), height());
}

}  // namespace vantrel
