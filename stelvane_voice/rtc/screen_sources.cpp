/*
 * Lists the default X screen and the windows on it over XCB, and takes a PNG picture of each
 * through a one-frame GStreamer pipeline. Both list() and look() hand this slow work to runAside
 * with copies of the display name and picture size, so it touches no member of the capture object.
 * Back in the coroutine, list() stores the result in _known without signalling, while look(),
 * started by update(), compares its result with _known and emits the differences.
 */
#include "stelvane_voice/rtc/screen_sources.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QImage>
#include <QPointer>

#include <memory>

namespace stelvane::voice {

namespace {

// XCB replies are malloc memory that the caller must release with free(), so the default deleter
// would not do.
struct XcbFree {
    void operator()(void *p) const { free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

xcb_atom_t atomOf(xcb_connection_t *c, const char *name)
{
    // The 1 asks for existing atoms only: a name no client has interned comes back as
    // XCB_ATOM_NONE instead of being created.
    XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString windowName(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8)
{
    // The UTF-8 title goes first because WM_NAME below is Latin-1. The length 1024 counts
    // four-byte units, so at most 4096 bytes are read.
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
        XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, netName, utf8, 0, 1024), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
    }
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (r && xcb_get_property_value_length(r.get()) > 0)
        return QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
    return {};
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    // A window that vanished since it was listed gives no reply and counts as not viewable.
    // Input-only windows have no pixels to share.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

// The newest BGRx picture of a one-frame pipeline, or a null image.
QImage grabOne(const QString &description)
{
    QString why;
    GstElement *pipeline = gst::parsePipeline(description, why);
    if (!pipeline)
        return {};
    QImage out;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    if (sink && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        // Waits at most three seconds, so a source that delivers no frame ends as a null image.
        // Sources are grabbed one after another, so these waits add up.
        if (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND)) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // This QImage only wraps the mapped buffer; copy() must run before the unmap
                // below, or the picture would point at released memory.
                out = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                             QImage::Format_RGB32)
                          .copy();
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    // An element must be back in the NULL state before its last reference goes. The sink has a
    // reference of its own from gst_bin_get_by_name.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (sink)
        gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
}

} // namespace

X11ScreenCapture::X11ScreenCapture(QString display, QObject *parent) : ScreenCapture(parent), _display(std::move(display)) {}

ScreenSources X11ScreenCapture::windowsOf(const QString &display)
{
    int preferred = 0;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &preferred);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        throw gst::MediaError(QStringLiteral("The X display could not be reached."));
    }
    ScreenSources out;
    const xcb_atom_t clients = atomOf(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netName = atomOf(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomOf(c, "UTF8_STRING");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    const int screens = it.rem;
    std::vector<xcb_window_t> roots;
    // With two screens and preferred 1, the one entry has id "screen:1" and title "Screen 2"; a
    // lone screen gets an empty title.
    for (int n = 0; it.rem; ++n, xcb_screen_next(&it)) {
        roots.push_back(it.data->root);
        // ximagesrc takes the display's default screen; the others are not offered.
        if (n == preferred)
            out.push_back({QStringLiteral("screen:%1").arg(n), screens > 1 ? QStringLiteral("Screen %1").arg(n + 1) : QString(), false, {}});
    }
    if (preferred < int(roots.size())) {
        const xcb_window_t root = roots[size_t(preferred)];
        std::vector<xcb_window_t> windows;
        bool managed = false;
        if (clients != XCB_ATOM_NONE) {
            XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr));
            // A client list that is present but empty still counts as managed, so the walk over
            // the root's children below is then skipped.
            if (r && r->type == XCB_ATOM_WINDOW) {
                managed = true;
                const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
                // The value length is in bytes: 12 bytes hold three window ids of four bytes each.
                windows.assign(ids, ids + xcb_get_property_value_length(r.get()) / int(sizeof(xcb_window_t)));
            }
        }
        if (!managed) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
            if (tree) {
                const xcb_window_t *kids = xcb_query_tree_children(tree.get());
                windows.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
            }
        }
        for (xcb_window_t w : windows) {
            if (!viewable(c, w))
                continue;
            const QString title = windowName(c, w, netName, utf8);
            // Without a window manager, nameless windows are the desktop's own parts.
            if (!managed && title.isEmpty())
                continue;
            // The id is the window's XID in decimal, which thumbnailOf parses back for ximagesrc.
            out.push_back({QString::number(w), title, true, {}});
        }
    }
    xcb_disconnect(c);
    return out;
}

