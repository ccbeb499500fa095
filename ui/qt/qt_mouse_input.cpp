/*
 * Turns Qt's held buttons and modifiers into one bit mask, and a single button into the handlers'
 * own value or none.
 */
#include "ui/qt/qt_mouse_input.h"

namespace vantrel {

HeldKeys HeldKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  // Shift with the left button gives ShiftKeyHeld | LeftButtonHeld; other modifiers, such as Ctrl,
  // are ignored.
  HeldKeys shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ShiftKeyHeld;
  if (buttons & Qt::LeftButton) shift |= LeftButtonHeld;
  if (buttons & Qt::RightButton) shift |= RightButtonHeld;
  if (buttons & Qt::MiddleButton) shift |= MiddleButtonHeld;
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
