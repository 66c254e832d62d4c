// SPDX-License-Identifier: MIT
// The game's start-up for the start-up benchmark: the same steps as app/main.cpp
// (prepare_program, the application, then start_program), then the program quits from a
// zero-timer once the title window has been painted for the first time, that is once it is
// shown and the event loop is idle. The program itself has no such exit: it reads no settings
// file and no command line but --help and --version, which print and exit before any window
// opens; this separate executable is how the benchmark sees "shown".
// With the argument "shown", it prints how long the title took from its show (the window mapped)
// to painted and idle: the time the window could be seen empty.

#include "bench/first_paint.h"
#include "platform/ui/ui.h"
#include "windows/program.h"
#include "windows/title.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> shown;

// Notes the first Show event of a window (sent by the show that maps it).
class FirstShow final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown) shown = Clock::now();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool report_shown = argc == 2 && std::strcmp(argv[1], "shown") == 0;
    int qt_argc = 1;
    char name[] = "zorven";
    char* qt_argv[] = {name, nullptr};
    zorven::prepare_program();
    QApplication app(qt_argc, qt_argv);
    // Every window shown from here on; the title is the first.
    if (report_shown) app.installEventFilter(new FirstShow(&app));
    zorven::start_program();
    zorven::bench::quit_after_first_paint(zorven::ui::native(zorven::title_window()->form));
    const int rc = QApplication::exec();
    if (report_shown && shown) {
        std::printf("shown_to_painted_ms %.3f\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - *shown).count());
    }
    return rc;
}
