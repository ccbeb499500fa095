// The dispatcher's choices kept between runs, per program, with QSettings (on Linux in
// $XDG_CONFIG_HOME/vantrel/<program>.conf, ~/.config when it is not set).
#pragma once

#include <string>

#include "ui/session_choices.h"

namespace vantrel {

// The defaults when nothing was kept or what was kept is not usable.
SessionChoices LoadSessionChoices(const std::string& program);
void SaveSessionChoices(const std::string& program, const SessionChoices& choices);

}  // namespace vantrel
