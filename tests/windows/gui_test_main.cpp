// SPDX-License-Identifier: MIT
// The main of the GUI test programs, with a runtime directory of their own.

#include "tests/windows/gui_support.h"

int main(int argc, char** argv) {
    return zorven::testing::run_gui_tests(argc, argv, true);
}
