/*
 * Turns a snapshot of a call into widgets: peopleOf flattens the session into plain
 * CallPanelPerson values, and _rebuild makes a fresh body of tiles, rows and placeholders from
 * them. Change signals arrive at _rebuildSoon, which folds a burst into one rebuild, and _follow
 * renews the connections at the start of each rebuild. Talking levels take a shorter path: _levels
 * hands them to the faces remembered in _faceViews and nothing is rebuilt. Each LinkWordsLine
 * follows the media's links by itself in the same spirit. Rows and tiles hold closures over weak
 * pointers, so a press that comes late never keeps the call alive.
 */
#include "quorvel_screens/calls/call_panel.h"

#include "quorvel_screens/calls/call_marks.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/space_call/space_call.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/calls/stream_view.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/space_kit/circle_tag_chip.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kAmber(0xe0, 0x8a, 0x1e);
constexpr int kLongPressMs = 500;

// The cast is there because the theme lookup takes a plain pointer while callers such as sizeHint
// are const. The result can be null, so each helper below carries a fallback of its own.
brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// Without a theme a step is 4 pixels, so step 3 gives 12. Callers cut the result to int, which
// drops any fraction a theme may hold.
double stepAt(const QWidget *w, int n) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->space(n) : 4.0 * n;
}

QColor inkAt(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

QColor dangerAt(const QWidget *w) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? kit::app_colors::danger(*t) : QColor(0xdd, 0x3a, 0x30);
}

QFont fontOf(const QWidget *w, const char *size, int weight) { return call_marks::fontAt(w, size, weight); }

const stelvane::icons::LucideIcon &iconNamed(const QString &name) { return call_marks::markIcon(name); }

// An icon in a theme colour, taken again whenever the theme around it changes.
class InkedIcon : public kit::Restyled<brisomar::AppIcon> {
public:
    InkedIcon(const QString &name, double size, bool danger) : kit::Restyled<brisomar::AppIcon>(iconNamed(name), size), _danger(danger) {
        setObjectName(QStringLiteral("icon-") + name);
        // Presses fall through to the widget beneath, so holding on an icon still counts as
        // holding on its row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        setColor(_danger ? kit::app_colors::danger(t) : t.color(QStringLiteral("app-ink-3")));
    }

private:
    bool _danger;
};

QWidget *iconOf(const QString &name, double size, bool danger) { return new InkedIcon(name, size, danger); }

