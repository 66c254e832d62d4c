// SPDX-License-Identifier: MIT
#pragma once
// Runs the event loop of the offscreen benchmarks until what a step set off has been handled:
// queued events, repaints, and the windows whose deletion was deferred.

#include <QCoreApplication>
#include <QEvent>

namespace zorven::bench {

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace zorven::bench
