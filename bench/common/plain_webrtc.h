#pragma once
// A plain webrtcbin's descriptions made and set by waiting on its promises,
// for the benches that hold a call up against a mesh of bare webrtcbins.

#include <gst/gst.h>
#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's API as the voice library takes it
#endif
#include <gst/webrtc/webrtc.h>

namespace bench_common {

// The pipeline's webrtcbin "w", its candidates gathered on loopback too.
inline GstElement *plainLoopbackWebrtc(GstElement *pipeline)
{
    GstElement *webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "w");
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    g_object_unref(ice);
    return webrtc;
}

// what: "create-offer" or "create-answer"; the caller owns the description.
inline GstWebRTCSessionDescription *plainDescribe(GstElement *webrtc, const char *what)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription *desc = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), what[7] == 'o' ? "offer" : "answer",
                      GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    gst_promise_unref(promise);
    return desc;
}

// which: "set-local-description" or "set-remote-description".
inline void plainSet(GstElement *webrtc, const char *which, GstWebRTCSessionDescription *desc)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, which, desc, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
}

} // namespace bench_common