// The name, in its colour, then its small marks; one line, cut at its end.
class NameLine : public kit::Restyled<QWidget> {
public:
    NameLine(QString name, QString marks, std::optional<QColor> ink) : _name(std::move(name)), _marks(std::move(marks)), _ink(ink) {
        setObjectName(QStringLiteral("call-panel-name"));
        // Ignored across, so a long name never forces the row wider; the layout hands out the
        // width and paintEvent cuts the text to it. The height stays that of the hint.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    // The line is as tall as the text size makes it.
    void applyTokens(const brisomar::Tokens &) override {
        // The hint is measured from the theme's font, so the layout has to ask for it again; a
        // repaint alone would keep the old height.
        updateGeometry();
        update();
    }

public:
    QSize sizeHint() const override {
        const QFontMetrics nm(fontOf(this, "md", 600));
        return {nm.horizontalAdvance(_name + _marks), nm.height()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QFont nameFont = fontOf(this, "md", 600), markFont = fontOf(this, "sm", 400);
        const QFontMetrics nm(nameFont), mm(markFont);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Marks may hold back at most half the line. At width 200, marks of 60 leave the name 140,
        // while marks of 150 count as 100 and leave the name 100. A name shorter than its room
        // gives the rest back to the marks further down.
        const int marksWidth = _marks.isEmpty() ? 0 : mm.horizontalAdvance(_marks);
        // The marks keep their room while the name fits in what is left.
        const int nameRoom = std::max(0, width() - std::min(marksWidth, width() / 2));
        const QString name = nm.elidedText(_name, Qt::ElideRight, nameRoom);
        const int nameWidth = nm.horizontalAdvance(name);
        const auto box = [&](int from, int w) { return rtl ? QRect(width() - from - w, 0, w, height()) : QRect(from, 0, w, height()); };
        const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.setFont(nameFont);
        p.setPen(_ink.value_or(inkAt(this, "app-ink", Qt::black)));
        p.drawText(box(0, nameWidth + 1), side, name);
        if (_marks.isEmpty())
            return;
        p.setFont(markFont);
        p.setPen(inkAt(this, "app-ink-3", Qt::gray));
        // The marks' leading spaces are a gap either way round.
        const QString marks = _marks.trimmed();
        const int gap = mm.horizontalAdvance(QStringLiteral("  "));
        // Measured from the name as cut, not as given, and never below zero, so in a very narrow
        // line the marks are elided rather than drawn with a negative width.
        const int rest = std::max(0, width() - nameWidth - gap);
        p.drawText(box(nameWidth + gap, rest), side, mm.elidedText(marks, Qt::ElideRight, rest));
    }

private:
    QString _name;
    QString _marks;
    std::optional<QColor> _ink;
};

// Each mark after two spaces, in the language in use.
QString marksOf(const CallPanelPerson &p) {
    using stelvane::words::t;
    QString marks;
    if (p.guest)
        marks += QStringLiteral("  ") + t(QStringLiteral("guest"));
    // Muted for everyone wins when both flags are set. Someone muted with neither flag gets no
    // words here, though callPanelMuteIcon still gives them an icon.
    if (p.muted && (p.all || p.mine))
        marks += QStringLiteral("  ") + t(p.all ? QStringLiteral("muted for everyone") : QStringLiteral("muted for you"));
    return marks;
}

// A tile's name line: the label, small, semibold and white, then the mute
// icon when muted.
class TileName : public QWidget {
public:
    TileName(QString label, QString muteIcon, QWidget *parent) : QWidget(parent), _label(std::move(label)) {
        setObjectName(QStringLiteral("tile-name"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(stepAt(this, 1)));
        // The icon follows the label's words, wherever they end.
        _text = new QWidget;
        line->addWidget(_text, 1);
        if (!muteIcon.isEmpty())
            line->addWidget(iconOf(muteIcon, 14, true), 0, Qt::AlignVCenter);
        line->addStretch(1);
        // The label is painted from this filter, which lets a plain QWidget act as the text
        // without a class of its own.
        _text->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(fontOf(this, "sm", 600));
        return {m.horizontalAdvance(_label) + 20, std::max(14, m.height())};
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        // Caps the label's widget at the width of its words plus one pixel, so spare room is not
        // put between the words and the icon.
        _text->setMaximumWidth(QFontMetrics(fontOf(this, "sm", 600)).horizontalAdvance(_label) + 1);
        QWidget::resizeEvent(e);
    }
    // Returning true for the paint event marks it as handled, so the child's own painting is
    // skipped; all other events go on as usual.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o != _text || e->type() != QEvent::Paint)
            return false;
        QPainter p(_text);
        const QFont f = fontOf(this, "sm", 600);
        p.setFont(f);
        p.setPen(Qt::white);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.drawText(_text->rect(), (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(_label, Qt::ElideRight, _text->width()));
        return true;
    }

private:
    QString _label;
    QWidget *_text = nullptr;
};

} // namespace

// The order of the cases is the precedence: muted for everyone gives "lock" even if the user has
// silenced the person too, then comes the user's own silencing, and "mic-off" is what remains. The
// flags all and mine have no effect unless muted is set.
QString callPanelMuteIcon(const CallPanelPerson &p) {
    if (!p.muted)
        return {};
    return p.all ? QStringLiteral("lock") : p.mine ? QStringLiteral("volume-x") : QStringLiteral("mic-off");
}

// LinkWordsLine

LinkWordsLine::LinkWordsLine(QPointer<VoiceSession> session, QString id, QWidget *parent)
    : QWidget(parent), _session(std::move(session)), _id(std::move(id)) {
    setObjectName(QStringLiteral("link-words-") + _id);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Connects once, to the media the session has at this moment. A line made before there was
    // media is not connected later; it is replaced with its row when the panel rebuilds.
    if (_session && _session->media && _id != u"me")
        connect(_session->media, &stelvane::voice::RtcMedia::linksChanged, this, &LinkWordsLine::_follow);
    // Nothing to say takes no room.
    hide();
    // Takes the state already there, since linksChanged reports only what comes after. With
    // nothing to say, the result equals the empty starting fields, _follow returns early and the
    // line stays hidden.
    _follow();
}

void LinkWordsLine::_follow() {
    std::optional<hangout_screen::LinkWords> said;
    if (_session && _session->media && _id != u"me") {
        const auto &links = _session->media->links();
        const auto it = links.constFind(_id);
        // A person with no link entry is passed on as an empty optional rather than skipped, so
        // linkWordsOf decides what a missing link says.
        said = hangout_screen::linkWordsOf(it == links.cend() ? std::nullopt : std::optional(*it));
    }
    const QString words = said ? said->words : QString();
    const bool failed = said && said->failed;
    // The signal covers all links, so most lines may find their own words unchanged; leaving here
    // spares them a new layout and repaint. The failed flag is compared too, because it changes
    // the colour even when the words stay the same.
    if (words == _words && failed == _failed)
        return;
    _words = words;
    _failed = failed;
    setVisible(!_words.isEmpty());
    setAccessibleName(_words);
    updateGeometry();
    update();
}

QSize LinkWordsLine::sizeHint() const {
    const QFontMetrics m(fontOf(this, "xs", 600));
    return {m.horizontalAdvance(_words), _words.isEmpty() ? 0 : m.height()};
}

void LinkWordsLine::paintEvent(QPaintEvent *) {
    if (_words.isEmpty())
        return;
    QPainter p(this);
    const QFont f = fontOf(this, "xs", 600);
    p.setFont(f);
    p.setPen(_failed ? dangerAt(this) : kAmber);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.drawText(rect(), (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_words, Qt::ElideRight, width()));
}

bool LinkWordsLine::event(QEvent *e) {
    // Font and theme decide both the size and the look, so a style change needs a new layout as
    // well as a repaint.
    if (kit::isStyleEvent(e)) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

// CallPanelRow

CallPanelRow::CallPanelRow(CallPanelPerson person, QWidget *face, QString nameLine, std::optional<QColor> nameInk,
                           QWidget *chip, QWidget *words, std::function<void(QWidget *)> open, QWidget *parent)
    : QWidget(parent), _person(std::move(person)), _open(std::move(open)) {
    setObjectName(QStringLiteral("call-panel-row-") + _person.id);
    setAccessibleName(_person.name);
    setFocusPolicy(Qt::TabFocus);
    _line = nameLine + marksOf(_person);
    auto *row = new QHBoxLayout(this);
    const int s3 = int(stepAt(this, 3));
    // The face's ripple room stands in for the row's padding around it.
    const int ripples = std::max(0, (face->width() - int(std::ceil(CallPanel::avatar))) / 2);
    // The face must have its final width before it is passed in, since ripples is read from it
    // here. With an avatar of 52, a face widget 68 wide has 8 pixels of ripple room a side; a step
    // of 12 then leaves a margin of 4, and the picture itself still starts at 12. Ripple room
    // wider than the step gives a margin of 0.
    row->setContentsMargins(std::max(0, s3 - ripples), 0, s3, 0);
    row->setSpacing(0);
    row->addWidget(face, 0, Qt::AlignVCenter);
    row->addSpacing(std::max(0, s3 - ripples));
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addStretch(1);
    middle->addWidget(new NameLine(nameLine, marksOf(_person), nameInk));
    // The chip may be null and is then left out, while face and words are added without a check
    // and must be real widgets. Adding them to the layout makes them children of the row.
    if (chip)
        middle->addWidget(chip, 0, Qt::AlignLeading);
    middle->addWidget(words);
    middle->addStretch(1);
    row->addLayout(middle, 1);
    const int s2 = int(stepAt(this, 2));
    // One gap stands before the first trailing icon, and a second is added further down only when
    // both icons are there, so a row without icons keeps no empty space at its end.
    if (_person.video || _person.muted)
        row->addSpacing(s2);
    if (_person.video)
        row->addWidget(iconOf(QStringLiteral("video"), 16, false), 0, Qt::AlignVCenter);
    if (const QString mute = callPanelMuteIcon(_person); !mute.isEmpty()) {
        if (_person.video)
            row->addSpacing(s2);
        row->addWidget(iconOf(mute, 18, true), 0, Qt::AlignVCenter);
    }
    // Single shot, so one hold opens the sheet once. As a child of the row the timer goes with it,
    // and a hold still running when the row is destroyed opens nothing.
    _press = new QTimer(this);
    _press->setSingleShot(true);
    _press->setInterval(kLongPressMs);
    connect(_press, &QTimer::timeout, this, [this] {
        _pressed = false;
        if (_open)
            _open(this);
    });
}

// Takes the joined string apart again at its double spaces and puts them back in front of each
// part: a guest whom the user has silenced gives two entries, "  guest" and "  muted for you". A
// translated mark must not hold two spaces in a row, or it would come out as two.
QStringList CallPanelRow::marks() const {
    QStringList out;
    for (const QString &m : marksOf(_person).split(QStringLiteral("  "), Qt::SkipEmptyParts))
        out << QStringLiteral("  ") + m;
    return out;
}

// Worked out from the person, not read from the widgets, so the conditions here have to match
// those in the constructor.
QStringList CallPanelRow::icons() const {
    QStringList out;
    if (_person.video)
        out << QStringLiteral("video");
    if (const QString mute = callPanelMuteIcon(_person); !mute.isEmpty())
        out << mute;
    return out;
}

// The width is a fixed wish, independent of the name's length; the height comes from the layout,
// so a chip or link words make the row taller.
QSize CallPanelRow::sizeHint() const { return {320, QWidget::sizeHint().height()}; }

void CallPanelRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        // Starting a timer that already runs begins the interval again, so the hold is measured
        // from the latest press.
        _press->start();
    }
    e->accept();
}

void CallPanelRow::mouseReleaseEvent(QMouseEvent *e) {
    // A plain click does nothing; only a hold past the long press opens.
    _pressed = false;
    _press->stop();
    e->accept();
}

void CallPanelRow::contextMenuEvent(QContextMenuEvent *e) {
    e->accept();
    // A context menu event can arrive while the button is still down. Stopping the timer first
    // keeps the hold from opening the sheet a second time.
    _press->stop();
    if (_open)
        _open(this);
}

void CallPanelRow::paintEvent(QPaintEvent *) {
    // The ring is drawn only for the focused row, which is reached by Tab as clicks don't give it
    // focus.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(inkAt(this, "app-accent", palette().highlight().color()), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
}

// CallPanelTile

CallPanelTile::CallPanelTile(Shown shown, QWidget *parent) : QWidget(parent), _shown(std::move(shown)) {
    StreamView::Look look;
    look.mirror = _shown.mirror;
    // A shared screen is always fitted whole, whatever the caller asked for, as cropping would cut
    // off its edges.
    look.contain = _shown.screen || _shown.contain;
    look.claim = false;
    _view = new StreamView(_shown.stream, look, this);
    // The picture covers the whole tile; letting the mouse through is what brings the tap to
    // mouseReleaseEvent below.
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    _name = new TileName(_shown.label, _shown.muted ? _shown.muteIcon : QString(), this);
    _name->raise();
    setAccessibleName(_shown.label);
    setCursor(Qt::PointingHandCursor);
}

void CallPanelTile::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const brisomar::TokensPtr t = tokensAt(this);
    const double r = t ? t->radius(QStringLiteral("lg")) : 12;
    _view->setGeometry(rect());
    QPainterPath round;
    round.addRoundedRect(QRectF(rect()), r, r);
    // The painted corners of the tile can't clip a child widget, so the picture gets a mask of the
    // same radius. The mask is in the view's own pixels and has to be made again at each size.
    _view->setMask(QRegion(round.toFillPolygon().toPolygon()));
    const int s2 = int(stepAt(this, 2));
    const int h = _name->sizeHint().height();
    _name->setGeometry(s2, height() - s2 - h, std::max(0, width() - 2 * s2), h);
}

void CallPanelTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = tokensAt(this);
    const double r = t ? t->radius(QStringLiteral("lg")) : 12;
    p.setPen(Qt::NoPen);
    p.setBrush(_shown.screen ? QColor(Qt::black) : inkAt(this, "app-paper-3", Qt::darkGray));
    p.drawRoundedRect(QRectF(rect()), r, r);
}

void CallPanelTile::mouseReleaseEvent(QMouseEvent *e) {
    // The release has to land inside the tile, so sliding off before letting go cancels the tap.
    // An empty tap is allowed and does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _shown.tap)
        _shown.tap(this);
    e->accept();
}

// CallPanel

QSizeF CallPanel::videoTile(int n, double spacing, double screenHeight, double width) {
    // A column is wanted for each 240 pixels, held between 2 and 4 and never more than there are
    // videos. Width 1000 allows 4, so 5 videos get 4 columns and 3 videos get 3; width 200 still
    // puts 2 videos side by side.
    const int columns = n <= 1 ? 1 : std::min(n, std::clamp(int(std::floor(width / 240)), 2, 4));
    double w = (width - spacing * (columns - 1)) / columns;
    double h = w * 3 / 4;
    // A tile may take at most 70% of the given height, and its width shrinks with it to keep 4:3.
    // One video at width 800 would be 600 high; with a screen height of 800 it is held to 560 and
    // becomes about 747 wide.
    if (0.7 * screenHeight < h) {
        h = 0.7 * screenHeight;
        w = h * 4 / 3;
    }
    return {w, h};
}

