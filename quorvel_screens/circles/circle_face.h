#pragma once

// A circle's face: its picture, else its icon on its hue; square where the
// look asks for square faces (app-face-shape). A face of a circle whose
// small picture would show larger than its own pixels draws the full-size
// picture once it is on disk (CircleFulls, found in the scope).

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace brisomar {
class Tokens;
}

namespace quorvel {

class Circle;
class FilesStore;

namespace circle_face {
// The circle icons in the picker's order, and their drawn icons.
const std::vector<std::pair<QString, stelvane::icons::LucideIcon>> &circleIcons();
// Draws the icon of a circle's key in a side-long square at the painter's
// origin: the app's mark for "quorvel", else the key's drawn icon.
void paintCircleIcon(QPainter &p, const std::optional<QString> &key, const QColor &color, bool soft, bool pixel,
                     double side);
// The drawn icon of a key: the circle icons, the older keys, then the design
// system's table by name; "users" for anything else.
stelvane::icons::LucideIcon circleIconOf(const std::optional<QString> &key);
bool circleFaceSquare(const brisomar::Tokens &tokens);
// The pixel width in a PNG's or JPEG's header, none when unreadable.
std::optional<int> pictureWidthOf(const QByteArray &bytes);
// The space kinds the new-space flows offer, in order.
std::vector<SpaceKind> spaceKindsOffered();
} // namespace circle_face

// The full-size pictures of circles: fetched over each circle's banner
// channel when a face needs one; changed tells faces to look again.
class CircleFulls : public QObject {
    Q_OBJECT
public:
    explicit CircleFulls(FilesStore *files, QObject *parent = nullptr);
    // The store as it stands at each look: start-up may make it later.
    explicit CircleFulls(std::function<FilesStore *()> files, QObject *parent = nullptr);
    FilesStore *files() const { return _files ? _files() : nullptr; }
    // The local path of the circle's full-size picture, else none (and the
    // fetch starts, once per file).
    std::optional<QString> of(const Circle &circle);
    bool fetching(const QString &fileId) const { return _fetching.contains(fileId); }

Q_SIGNALS:
    void changed();

private:
    std::function<FilesStore *()> _files;
    QSet<QString> _fetching;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
using CircleFullsScope = stelvane::view::Scope<QPointer<CircleFulls>>;

// What a face shows, with or without a circle.
struct CircleFaceLook {
    QString hue = QStringLiteral("indigo");
    std::optional<QString> icon;
    std::optional<QString> picture; // base64 of a JPEG or PNG
    double size = 40;
    bool selected = false;
    bool ringed = true;
    QString label;
};

class CircleFace : public QWidget {
    Q_OBJECT
public:
    CircleFace(const Circle &circle, double size, bool ringed = true, bool selected = false,
               QWidget *parent = nullptr);
    // A preview or picker face, without a circle.
    explicit CircleFace(CircleFaceLook look, QWidget *parent = nullptr);
    ~CircleFace() override;
    static CircleFace *of(const Circle &circle, double size, bool ringed = true, bool selected = false) {
        return new CircleFace(circle, size, ringed, selected);
    }
    bool hasPicture() const;
    // Whether this face draws from the full-size picture once it is there.
    bool wantsFull() const { return _wantsFull; }
    std::optional<QString> fullPath() const { return _fullPath; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Whether a face of this many logical pixels on a screen of this ratio
    // draws the full-size picture (named: the manifest names one for it).
    static bool wantsFullFor(const QString &picture, bool named, double size, double ratio);
    // The width up to which a picture stays sharp (160 when unreadable).
    static int sharpTo(const QString &picture);
    // The decoded bytes of a picture text, cached for the 32 most recent.
    static std::optional<QByteArray> _bytes(const QString &picture);
    static qsizetype _cachedCount();
    static bool _cached(const QString &picture);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void chooseSource();
    QImage pictureFor(double size, double ratio);
    CircleFaceLook _look;
    std::unique_ptr<Circle> _circle;
    bool _wantsFull = false;
    std::optional<QString> _fullPath;
    QImage _image;     // the decoded picture last drawn
    QString _imageFor; // what _image was decoded from
    QMetaObject::Connection _listening;
};

// The face in list rows: a framed retro face under the bevelled chrome.
QWidget *circleRowFace(const Circle &circle, double size);

} // namespace quorvel
