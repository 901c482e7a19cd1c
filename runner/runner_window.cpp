#include "runner/runner_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWindow>
#include <QtEndian>

namespace runner {

namespace {

// The picture of the icon file (icon 101 of the executable): its first
// entry, a PNG. The file is read by hand, so no image plug-in is needed.
QIcon programIcon() {
    QFile file(QStringLiteral(":/runner/runner.ico"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray ico = file.readAll();
    // A 6-byte header, then 16-byte entries: the picture's size at 8, its offset at 12.
    constexpr qsizetype kEntry = 6;
    if (ico.size() < kEntry + 16 || qFromLittleEndian<quint16>(ico.constData() + 4) < 1)
        return {};
    const quint32 size = qFromLittleEndian<quint32>(ico.constData() + kEntry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(ico.constData() + kEntry + 12);
    if (offset > quint32(ico.size()) || size > quint32(ico.size()) - offset)
        return {};
    const QImage picture = QImage::fromData(ico.mid(offset, size), "PNG");
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

RunnerWindow::RunnerWindow() {
    setWindowTitle(QStringLiteral("Tessaline"));
    setWindowIcon(programIcon());
    setGeometry(clientPlace({}));
    setAttribute(Qt::WA_QuitOnClose, true);
}

QRect clientPlace(const QMargins &frame) {
    const QRect outer(10, 10, 1280, 720);
    return outer - frame;
}

void placeWindow(QWidget *window) {
    const QWindow *native = window->windowHandle();
    window->setGeometry(clientPlace(native ? native->frameMargins() : QMargins()));
}

void RunnerWindow::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    // Other top levels (the client's window) would keep the loop running.
    if (event->isAccepted())
        QCoreApplication::exit(0);
}

#ifndef Q_OS_WIN
void prepareProcess() {}
void finishProcess() {}
void applyThemeMode(QWidget *) {}

bool RunnerWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    return QWidget::nativeEvent(eventType, message, result);
}

QStringList entryArguments(const QStringList &given) {
    QStringList args = given;
    if (!args.isEmpty())
        args.removeFirst(); // the program's own name
    return args;
}
#endif

} // namespace runner