// Copies everything into values, so the result holds no pointers to the session's members and
// stays usable while they change. The order is that of the SpaceCall, which the rows and tiles
// keep.
std::vector<CallPanelPerson> CallPanel::peopleOf(Voice &voice, VoiceSession &session) {
    const SpaceCall call = SpaceCall::live(voice, session);
    std::vector<CallPanelPerson> out;
    for (const SpacePerson &sp : call.people) {
        CallPanelPerson p;
        p.id = sp.id;
        p.me = sp.isMe;
        p.name = sp.isMe ? stelvane::words::t(QStringLiteral("You")) : sp.name;
        // Guest and mine are forced off for the user, so their own row can never read "guest" or
        // "muted for you".
        p.guest = !sp.isMe && sp.guest;
        p.muted = sp.muted;
        p.mine = !sp.isMe && sp.mutedHere;
        p.all = sp.mutedForAll;
        p.screen = sp.screen;
        p.video = sp.stream;
        if (sp.isMe) {
            p.ownName = session.myName;
        } else {
            // The SpaceCall entry is not the source of the username, so it is looked up among the
            // members by id; someone not found there simply keeps an empty one.
            for (const auto &[id, member] : session.members)
                if (id == sp.id)
                    p.username = member.username;
        }
        out.push_back(std::move(p));
    }
    return out;
}

