#pragma once
// A call served by the user-interface thread, the way a sent window message is: the
// caller on another thread waits until the call has run.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>

namespace fw {

// Runs fn on context's thread and returns when it has run. On that thread itself,
// runs it at once.
inline void CallOnUiThread(QObject* context, const std::function<void()>& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

}  // namespace fw
