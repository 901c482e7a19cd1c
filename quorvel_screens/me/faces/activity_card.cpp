/*
 * Shows a game or song as a card, with a progress row while the activity is moving. rebuild turns
 * the activity and the current time into texts, visibility and the bar's share; restyle applies
 * the theme's fonts, inks and spacing; follow keeps a timer that calls rebuild as time passes. The
 * bar reads its share from the card, so rebuild sets it before asking for a repaint. Texts are cut
 * to the labels' present widths, which is why a resize also leads to rebuild.
 */
#include "quorvel_screens/me/faces/activity_card.h"
#include "stelvane_base/words.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/semantics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::conversation_list {

namespace lucide = stelvane::icons::lucide;

// Whole seconds, rounded down, with no hours: 65000 ms gives "1:05", 3600000 ms gives "60:00", and
// a negative time gives "0:00".
QString songClock(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The track with the played part over it. It keeps no progress of its own and asks the card at
// each paint. The layout moves it under the progress row, which is still inside the card, so the
// card pointer holds.
class ActivityCard::Bar : public QWidget {
public:
    explicit Bar(ActivityCard *card) : QWidget(card), _card(card) {
        setObjectName(QStringLiteral("activity-bar"));
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tp = brisomar::BrisomarTheme::maybeOf(this);
        if (!tp)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(track, tp->color(QStringLiteral("app-paper-3")));
        const double w = width() * _card->share();
        if (w <= 0)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainterPath fill;
        // Grows from the reading side: at a share of 0.25 and width 200 the fill is 50 wide,
        // starting at 0, or at 150 in right-to-left.
        fill.addRoundedRect(QRectF(rtl ? width() - w : 0, 0, w, height()), 2, 2);
        p.fillPath(fill, tp->color(QStringLiteral("app-accent")));
    }

private:
    ActivityCard *_card;
};

ActivityCard::ActivityCard(GameActivity activity, std::function<qint64()> now, QWidget *parent)
    : QFrame(parent), _activity(std::move(activity)), _now(std::move(now)) {
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    _icon = new brisomar::AppIcon(lucide::music, 16);
    first->addWidget(_icon);
    _line = new QLabel;
    _line->setObjectName(QStringLiteral("activity-song"));
    // Needed for the bold name, and the reason why rebuild must escape whatever text it puts in.
    _line->setTextFormat(Qt::RichText);
    // Ignoring the text's own width keeps a long title from widening the card; the text is cut to
    // the width it gets.
    _line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(_line, 1);
    col->addLayout(first);
    _artist = new QLabel;
    _artist->setObjectName(QStringLiteral("activity-artist"));
    _artist->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(_artist);
    _progress = new QWidget;
    // One node, "<at> of <length>": its times and bar are not read apart.
    stelvane::view::setSemantics(*_progress, {QString(), QAccessible::NoRole, {}, false, true});
    auto *row = new QHBoxLayout(_progress);
    row->setContentsMargins(0, 0, 0, 0);
    _at = new QLabel;
    _at->setObjectName(QStringLiteral("activity-at"));
    _length = new QLabel;
    _length->setObjectName(QStringLiteral("activity-length"));
    _bar = new Bar(this);
    row->addWidget(_at);
    row->addWidget(_bar, 1, Qt::AlignVCenter);
    row->addWidget(_length);
    col->addWidget(_progress);
    // Fonts come first, because rebuild measures text with them.
    restyle();
    follow();
    rebuild();
}

ActivityCard::~ActivityCard() = default;

void ActivityCard::setActivity(GameActivity activity) {
    _activity = std::move(activity);
    // The new activity may start or stop the progress, so the timer is settled before the texts
    // are remade.
    follow();
    rebuild();
}

void ActivityCard::follow() {
    // A timer exists just while the activity moves. Calling this again in the same condition
    // neither adds a second timer nor restarts the first.
    if (moving() && !_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(1000);
        connect(_timer, &QTimer::timeout, this, [this] {
            // A hidden card skips the work but its timer runs on, so the times catch up at the
            // next tick after it is shown.
            if (isVisible())
                rebuild();
        });
        _timer->start();
    } else if (!moving() && _timer) {
        // The timer is deleted at once, so this must not be called from its own timeout slot.
        delete _timer;
        _timer = nullptr;
    }
}

void ActivityCard::rebuild() {
    // A clock passed to the constructor takes the place of the system's.
    const qint64 now = _now ? _now() : QDateTime::currentMSecsSinceEpoch();
    // Set again here because setActivity can turn a song into a game.
    setObjectName(_activity.music ? QStringLiteral("profile-song") : QStringLiteral("profile-game"));
    _icon->setIcon(_activity.music ? lucide::music : lucide::gamepad2);
    _icon->setColor(QColor(_activity.music ? "#1db954" : "#2fb35a"));
    // One line each, cut with an ellipsis.
    const int room = std::max(0, _line->width());
    QFont bold = _line->font();
    bold.setBold(true);
    const QString lead = stelvane::words::t(QStringLiteral("Listening to "));
    // The name is drawn bold, so it is measured bold, in what the lead leaves over: with 200
    // pixels and a lead of 80 it gets 120. Without any room it stays whole.
    const QString name = room > 0 ? QFontMetrics(bold).elidedText(
                                        _activity.name, Qt::ElideRight,
                                        room - QFontMetrics(_line->font()).horizontalAdvance(lead))
                                  : _activity.name;
    const QString played = _activity.words(now);
    // Escaping comes after the cut, so an entity such as &amp; is neither measured by its letters
    // nor split by the ellipsis.
    const QString words = _activity.music ? lead.toHtmlEscaped() + QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped())
                                          : (room > 0 ? QFontMetrics(_line->font()).elidedText(played, Qt::ElideRight, room)
                                                      : played)
                                                .toHtmlEscaped();
    _line->setText(words);
    _line->setToolTip(_activity.music ? lead + _activity.name : _activity.words(now));
    // The indent lies inside the label's width and has to be taken off before cutting.
    const int artistRoom = _artist->width() - _artist->indent();
    _artist->setText(artistRoom > 0 ? _artist->fontMetrics().elidedText(_activity.artist, Qt::ElideRight, artistRoom)
                                    : _activity.artist);
    _artist->setVisible(_activity.music && !_activity.artist.isEmpty());
    _progress->setVisible(moving());
    if (moving()) {
        const qint64 at = _activity.at(now);
        // A position past the end fills the bar and no more: 210 s of 200 s would be 1.05 and is
        // held at 1.
        _share = std::clamp(double(at) / double(_activity.length), 0.0, 1.0);
        _at->setText(songClock(at));
        _length->setText(songClock(_activity.length));
        // Renewed with the times, so a screen reader gets one phrase such as "1:05 of 3:20".
        stelvane::view::setSemantics(
            *_progress, {songClock(at) + QStringLiteral(" of ") + songClock(_activity.length), QAccessible::NoRole, {}, false, true});
        _bar->update();
    } else {
        _share = 0;
    }
}

