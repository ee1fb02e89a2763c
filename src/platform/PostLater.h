#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

// Completions that must never run inside the call that caused them are queued on the event
// loop of the context object's thread. If the context is destroyed first, the call is dropped.
inline void PostLater(QObject* context, std::function<void()> call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}
