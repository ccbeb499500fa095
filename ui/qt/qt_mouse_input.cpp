#include "ui/qt/qt_mouse_input.h"

namespace vantrel {

ShiftState ShiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  ShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= HeldShift;
  if (buttons & Qt::LeftButton) shift |= HeldLeft;
  if (buttons & Qt::RightButton) shift |= HeldRight;
  if (buttons & Qt::MiddleButton) shift |= HeldMiddle;
  return shift;
}

std::optional<MouseButton> MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

}  // namespace vantrel
