#pragma once

// What this folder's clients of the sound server share, each used under the
// threaded loop's lock: the lock itself, one context made and connected,
// and waiting for an operation.

#include <pulse/pulseaudio.h>

#include <QString>

namespace stelvane::voice::pulse {

// Holds the loop's lock for one block.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop *loop) : _loop(loop) { pa_threaded_mainloop_lock(_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *_loop;
};

inline QString propOf(const pa_proplist *props, const char *key)
{
    const char *v = props ? pa_proplist_gets(props, key) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

// Disconnects the context and lets it go, if there is one.
inline void dropContext(pa_context *&context)
{
    if (!context)
        return;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

// A new context named `name`, connected to `server` ("" for the user's
// own); false, with none kept, when it cannot be made ready.
inline bool connectContext(pa_threaded_mainloop *loop, pa_context *&context, const QString &server, const char *name)
{
    dropContext(context);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
    if (!context)
        return false;
    pa_context_set_state_callback(
        context, [](pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); },
        loop);
    const QByteArray at = server.toUtf8();
    if (pa_context_connect(context, at.isEmpty() ? nullptr : at.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext(context);
        return false;
    }
    for (;;) {
        const pa_context_state_t s = pa_context_get_state(context);
        if (s == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(s)) {
            dropContext(context);
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
}

// Waits for an operation to finish while the context holds, then lets it go.
inline void finish(pa_threaded_mainloop *loop, pa_context *context, pa_operation *op)
{
    if (!op)
        return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && context &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

} // namespace stelvane::voice::pulse