CallPanel::CallPanel(QPointer<Voice> voice, QPointer<VoiceSession> session, bool showVideos, CallFaceSources faces,
                     QPointer<CircleBlends> blends, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _session(std::move(session)), _showVideos(showVideos),
      _faces(std::move(faces)), _blends(std::move(blends)) {
    setObjectName(QStringLiteral("call-panel"));
    // The faces fall back to the panel's own Voice, so a caller may leave the sources at their
    // default.
    if (!_faces.voice)
        _faces.voice = _voice;
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The connecting banner and the headset line stay across rebuilds.
    if (_voice) {
        auto *banner = new CallWaitBuilder(*_voice);
        banner->setObjectName(QStringLiteral("call-panel-banner"));
        _column->addWidget(banner);
    }
    auto *headset = new HeadsetLine(_voice);
    _column->addWidget(headset);
    // Comes last because each body is appended to _column, which puts it under the banner and the
    // headset line.
    _rebuild();
}

void CallPanel::_rebuildSoon() {
    if (_posted)
        return;
    _posted = true;
    // Runs on the next turn of the event loop, so several signals in a row cost one rebuild and no
    // widget is replaced in the middle of the signal that reported the change. With the panel as
    // context the call is dropped if the panel is destroyed first. The flag is cleared before
    // rebuilding, so a change during the rebuild posts another.
    QTimer::singleShot(0, this, [this] {
        _posted = false;
        _rebuild();
    });
}

// Listens to what the panel is made of: the session, its media's streams,
// the space's open room and the pictures' shapes.
void CallPanel::_follow() {
    // All connections are dropped and made anew, because the media, the room or the shapes may
    // have come, gone or been replaced since the last time. Without this each rebuild would add a
    // further connection to the same signals.
    for (const QMetaObject::Connection &c : std::as_const(_watch))
        disconnect(c);
    _watch.clear();
    if (!_session)
        return;
    _watch << connect(_session, &VoiceSession::changed, this, &CallPanel::_rebuildSoon);
    if (stelvane::voice::RtcMedia *media = _session->media) {
        using stelvane::voice::RtcMedia;
        _watch << connect(media, &RtcMedia::remoteViewsChanged, this, &CallPanel::_rebuildSoon);
        _watch << connect(media, &RtcMedia::ownCameraChanged, this, &CallPanel::_rebuildSoon);
        _watch << connect(media, &RtcMedia::ownScreenChanged, this, &CallPanel::_rebuildSoon);
        // Levels go to _levels and not to _rebuildSoon, so a change in loudness never throws the
        // rows away.
        _watch << connect(&media->levels(), &stelvane::voice::LevelsValue::changed, this, &CallPanel::_levels);
    }
    if (HangoutRoom *room = _voice ? _voice->heldHangout(_session->channel) : nullptr)
        _watch << connect(room, &HangoutRoom::changed, this, &CallPanel::_rebuildSoon);
    if (_shapes)
        _watch << connect(_shapes, &VideoShapes::changed, this, &CallPanel::_rebuildSoon);
}

// The faces alone follow the talking levels.
void CallPanel::_levels() {
    if (!_session || !_session->media)
        return;
    // The row's id is the key, "me" included. A person without a level counts as 0, which lets a
    // face fall quiet again once its entry is gone.
    const auto &levels = _session->media->levels().value();
    for (const Shown &s : _faceViews)
        if (s.face)
            s.face->setLevel(levels.get(s.id).value_or(0.0), s.muted);
}

void CallPanel::_rebuild() {
    // Must run before _follow, which connects to _shapes. When no scope is found, the shapes known
    // from before are kept.
    if (const CallObjects *objects = CallScope::peek(this))
        _shapes = objects->shapes;
    _follow();
    if (_body) {
        // Hidden at once so that it takes no room beside the new body, but destroyed only later,
        // as this may run while an event of one of its children is still being handled.
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    // Both refer into the old body, so they are cleared before the early return below. _tileBox is
    // a plain pointer, and a resize without a session would otherwise reach a deleted widget
    // through it.
    _tileBox = nullptr;
    _faceViews.clear();
    if (!_voice || !_session)
        return;
    const std::vector<CallPanelPerson> people = peopleOf(*_voice, *_session);
    std::vector<CallPanelPerson> videos;
    for (const CallPanelPerson &p : people)
        if (p.video)
            videos.push_back(p);
    // Placeholders belong to the live call alone; a panel of any other session shows none, even
    // while the live one is still reaching people.
    const int coming = _voice->liveCall() == _session ? CallWaitBuilder::coming(*_voice) : 0;
    HangoutRoom *room = _voice->heldHangout(_session->channel);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _videoCount = _showVideos ? int(videos.size()) : 0;
    if (_videoCount > 0) {
        column->addWidget(_tiles(videos));
        column->addSpacing(int(stepAt(this, 3)));
    }
    for (const CallPanelPerson &p : people)
        column->addWidget(_row(p, room));
    if (coming > 0)
        column->addWidget(_coming(coming));
    _body = body;
    _column->addWidget(body);
    // Done at the end, when the tile box is in place, since a rebuild doesn't bring a resize event
    // by itself.
    _placeTiles();
}

QWidget *CallPanel::_chip(const CallPanelPerson &p, HangoutRoom *room) const {
    // A null here means no chip, and the row leaves the space out. It takes an open room, a source
    // of blends and a blended space, and then a tag on the person.
    if (!room || !_blends || !_session || !_blends->blended(_session->channel.seed))
        return nullptr;
    std::optional<BlendTag> tag;
    // The panel calls the user "me", but the room knows them by their own id, hence the swap; the
    // role lookup in _row does the same.
    if (const HangoutPerson *known = room->person(p.me ? room->me() : p.id))
        tag = known->blend;
    if (!tag)
        return nullptr;
    auto *chip = new hangout_screen::CircleTagChip(_blends->shown(_session->channel.seed, *tag), true);
    chip->setObjectName(QStringLiteral("call-panel-chip-") + p.id);
    return chip;
}

QWidget *CallPanel::_row(const CallPanelPerson &p, HangoutRoom *room) {
    stelvane::voice::RtcMedia *media = _session->media;
    const double level = media ? media->levels().value().get(p.id).value_or(0.0) : 0.0;
    // The row reads "You", but the face is made from the user's real name in the session, with
    // "You" only while that name is empty.
    const QString faceName = p.me ? (p.ownName.isEmpty() ? stelvane::words::t(QStringLiteral("You")) : p.ownName) : p.name;
    CallFace *face = callFace(_faces, _session->channel, p.id, faceName, avatar, {level, p.muted, p.username});
    _faceViews.push_back({p.id, p.muted, face});
    // The face keeps a little room for its ripples; the badge stands on the
    // face's own square, not the ripples'.
    const int side = int(std::ceil(avatar));
    // The slot is a square that is never smaller than the avatar. A face asking for 68 by 60 gets
    // a slot of 68, and the badge then moves in by (68 - 52) / 2 = 8 to cover the picture itself.
    const QSize drawn = face->sizeHint().expandedTo(QSize(side, side));
    const int around = std::max(drawn.width(), drawn.height());
    auto *slot = new QWidget;
    slot->setObjectName(QStringLiteral("call-panel-face-") + p.id);
    slot->setFixedSize(around, around);
    face->setParent(slot);
    face->setGeometry(0, 0, around, around);
    auto *square = new QWidget;
    square->setFixedSize(side, side);
    auto *badge = new hangout_screen::LinkBadge(media, p.id, square, avatar, slot);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->move((around - side) / 2, (around - side) / 2);
    badge->raise();
    std::optional<QColor> ink;
    if (room) {
        // A role without a shown colour leaves ink empty, and NameLine then uses the normal text
        // colour. With a theme the colour goes through roleInk; without one it is used as it is.
        const Role role = room->roster().roleOf(p.me ? room->me() : p.id);
        const brisomar::TokensPtr t = tokensAt(this);
        if (role.shownColor())
            ink = t ? hangout_screen::roleInk(*t, role) : std::optional<QColor>(QColor(*role.shownColor()));
    }
    // The closure copies the id and name, because p doesn't outlive the rebuild, and holds the two
    // objects weakly, so it may be called after they are gone.
    QPointer<Voice> v = _voice;
    QPointer<VoiceSession> s = _session;
    auto open = [v, s, id = p.id, name = p.name](QWidget *context) { showPerson(context, v, s, id, name); };
    return new CallPanelRow(p, slot, p.name, ink, _chip(p, room), new LinkWordsLine(_session, p.id), std::move(open));
}

QWidget *CallPanel::_tiles(const std::vector<CallPanelPerson> &videos) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("call-panel-videos"));
    for (const CallPanelPerson &p : videos) {
        CallPanelTile::Shown shown;
        shown.label =
            p.guest ? stelvane::words::t(QStringLiteral("{name} (guest)")).replace(QStringLiteral("{name}"), p.name) : p.name;
        shown.muted = p.muted;
        shown.muteIcon = callPanelMuteIcon(p);
        shown.stream = p.video;
        // Only the user's own camera is mirrored, as in a looking glass; a mirrored screen would
        // show its text backwards.
        shown.mirror = p.me && !p.screen;
        shown.screen = p.screen;
        QPointer<Voice> v = _voice;
        QPointer<VoiceSession> s = _session;
        shown.tap = [v, s, id = p.id, name = p.name](QWidget *context) { showPerson(context, v, s, id, name); };
        QList<TileTool> tools;
        // Camera tools go on the user's own camera tile alone. They are chosen before shown is
        // moved into the tile, since its fields can't be relied on afterwards.
        if (shown.mirror && _session->video && !_session->screen)
            tools = ownVideoTools([v, box] { showCameraChoices(box, v); }, {});
        auto *tile = new CallPanelTile(std::move(shown));
        auto *wrapped = new TileTools(tools, tile, box);
        wrapped->setObjectName(QStringLiteral("video-") + p.id);
    }
    _tileBox = box;
    return box;
}

