// SPDX-License-Identifier: MIT
#pragma once
// The characters' lines: the built-in defaults and the choice of line and sound for a move.

#include <string>

namespace zorven {

void DEFMES();
// kind "V": the speed change of the move NOWPL has just made in NOWTURN.
void GETPLMES(const std::string& kind, std::string& line, std::string& wave);

}  // namespace zorven
