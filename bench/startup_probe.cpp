// The game's start-up for the start-up benchmark: the same steps as app/main.cpp (the
// application, then start_program), then the program quits from a zero-timer once the title
// window has been painted for the first time, that is once it is shown and the event loop is
// idle. The program itself has no such exit, since it reads no command line, environment or
// settings file; this separate executable is how the benchmark sees "shown".

#include "bench/first_paint.h"
#include "platform/qt/ui.h"
#include "windows/program.h"
#include "windows/title.h"

#include <QApplication>

int main(int, char**) {
    int argc = 1;
    char name[] = "zorven";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    zorven::start_program();
    zorven::bench::quit_after_first_paint(zorven::ui::native(zorven::title_window()->form));
    return QApplication::exec();
}
