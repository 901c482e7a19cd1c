#pragma once

#include <QImage>
#include <QPixmap>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "stelvane_view/scope.h"

#include <array>
#include <functional>
#include <optional>

namespace stelvane::view {
class AnimationController;
}
namespace brisomar {
class Tokens;
}

namespace quorvel::kit {

// Who an avatar shows.
struct FacePerson {
    QString address;
    QString name;
    QString photo; // "/path", "friend:<id>", or empty
};

// What a presence dot reads of someone's presence.
struct PresenceShown {
    bool busy = false;
    bool online = false;
    bool away = false;
    QString network;
    bool shown() const { return busy || online || away; }
};

// Someone's presence now, merged from every source that knows it; changes
// fires whenever it may have changed. Live avatars find it in the scope.
class PresenceLookup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<PresenceShown> shownOf(const QString &address) const = 0;

Q_SIGNALS:
    void changes();
};
using PresenceLookupScope = stelvane::view::Scope<QPointer<PresenceLookup>>;

// A live dot: busy (a bar), online, or away (a crescent).
class PresenceDot : public QWidget {
    Q_OBJECT
public:
    PresenceDot(PresenceShown presence, double diameter, QWidget *parent = nullptr);
    void setPresence(PresenceShown presence);
    QSize sizeHint() const override;
    // The key and spoken label of a presence.
    static QString keyOf(const PresenceShown &p);
    static QString labelOf(const PresenceShown &p);
    // The ring's width for a diameter (at least 1 px).
    static double ringOf(double diameter);
    static double barHeightOf(double diameter);
    static void paintDot(QPainter &p, const QRectF &box, const PresenceShown &presence, const QColor &ground);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    PresenceShown _presence;
    double _diameter;
};

// Where faces find their photos, from the client root's scope: a friend's
// stored picture (base64 text) by id, and the bytes of a photo reference
// that is neither a file nor a friend ("https://" addresses and the phone
// link's references). None of them: the initials face.
struct FacePhotos {
    std::function<std::optional<QString>(const QString &friendId)> friendPicture = {};
    std::function<QCoro::Task<std::optional<QByteArray>>(QString reference)> fetch = {};
};

// A person's face (a photo, or initials on their hue), or two faces for a
// group, with an optional presence dot and small mark at the bottom end
// corner. The marks hang over the corner, so the widget keeps room of
// overhang() around the face on every side.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(QList<FacePerson> people, double size, QWidget *parent = nullptr);
    ~Avatar() override;

    void setPeople(QList<FacePerson> people);
    void setPresence(std::optional<PresenceShown> presence);
    // Follows the presence of its one person through the PresenceLookup of
    // the nearest scope, once it is placed below one.
    void setLive(bool live);
    bool live() const { return _live; }
    // A small mark (a network's logo) on a disc of markColor.
    void setMark(QWidget *mark, std::optional<QColor> markColor = std::nullopt);
    void setCompact(bool compact);

    double faceSize() const { return _size; }
    double overhang() const;
    // The room kept around a face of that size.
    static double overhangOf(double size);
    QRectF faceRect() const;
    // The dot's diameter and its corner offset (negative: over the corner).
    static double dotOf(double size, bool compact);
    static double offsetOf(double size, bool compact);
    // Where the mark sits from the bottom end corner (bottom, end offsets),
    // with t from 0 (pointer away) to 1 (pointer over the avatar).
    static QPointF markOffsets(double size, bool compact, bool withDot, double t);
    // Whether the face of the person at that place (0, or 1 for a group's
    // second face) shows a photo now.
    bool showsPhoto(int face = 0) const { return face >= 0 && face < 2 && !_shots[size_t(face)].photo.isNull(); }
    const QList<FacePerson> &people() const { return _people; }
    bool pointerOver() const { return _over; }
    PresenceDot *dot() const { return _dot; }
    QWidget *mark() const { return _mark; }

    // How long one turn of the event loop spends showing pictures that
    // arrived (4 ms); the rest wait for the next turn. 0: one a turn.
    static void setArrivalSlice(qint64 ns);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void follow();
    void loadPhoto();
    void loadShot(int face);
    // The side of one face: the whole avatar, or a group's smaller faces.
    double faceSide() const;
    struct Cover {
        QImage square, round; // the photo covering the face's pixels, and its circle
    };
    static void arrive(QPointer<Avatar> self, int face, QString asked, QImage image, Cover cover);
    static QCoro::Task<void> showDecoded(QPointer<Avatar> self, int face, QString asked, QString text, int width);
    static QCoro::Task<void> showFetched(QPointer<Avatar> self, int face, QString asked, FacePhotos photos, int width);
    void placeMark();
    // Draws the faces' picture when what it shows changed; false without a theme.
    bool drawFaces();
    void paintFaces(QPainter &p, const brisomar::Tokens &t);
    void paintFace(QPainter &p, const brisomar::Tokens &t, const FacePerson &person, const QRectF &box,
                   bool square, const QImage *photo, const Cover *cover = nullptr);
    QList<FacePerson> _people;
    double _size;
    bool _compact = false;
    std::optional<PresenceShown> _presence;
    QPointer<QWidget> _mark;
    PresenceDot *_dot = nullptr;
    std::optional<QColor> _markColor;
    // The photo of each face shown: the one person's, or a group's first two.
    struct Shot {
        QImage photo;
        Cover cover; // made on the worker; empty for a photo found in the cache
        QString photoFor;
    };
    std::array<Shot, 2> _shots;
    QPixmap _faces;
    QString _facesKey;
    bool _photosSeen = false; // the root's photo sources were there at the last look
    bool _over = false;
    bool _live = false;
    QPointer<PresenceLookup> _lookup;
    QMetaObject::Connection _following;
    stelvane::view::AnimationController *_slide;
};

} // namespace quorvel::kit
