#pragma once

// The faces of a space: the person's picture as the space knows it, the
// face drawn from it, and the badge of a person whose call link is poor.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::voice {
class RtcMedia;
enum class PeerLink;
} // namespace stelvane::voice

namespace quorvel {

class Buddies;
class HangoutRoom;
class Me;
class ProfilePictures;

namespace hangout_screen {

// Whose picture was asked for in which room and not yet answered with
// nothing; one for the client, so two faces of a person ask once.
class PictureAsks {
public:
    // True when the ask is new (and is now outstanding).
    bool take(const QString &room, const QString &id);
    void drop(const QString &room, const QString &id);
    bool asked(const QString &room, const QString &id) const;

private:
    QHash<QString, QSet<QString>> _asked;
};

// Where a space's pictures come from; any may be missing.
struct PictureSources {
    QPointer<ProfilePictures> pictures;
    QPointer<Me> me;
    QPointer<Buddies> buddies;
    std::shared_ptr<PictureAsks> asks;
};

// The user's face name: the trimmed display name, else the username, else "You".
QString ownFaceName(const Me *me);

// The picture of a person of a space found now (base64 text, or none);
// may start one ask of the person, whose answer reaches the store.
std::optional<QString> spacePictureNow(const PictureSources &s, HangoutRoom *room, const QString &id);

// Builds its child from the picture found now, anew whenever the store,
// the profile or the friend list tells of a change.
class SpacePicture : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context, const std::optional<QString> &picture)>;
    SpacePicture(PictureSources sources, HangoutRoom *room, QString id, Builder builder, QWidget *parent = nullptr);

    const std::optional<QString> &picture() const { return _picture; }
    QWidget *child() const { return _child; }

private:
    void _rebuild();

    PictureSources _sources;
    QPointer<HangoutRoom> _room;
    QString _id;
    Builder _builder;
    std::optional<QString> _picture;
    bool _built = false;
    QWidget *_child = nullptr;
};

// The face of a person of a space: their picture, else initials of
// "space:<id>" with the name.
QWidget *spaceFace(const PictureSources &s, HangoutRoom *room, const QString &id, const QString &name, double size,
                   QWidget *parent = nullptr);

// What a link badge says of a state; none for a fine link.
struct LinkWords {
    QString words;
    QString stateName;
    bool failed = false;
};
std::optional<LinkWords> linkWordsOf(std::optional<stelvane::voice::PeerLink> link);
// The badge's diameter for a face of size.
double linkBadgeSize(double faceSize);

// A face with a badge at its lower start corner while the call link to
// the person is not fine; the user's face and a face outside a call never
// carry one.
class LinkBadge : public QWidget {
    Q_OBJECT
public:
    LinkBadge(stelvane::voice::RtcMedia *media, QString id, QWidget *face, double size, QWidget *parent = nullptr);

    // The badge shown now (null when none).
    QWidget *badge() const { return _badge; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _follow();
    void _place();

    QPointer<stelvane::voice::RtcMedia> _media;
    QString _id;
    QWidget *_face;
    double _size;
    QWidget *_badge = nullptr;
    QString _shown;
};

} // namespace hangout_screen
} // namespace quorvel
