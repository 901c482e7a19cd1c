#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace stelvane::voice {

// A whole screen or a window that can be shared.
struct ScreenSource {
    QString id;
    QString name;
    bool window = false;
    std::optional<QByteArray> thumbnail; // encoded picture (PNG); may be empty
    bool operator==(const ScreenSource &) const = default;
};
using ScreenSources = std::vector<ScreenSource>;

// The machine's capture layer: what can be shared, with small pictures of
// each. After list(), update() looks again and tells what came, went and
// changed its picture.
class ScreenCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<ScreenSources> list(QSize thumbnail) = 0;
    virtual void update() = 0;

Q_SIGNALS:
    void sourceAdded(const stelvane::voice::ScreenSource &source);
    void sourceRemoved(const QString &id);
    void thumbnailChanged(const stelvane::voice::ScreenSource &source);
};

// The X11 capture layer: the screen as "screen:<n>", windows by their id
// (decimal, as ximagesrc's xid takes it), pictures from ximagesrc. The
// window manager's client list where there is one, else the mapped windows
// below the root that carry a name.
class X11ScreenCapture : public ScreenCapture {
    Q_OBJECT
public:
    // display: an X display name; empty for $DISPLAY.
    explicit X11ScreenCapture(QString display = {}, QObject *parent = nullptr);

    QCoro::Task<ScreenSources> list(QSize thumbnail) override;
    void update() override;

    // The sources without pictures; blocks on the X server (a worker's job).
    static ScreenSources windowsOf(const QString &display);
    // One picture of the source, fitted into size and encoded as PNG; empty
    // when it cannot be taken within 3 s. Blocks.
    static QByteArray thumbnailOf(const QString &display, const ScreenSource &source, QSize size);

private:
    QCoro::Task<void> look();

    QString _display;
    QSize _thumbnail{320, 200};
    ScreenSources _known;
    bool _looking = false;
};

// A counter raised by one whenever the held capture sources change.
class ScreenList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int changed() const { return _changed; }
    void bump()
    {
        ++_changed;
        Q_EMIT changedNow(_changed);
    }

Q_SIGNALS:
    void changedNow(int changed);

private:
    int _changed = 0;
};

} // namespace stelvane::voice
