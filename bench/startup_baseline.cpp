// The baseline of the start-up benchmark: a minimal Qt Widgets program, one label in a window,
// that quits from a zero-timer once the label's window has been painted for the first time.

#include "bench/first_paint.h"

#include <QApplication>
#include <QLabel>

int main(int, char**) {
    int argc = 1;
    char name[] = "startup_baseline";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ZORVEN"));
    label.show();
    zorven::bench::quit_after_first_paint(&label);
    return QApplication::exec();
}
