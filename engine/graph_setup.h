// SPDX-License-Identifier: MIT
#pragma once

namespace zorven {

// The graph window's geometry: plot corners and the window's outer size (500 x 210 pixels).
// Only state; the graph window applies the size when it is created.
void GRAPHSETUP();

}  // namespace zorven
