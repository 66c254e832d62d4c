// SPDX-License-Identifier: MIT
// The baseline of the start-up benchmark: a minimal Qt Widgets program, one label in a window,
// that quits from a zero-timer once the label's window has been painted for the first time. Built
// twice: with a Latin label, and with a Japanese one, which also pays for finding and loading a
// Japanese font as every window of the game does.

#include "bench/first_paint.h"

#include <QApplication>
#include <QLabel>

#ifndef ZORVEN_BASELINE_TEXT
#define ZORVEN_BASELINE_TEXT "ZORVEN"
#endif

int main(int, char**) {
    int argc = 1;
    char name[] = "startup_baseline";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QLabel label(QString::fromUtf8(ZORVEN_BASELINE_TEXT));
    label.show();
    zorven::bench::quit_after_first_paint(&label);
    return QApplication::exec();
}
