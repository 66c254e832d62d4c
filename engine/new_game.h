// SPDX-License-Identifier: MIT
#pragma once
// Starting values of a game: NEWGAME when the title window loads, DEFPLAYERS on its way to the
// settings window. These two are the only places that set them.

namespace zorven {

void NEWGAME();
void DEFPLAYERS();

}  // namespace zorven
