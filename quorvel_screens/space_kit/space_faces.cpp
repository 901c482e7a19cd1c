/*
 * Builds the faces of people in a room and the connection mark laid over them. A face looks its
 * picture up in the sources at hand, may start one request for a missing one, and is rebuilt when
 * a source reports a change and the answer differs. The set of asks is shared between lookups, so
 * many faces of one person lead to a single request. The mark follows the media's link states and
 * is replaced only when its state changes, while the size and placement are worked out on each
 * pass.
 */
#include "quorvel_screens/space_kit/space_faces.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::hangout_screen {

using stelvane::voice::PeerLink;

// Marks the id as asked and returns true only to the first caller, who then has to make the
// request; later callers get false until drop clears the mark.
bool PictureAsks::take(const QString &room, const QString &id) {
    QSet<QString> &ids = _asked[room];
    if (ids.contains(id))
        return false;
    ids.insert(id);
    return true;
}

// Removes the room's entry with its last id, so rooms without marks do not pile up in the map.
void PictureAsks::drop(const QString &room, const QString &id) {
    auto it = _asked.find(room);
    if (it == _asked.end())
        return;
    it->remove(id);
    if (it->isEmpty())
        _asked.erase(it);
}

// Uses value() rather than operator[], so a query adds no empty entry for an unknown room.
bool PictureAsks::asked(const QString &room, const QString &id) const { return _asked.value(room).contains(id); }

namespace {

// The parameters are held by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension. A room already gone counts as an empty
// result and clears the mark.
QCoro::Task<void> askPicture(QPointer<HangoutRoom> room, QString id, std::shared_ptr<PictureAsks> asks,
                             QString roomKey) {
    std::optional<QString> got;
    if (room)
        got = co_await room->pictureOf(id);
    // A picture that came reaches the store, which tells every face; an
    // ask that ended empty may be made again by a later build.
    if (!got && asks)
        asks->drop(roomKey, id);
}

} // namespace

// A display name of blanks only counts as none: "  " with the username "ann" gives "ann", and with
// no username "You".
QString ownFaceName(const Me *me) {
    const QString shown = me ? me->displayName().trimmed() : QString();
    if (!shown.isEmpty())
        return shown;
    const QString username = me ? me->username().value_or(QString()) : QString();
    return username.isEmpty() ? QStringLiteral("You") : username;
}

// Answers at once from what is known now, but can also start a request as a side effect. The order
// is one's own picture, the kept one, then the buddy's.
std::optional<QString> spacePictureNow(const PictureSources &s, HangoutRoom *room, const QString &id) {
    if (!room)
        return std::nullopt;
    if (s.me && id == room->me()) {
        const QString mine = s.me->pictureSharp();
        return mine.isEmpty() ? std::nullopt : std::optional<QString>(mine);
    }
    const HangoutPerson *present = room->person(id);
    const QString hash = present ? present->pictureHash : QString();
    // Someone present without a hash has no picture, so the search ends before an older one from
    // the store or the buddy list could show.
    if (present && hash.isEmpty())
        return std::nullopt;
    const auto kept = s.pictures ? s.pictures->of(id, hash) : std::nullopt;
    if (kept)
        return kept;
    // Only a known hash leads to a request. The mark is taken before asking, and the lookup goes
    // on without the result, so the buddy's picture can stand in meanwhile.
    if (!hash.isEmpty() && s.asks) {
        const QString key = room->channel().room();
        if (s.asks->take(key, id))
            askPicture(QPointer<HangoutRoom>(room), id, s.asks, key);
    }
    if (s.buddies)
        if (const auto buddy = s.buddies->byId(id); buddy && !buddy->picture.isEmpty())
            return buddy->picture;
    return std::nullopt;
}

SpacePicture::SpacePicture(PictureSources sources, HangoutRoom *room, QString id, Builder builder, QWidget *parent)
    : QWidget(parent), _sources(std::move(sources)), _room(room), _id(std::move(id)), _builder(std::move(builder)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (_sources.pictures)
        connect(_sources.pictures, &ProfilePictures::changed, this, &SpacePicture::_rebuild);
    if (_sources.me)
        connect(_sources.me, &Me::changed, this, &SpacePicture::_rebuild);
    if (_sources.buddies)
        connect(_sources.buddies, &Buddies::changed, this, &SpacePicture::_rebuild);
    _rebuild();
}

void SpacePicture::_rebuild() {
    const auto now = spacePictureNow(_sources, _room, _id);
    // Without the built flag, a first lookup that finds nothing would equal the initial empty
    // picture and no face would be made.
    if (_built && now == _picture)
        return;
    _built = true;
    _picture = now;
    QWidget *next = _builder ? _builder(this, _picture) : nullptr;
    if (_child) {
        layout()->removeWidget(_child);
        // Deleted later, since this runs from a signal and the old face may still be handling an
        // event.
        _child->deleteLater();
    }
    _child = next;
    if (_child) {
        layout()->addWidget(_child);
        setFixedSize(_child->sizeHint().expandedTo(_child->minimumSize()));
    }
}

QWidget *spaceFace(const PictureSources &s, HangoutRoom *room, const QString &id, const QString &name, double size,
                   QWidget *parent) {
    return new SpacePicture(
        s, room, id,
        [id, name, size](QWidget *context, const std::optional<QString> &picture) {
            return kit::flat_line::spaceFace(context, picture.value_or(QString()), id, name, size);
        },
        parent);
}

