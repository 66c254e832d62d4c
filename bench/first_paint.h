// SPDX-License-Identifier: MIT
#pragma once
// The one exit trigger of both start-up programs: the first paint of a top-level window has run
// and the event loop has come back to idle. When the start-up comparison runs them, that moment
// is also written to the pipe it names in ZORVEN_BENCH_PAINTED_FD, as nanoseconds of the
// monotonic clock, so that it times the start-up to the first painted window and not the
// program's end as well.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace zorven::bench {

class FirstPaintQuit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            // Runs after this paint and everything already queued.
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                report_painted();
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    static void report_painted() {
        const char* fd = std::getenv("ZORVEN_BENCH_PAINTED_FD");
        if (fd == nullptr) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        const std::string line = std::to_string(ns) + "\n";
        if (::write(std::atoi(fd), line.data(), line.size()) < 0) return;  // the run then fails
    }

    bool armed_ = false;
};

inline void quit_after_first_paint(QWidget* window) {
    window->installEventFilter(new FirstPaintQuit(window));
}

}  // namespace zorven::bench
