#pragma once
// The one exit trigger of both start-up programs: the first paint of a top-level window has run
// and the event loop has come back to idle.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace zorven::bench {

class FirstPaintQuit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            // Runs after this paint and everything already queued.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool armed_ = false;
};

inline void quit_after_first_paint(QWidget* window) {
    window->installEventFilter(new FirstPaintQuit(window));
}

}  // namespace zorven::bench
