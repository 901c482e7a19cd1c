#pragma once

// An X display of the test's own under Xvfb, with windows the test opens.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QThread>

#include <cstdlib>

namespace stelvane::voice::testing_display {

// A display of its own for the test, 1280 × 800, with windows the test opens.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        // Xvfb picks a free display itself and tells its number: tests side by
        // side never meet on one display.
        _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!_server.waitForStarted(5000))
            return;
        QByteArray told;
        while (!told.contains('\n') && _server.waitForReadyRead(10000))
            told += _server.readAllStandardOutput();
        bool ok = false;
        const int n = told.trimmed().toInt(&ok);
        if (!ok) {
            _server.kill(), _server.waitForFinished(2000);
            return;
        }
        const QByteArray name = QStringLiteral(":%1").arg(n).toLatin1();
        for (int tries = 0; tries < 100 && !_c; ++tries) {
            xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
            if (!xcb_connection_has_error(c)) {
                _c = c;
                _name = QString::fromLatin1(name);
            } else {
                xcb_disconnect(c);
                if (_server.state() != QProcess::Running)
                    break;
                QThread::msleep(50);
            }
        }
        if (!_c)
            _server.kill(), _server.waitForFinished(2000);
    }
    ~PrivateDisplay()
    {
        if (_c)
            xcb_disconnect(_c);
        _server.terminate();
        if (!_server.waitForFinished(3000))
            _server.kill(), _server.waitForFinished(2000);
    }
    const QString &name() const { return _name; }

    // A mapped top-level window with a title, filled with one colour.
    xcb_window_t open(const QByteArray &title, quint32 colour)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(_c)).data;
        const xcb_window_t w = xcb_generate_id(_c);
        const uint32_t values[] = {colour};
        xcb_create_window(_c, XCB_COPY_FROM_PARENT, w, screen->root, 50, 50, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()), title.constData());
        xcb_map_window(_c, w);
        free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr)); // round trip: mapped
        return w;
    }
    void close(xcb_window_t w)
    {
        xcb_destroy_window(_c, w);
        free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr));
    }

private:
    QProcess _server;
    QString _name;
    xcb_connection_t *_c = nullptr;
};

} // namespace stelvane::voice::testing_display
