#pragma once
// A call served by the user-interface thread, the way a sent window message is: the
// caller on another thread waits until the call has run.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>

#if defined(__SANITIZE_THREAD__)
#define BRENNICK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRENNICK_TSAN 1
#endif
#endif
#if defined(BRENNICK_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace fw {

// Qt's uninstrumented locks order a queued call for the threads, but ThreadSanitizer
// cannot see them; these tell it the order the call really gives (no-ops otherwise).
inline void HandOver(const void* token) {
#if defined(BRENNICK_TSAN)
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}
inline void TakeOver(const void* token) {
#if defined(BRENNICK_TSAN)
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

// Runs fn on context's thread and returns when it has run. On that thread itself,
// runs it at once.
inline void CallOnUiThread(QObject* context, const std::function<void()>& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    // Qt copies only the pointer: nothing of ours is made on one thread and
    // destroyed on the other.
    const std::function<void()>* call = &fn;
    HandOver(call);
    QMetaObject::invokeMethod(
        context,
        [call]() {
            TakeOver(call);
            (*call)();
            HandOver(call);
        },
        Qt::BlockingQueuedConnection);
    TakeOver(call);
}

}  // namespace fw