QByteArray X11ScreenCapture::thumbnailOf(const QString &display, const ScreenSource &source, QSize size)
{
    gst::ensureGst();
    QString description = QStringLiteral("ximagesrc use-damage=false num-buffers=1");
    if (!display.isEmpty())
        description += QStringLiteral(" display-name=\"%1\"").arg(display);
    // Without an xid, ximagesrc captures the root window, which is the whole screen.
    if (source.window) {
        bool number = false;
        const qulonglong xid = source.id.toULongLong(&number);
        if (!number)
            return {};
        description += QStringLiteral(" xid=%1").arg(xid);
    }
    description += QStringLiteral(" ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false");
    const QImage frame = grabOne(description);
    if (frame.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture fits inside size with its proportions kept: 1920 × 1080 into 320 × 200 gives 320
    // × 180. Smaller windows are enlarged.
    frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return png;
}

QCoro::Task<ScreenSources> X11ScreenCapture::list(QSize thumbnail)
{
    // Kept so that later looks take pictures of the same size, since update() passes none.
    _thumbnail = thumbnail;
    QPointer<X11ScreenCapture> self(this);
    auto listing = runAside([display = _display, thumbnail] {
        ScreenSources sources = windowsOf(display);
        for (ScreenSource &s : sources)
            s.thumbnail = thumbnailOf(display, s, thumbnail);
        return sources;
    });
    // A MediaError from windowsOf passes on to the caller here and leaves _known as it was.
    ScreenSources sources = co_await std::move(listing);
    if (self)
        self->_known = sources;
    co_return sources;
}

void X11ScreenCapture::update()
{
    // QCoro tasks start at once and run on after their Task object is dropped, so update() returns
    // without waiting for the result.
    auto t = look();
    Q_UNUSED(t);
}

QCoro::Task<void> X11ScreenCapture::look()
{
    // One look runs at a time; an update() during it is dropped, not queued.
    if (_looking)
        co_return;
    _looking = true;
    QPointer<X11ScreenCapture> self(this);
    auto listing = runAside([display = _display, thumbnail = _thumbnail] {
        ScreenSources sources = windowsOf(display);
        for (ScreenSource &s : sources)
            s.thumbnail = thumbnailOf(display, s, thumbnail);
        return sources;
    });
    ScreenSources now;
    try {
        now = co_await std::move(listing);
    } catch (const std::exception &e) {
        devLog(u"rtc", QStringLiteral("screens not looked at again: ") + QString::fromUtf8(e.what()));
        // Without this reset every later look would return at the top. _known stays, so the next
        // successful look compares against the last good list.
        if (self)
            self->_looking = false;
        co_return;
    }
    if (!self)
        co_return;
    _looking = false;
    // Swapped after the wait, so a list() that finished meanwhile supplies the baseline, and
    // before the signals, so handlers run with the new state in place.
    const ScreenSources before = std::exchange(_known, now);
    for (const ScreenSource &old : before)
        if (std::none_of(now.begin(), now.end(), [&](const ScreenSource &s) { return s.id == old.id; }))
            Q_EMIT sourceRemoved(old.id);
    // Sources are matched by id. From {A, B} to {B, C}, A is removed, C is added, and B is
    // signalled only if its PNG bytes differ.
    for (const ScreenSource &s : now) {
        auto was = std::find_if(before.begin(), before.end(), [&](const ScreenSource &o) { return o.id == s.id; });
        if (was == before.end())
            Q_EMIT sourceAdded(s);
        else if (was->thumbnail != s.thumbnail)
            Q_EMIT thumbnailChanged(s);
    }
}

} // namespace stelvane::voice