QWidget *CallPanel::_coming(int count) const {
    const brisomar::TokensPtr t = tokensAt(this);
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    const int s3 = int(stepAt(this, 3));
    column->setContentsMargins(s3, 0, s3, 0);
    column->setSpacing(0);
    for (int i = 0; i < count; ++i)
        column->addWidget(SkeletonPeople::row(t.get(), i, false, int(avatar)));
    // The single form has its own phrase instead of a count of 1, so each language can word it
    // properly.
    const QString label = count == 1 ? stelvane::words::t(QStringLiteral("1 person in the call"))
                                     : stelvane::words::t(QStringLiteral("{count} people in the call"))
                                           .replace(QStringLiteral("{count}"), QString::number(count));
    auto *skeleton = new kit::Skeleton(rows, label);
    skeleton->setObjectName(QStringLiteral("call-coming"));
    return skeleton;
}

// The tiles flow in rows, centred, a spacing step apart both ways.
void CallPanel::_placeTiles() {
    if (!_tileBox)
        return;
    // Direct children only, so that the index in this list is the tile's place in the flow and
    // nothing nested inside a tile is counted.
    const QList<TileTools *> tiles = _tileBox->findChildren<TileTools *>(Qt::FindDirectChildrenOnly);
    const double gap = stepAt(this, 2);
    const double W = std::max(1, width());
    const QWidget *top = window();
    const double H = top ? top->height() : 800;
    const QSizeF size = videoTile(int(tiles.size()), gap, H, W);
    // The gap is added to both sides of the division because a row has one gap fewer than tiles.
    // At width 1000 with a gap of 8, 5 tiles are 244 wide, and 1008 / 252 gives 4 in a row.
    const int perRow = std::max(1, int(std::floor((W + gap) / (size.width() + gap))));
    double y = 0;
    for (int first = 0; first < tiles.size(); first += perRow) {
        const int inRow = std::min(perRow, int(tiles.size()) - first);
        // A last row that isn't full is centred by its own width: in that example the fifth tile
        // alone starts at x (1000 - 244) / 2 = 378.
        const double rowWidth = inRow * size.width() + (inRow - 1) * gap;
        double x = (W - rowWidth) / 2;
        for (int i = 0; i < inRow; ++i, x += size.width() + gap)
            tiles[first + i]->setGeometry(QRectF(x, y, size.width(), size.height()).toRect());
        y += size.height() + gap;
    }
    // Takes back the gap added after the last row: two rows of 183 with a gap of 8 end at y 382,
    // which makes the box 374 high. The tiles are placed by hand and not by a layout, so the box
    // needs this height set to claim its room in the column.
    _tileBox->setFixedHeight(std::max(0, int(std::ceil(y - gap))));
}

