#pragma once

// What the files galleries share: their four looks, letting the pages stand
// on the fake clock, a shot at 2x, and a picture file made on the spot.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/tests/files/files_rig.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::files_gallery {

struct FilesLook {
    const char *name;
    const char *theme;
    int text;
    bool rtl;
};

inline const FilesLook kFilesLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

inline void settle(stelvane::FakeClock &clock, int frames) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The window at 2x, saved as <prefix><name>.png in the shots folder. The
// first picture of a test taken light at 100 % goes on to turn the open
// window's look and text size through the client's state.
inline void shoot(client_gallery::ClientShot &client, QWidget *window, QSize size, const QString &prefix, const QString &name) {
    QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::transparent);
    window->render(&shot);
    stelvane::testing::saveShot(shot, prefix + name, window);
    client_gallery::turnAfterShot(client.state, prefix + name, window,
                                  client.liveLook(window, [&client] { settle(client.clock, 24); }).grab);
}

// A picture of two colours in the relay's local folder.
inline QString pictureFile(quorvel::files_screens_testing::FilesRelay &relay, const QString &name, QColor a, QColor b) {
    QImage img(640, 420, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), a);
    p.setBrush(b);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(420, 200), 170, 170);
    p.end();
    const QString path = relay.dir.filePath(QStringLiteral("local/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    img.save(path);
    return path;
}

} // namespace stelvane::admin::files_gallery
