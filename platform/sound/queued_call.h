// SPDX-License-Identifier: MIT
#pragma once
// A call queued to another thread's event loop, as QMetaObject::invokeMethod takes it. Qt's event
// queue orders everything the posting thread did before the call (the call's own captures
// included) before the call runs, and the call before its deletion by whichever thread drops
// the last reference; but ThreadSanitizer cannot see that order: Debian's Qt is not built with
// it, and its locks and reference counts are futexes and atomics the sanitizer does not know.
// Built with ThreadSanitizer, the wrapper tells it of the order (a release once the call is
// stored in Qt's event and when it has run, an acquire as it runs and as it is deleted);
// otherwise it only forwards the call.

#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zorven::qt {

template <class F>
class QueuedCall {
public:
    explicit QueuedCall(F f) : f_(std::move(f)) {}
    // Qt moves the call into its event last of all it stores there.
    QueuedCall(QueuedCall&& other) : f_(std::move(other.f_)) { released(); }
    QueuedCall(const QueuedCall& other) : f_(other.f_) { released(); }
    QueuedCall& operator=(const QueuedCall&) = delete;
    ~QueuedCall() { acquired(); }
    void operator()() {
        acquired();
        f_();
        released();
    }

private:
    void released() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void acquired() {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }
    F f_;
};

template <class F>
QueuedCall<F> queued_call(F f) {
    return QueuedCall<F>(std::move(f));
}

}  // namespace zorven::qt