void CallPanel::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _placeTiles();
}

QSize CallPanel::sizeHint() const { return {360, QWidget::sizeHint().height()}; }

QList<CallPanelRow *> CallPanel::rows() const { return findChildren<CallPanelRow *>(); }

// Gives null for an unknown id. The row belongs to the current body, so the pointer shouldn't be
// kept past the next change of the call.
CallPanelRow *CallPanel::rowOf(const QString &id) const {
    for (CallPanelRow *row : rows())
        if (row->person().id == id)
            return row;
    return nullptr;
}

QList<CallPanelTile *> CallPanel::tiles() const { return findChildren<CallPanelTile *>(); }

QWidget *CallPanel::coming() const { return findChild<QWidget *>(QStringLiteral("call-coming")); }

QScrollArea *scrollingPanel(CallPanel *panel, int bottom, const QString &name) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The steps are read from the panel, as the new content widget isn't under any theme yet.
    const int s1 = int(stepAt(panel, 1)), s3 = int(stepAt(panel, 3));
    column->setContentsMargins(s3, s1, s3, bottom);
    column->setSpacing(0);
    column->addWidget(panel);
    // When the panel is shorter than the view, the stretch takes the spare height and the rows
    // stay at the top.
    column->addStretch(1);
    // Made without a parent, so the caller has to place or delete it. It takes over the content,
    // and with it the panel, which is destroyed along with the scroll area.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, which is what makes the panel place its tiles
    // anew; with no sideways bar, the rows have to fit that width by cutting their text.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The ground under the page shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace quorvel
