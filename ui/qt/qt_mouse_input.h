// Qt's mouse and keyboard state in the terms of the video window's handlers.
#pragma once

#include <Qt>
#include <optional>

#include "ui/mouse_input.h"

namespace vantrel {

// The buttons and keys held; for a press Qt already counts the pressed button among `buttons`.
HeldKeys HeldKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// None for buttons the handlers do not know (back, forward, ...).
std::optional<MouseButton> MouseButtonOf(Qt::MouseButton button);

}  // namespace vantrel
