// The video window's display: paints the presented picture stretched over the whole widget
// (proportions are not kept) and reports mouse events in its own pixel coordinates together
// with its size, the view the handlers scale from.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>

#include "ui/mouse_input.h"
#include "ui/qt/main_thread_poster.h"
#include "ui/qt/qt_display_surface.h"

namespace vantrel {

class DisplayWidget final : public QWidget {
  Q_OBJECT

 public:
  // Shows pictures of `frameWidth` x `frameHeight` pixels.
  DisplayWidget(std::int32_t frameWidth, std::int32_t frameHeight, QWidget* parent = nullptr);
  ~DisplayWidget() override;

  QtDisplaySurface& Surface() { return surface_; }

 signals:
  void PointerPressed(vantrel::MouseButton button, vantrel::HeldKeys shift, std::int32_t x,
                      std::int32_t y, std::int32_t viewWidth, std::int32_t viewHeight);
  void PointerMoved(vantrel::HeldKeys shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                    std::int32_t viewHeight);
  void PointerReleased(vantrel::MouseButton button, vantrel::HeldKeys shift, std::int32_t x,
                       std::int32_t y, std::int32_t viewWidth, std::int32_t viewHeight);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Any thread, after a Present: one queued repaint at a time is enough.
  void RequestRepaint();
  void ScheduleRepaint();  // main thread

  static constexpr double DefaultRefreshRate = 60.0;  // when the screen does not say

  QtDisplaySurface surface_;
  std::atomic<bool> repaintQueued_{false};
  QElapsedTimer lastPaint_;  // main thread
  MainThreadPoster poster_;  // last: closed first on destruction
};

}  // namespace vantrel