std::optional<LinkWords> linkWordsOf(std::optional<PeerLink> link) {
    if (!link)
        return std::nullopt;
    using stelvane::words::t;
    switch (*link) {
    case PeerLink::connected:
        return std::nullopt;
    case PeerLink::connecting:
        return LinkWords{t(QStringLiteral("Connecting…")), QStringLiteral("connecting"), false};
    case PeerLink::poor:
        return LinkWords{t(QStringLiteral("Poor connection")), QStringLiteral("poor"), false};
    case PeerLink::reconnecting:
        return LinkWords{t(QStringLiteral("Reconnecting…")), QStringLiteral("reconnecting"), false};
    case PeerLink::failed:
        return LinkWords{t(QStringLiteral("Can't connect")), QStringLiteral("failed"), true};
    }
    return std::nullopt;
}

// A face of 40 gets a mark of 14.4; one of 24 is raised from 8.64 to 12, and one of 64 is held at
// 20.
double linkBadgeSize(double faceSize) { return std::clamp(0.36 * faceSize, 12.0, 20.0); }

namespace {

constexpr int kOverhang = 2;

// The round mark itself: a filled disc with a paper rim and a white icon.
class LinkDisc : public QWidget {
public:
    LinkDisc(bool failed, const stelvane::icons::LucideIcon &icon, double d, QWidget *parent)
        : QWidget(parent), _failed(failed), _d(d) {
        // Rounded up so the disc is not cut: a diameter of 14.4 needs a side of 15.
        const int side = int(std::ceil(d));
        setFixedSize(side, side);
        auto *glyph = new brisomar::AppIcon(icon, 0.55 * d, this);
        glyph->setStrokeWidth(2.6);
        glyph->setColor(QColor(Qt::white));
        glyph->adjustSize();
        glyph->move((side - glyph->width()) / 2, (side - glyph->height()) / 2);
        // Clicks on the mark go through to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor fill = _failed ? (t ? kit::app_colors::danger(*t) : QColor(0xdd3a30)) : QColor(0xe08a1e);
        const QColor rim = t ? t->color(QStringLiteral("app-paper")) : QColor(Qt::white);
        p.setPen(QPen(rim, 2));
        p.setBrush(fill);
        // The rim is 2 wide and centred on the outline, so an inset of 1 keeps its outer edge
        // inside the diameter.
        p.drawEllipse(QRectF(1, 1, _d - 2, _d - 2));
    }

private:
    bool _failed;
    double _d;
};

} // namespace

// Takes the face over as a child, so it must not be null. The id "me" is not followed and never
// gets a mark.
LinkBadge::LinkBadge(stelvane::voice::RtcMedia *media, QString id, QWidget *face, double size, QWidget *parent)
    : QWidget(parent), _media(media), _id(std::move(id)), _face(face), _size(size) {
    _face->setParent(this);
    if (_media && _id != u"me")
        connect(_media, &stelvane::voice::RtcMedia::linksChanged, this, &LinkBadge::_follow);
    _follow();
}

void LinkBadge::_follow() {
    std::optional<LinkWords> words;
    if (_media && _id != u"me") {
        const auto &links = _media->links();
        if (auto it = links.constFind(_id); it != links.constEnd())
            words = linkWordsOf(*it);
    }
    // Id "42" on a poor link gives "link-42-poor", and no mark gives an empty key. An unchanged
    // key keeps the disc, so repeated signals do not remake it.
    const QString key = words ? QStringLiteral("link-") + _id + QLatin1Char('-') + words->stateName : QString();
    if (key != _shown) {
        _shown = key;
        delete _badge;
        _badge = nullptr;
        if (words) {
            const auto &icon = words->stateName == u"poor"     ? stelvane::icons::lucide::wifi
                               : words->stateName == u"failed" ? stelvane::icons::lucide::wifiOff
                                                               : stelvane::icons::lucide::loaderCircle;
            _badge = new LinkDisc(words->failed, icon, linkBadgeSize(_size), this);
            _badge->setObjectName(key);
            // A child added to a parent already on screen stays hidden until shown.
            _badge->show();
        }
        setAccessibleName(words ? words->words : QString());
    }
    const QSize faceSize = _face->sizeHint().expandedTo(_face->minimumSize());
    setFixedSize(faceSize + QSize(_badge ? kOverhang : 0, _badge ? kOverhang : 0));
    // Called directly because going from one mark to another leaves the size as it was, so no
    // resize event would place the new disc.
    _place();
}

void LinkBadge::_place() {
    const int extra = _badge ? kOverhang : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize faceSize = _face->sizeHint().expandedTo(_face->minimumSize());
    // Left to right, a face of 40 with a mark sits at x 2 in a widget of 42 by 42, and the disc
    // overhangs at the bottom left. Right to left, the face stays at 0 and the disc goes to the
    // right edge.
    _face->setGeometry(rtl ? 0 : extra, 0, faceSize.width(), faceSize.height());
    if (_badge) {
        _badge->move(rtl ? width() - _badge->width() : 0, height() - _badge->height());
        _badge->raise();
    }
}

void LinkBadge::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void LinkBadge::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A change of direction mirrors the layout without changing the size, so resizing alone would
    // miss it.
    if (event->type() == QEvent::LayoutDirectionChange)
        _place();
}

} // namespace hangout_screen