void ActivityCard::restyle() {
    const brisomar::TokensPtr tp = brisomar::BrisomarTheme::maybeOf(this);
    // No theme above the card yet; event tries again when the card is shown or gets a new parent.
    if (!tp)
        return;
    const brisomar::Tokens &t = *tp;
    const double s2 = t.space(2), s3 = t.space(3);
    layout()->setContentsMargins(qRound(s3), qRound(s2), qRound(s3), qRound(s2));
    // Finds the icon and song row as the column's first item, so the constructor has to add that
    // row before the others.
    static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(0)->layout())->setSpacing(qRound(s2));
    // 16 is the icon's size; with the gap added, the artist starts right under the song's words. A
    // gap of 8 gives 24.
    _artist->setIndent(qRound(s2 + 16));
    _progress->layout()->setSpacing(qRound(s2));
    static_cast<QVBoxLayout *>(layout())->setSpacing(0);
    _progress->setContentsMargins(0, qRound(s2), 0, 0);
    QFont sm = font();
    sm.setPixelSize(qRound(t.fontSize(QStringLiteral("sm"))));
    QFont line = sm;
    line.setWeight(QFont::Medium);
    _line->setFont(line);
    _artist->setFont(sm);
    QFont xs = font();
    xs.setPixelSize(qRound(t.fontSize(QStringLiteral("xs"))));
    _at->setFont(xs);
    _length->setFont(xs);
    auto ink = [](QLabel *l, const QColor &c) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
    };
    ink(_line, t.color(QStringLiteral("app-ink")));
    ink(_artist, t.color(QStringLiteral("app-ink-2")));
    ink(_at, t.color(QStringLiteral("app-ink-3")));
    ink(_length, t.color(QStringLiteral("app-ink-3")));
    _paper = t.color(QStringLiteral("app-paper"));
    _radius = t.radius(QStringLiteral("lg"));
    update();
}

void ActivityCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), _radius, _radius);
    // Nothing is drawn behind the texts until restyle has found a paper colour.
    if (_paper.isValid())
        p.fillPath(card, _paper);
}

bool ActivityCard::event(QEvent *e) {
    const bool done = QFrame::event(e);
    // A new width changes how much of the song and artist fits.
    if (e->type() == QEvent::Resize)
        rebuild();
    // Also once a theme comes above it (a sheet puts the card in later).
    if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange || e->type() == QEvent::FontChange ||
        e->type() == QEvent::Polish || e->type() == QEvent::Show)
        restyle();
    return done;
}

} // namespace quorvel::conversation_list
