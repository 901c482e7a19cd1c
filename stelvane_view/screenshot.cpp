/*
 * Saves a widget's rendering as a PNG, letting frames run first and restoring its hidden state
 * afterwards.
 */
#include "stelvane_view/screenshot.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/frame_scheduler.h"

#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

namespace stelvane::view {

QString saveScreenshot(QWidget *w, const QString &name) {
    QString dir = qEnvironmentVariable("STELVANE_TEST_OUT");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    QString file = name;
    // A slash is replaced too, so "chat/list 1" becomes chat_list_1.png rather than a path into a
    // folder that may not exist.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    const QString path = dir + QLatin1Char('/') + file + QStringLiteral(".png");

    const bool wasShown = w->isVisible();
    if (!wasShown) {
        // Has to be set before show(), or a window would appear on the screen.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
    }
    pumpFrames();
    const bool ok = w->grab().save(path, "PNG");
    if (!wasShown)
        w->hide();
    if (!ok) {
        devLog(u"view", QStringLiteral("could not write the screenshot %1").arg(path));
        return {};
    }
    return path;
}

} // namespace stelvane::view
