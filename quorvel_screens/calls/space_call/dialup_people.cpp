/*
 * Paints and wires the widgets that show who is in a space, in the retro palette. DialupPeople
 * builds its rows once, in the constructor; after that a LevelsValue change runs _follow, which
 * looks up each person's level and hands it to the row, and the row passes it to its ripples and
 * speaker mark. DialupPeopleStrip shows the same people as one line and reports presses through
 * its callback, while DialupFoot watches its surroundings and frames its child when they are
 * retro. Both people widgets keep their own copy of the list and have no setter for it, so a
 * changed list needs a new widget.
 */
#include "quorvel_screens/calls/space_call/dialup_people.h"

#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/me/faces/voice_ripples.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_voice/rtc/levels_value.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace quorvel::space_design {

namespace {

brisomar::DialupColors paletteOf(QWidget *w) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w))
        return brisomar::DialupColors::of(*t);
    // Without a theme around the widget, these fixed colours stand in. Just the fields that the
    // painters here read are filled, so a painter that starts using another colour needs a
    // fallback for it here as well.
    brisomar::DialupColors c;
    c.chrome = QColor(0xc0, 0xc0, 0xc0);
    c.onChrome = c.ink = Qt::black;
    c.ink3 = Qt::darkGray;
    c.bevelHi = Qt::white;
    c.nameMine = Qt::black;
    return c;
}

// The compact message lines' text size for a base, grown with the text size setting.
QFont lineFont(const QWidget *w, double base, bool bold) {
    // At scale 1 a base of 16 gives 16 * 0.88 = 14.08, so 14 px, and a base of 15 gives 13 px. The
    // floor of 1 is there because setPixelSize needs a value above zero.
    QFont f = w->font();
    f.setPixelSize(std::max(1, int(std::lround(base * 0.88 * conversation::pieces_look::scale(w)))));
    f.setBold(bold);
    return f;
}

// A level must be above this to count as talking; exactly 0.04 still leaves the speaker at rest.
constexpr double kTalking = 0.04;

// One person: the speaker slot and the name, pressable.
class HereRow : public kit::Restyled<QWidget> {
public:
    // Only a person in the call gets a speaker and ripples. For everyone else both pointers stay
    // null, which setLevel, applyTokens and place check first. The name's position does not depend
    // on it, so names line up whether or not the slot is filled.
    HereRow(HerePerson p, std::function<void(const HerePerson &)> onTap, QWidget *parent = nullptr)
        : Restyled(parent), person(std::move(p)), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("dialup-person-") + person.id);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setAccessibleName(hereLabel(person));
        // With this policy Qt delivers right button events to the mouse handlers.
        // mouseReleaseEvent does not look at the button, so a right click opens the person just as
        // a left click does.
        setContextMenuPolicy(Qt::PreventContextMenu);
        if (person.voice) {
            // The row has no parent yet when _build creates it, so this ink may be the fallback
            // colour. applyTokens replaces it once the row receives its theme tokens.
            speaker = new SpeakerMark(paletteOf(this).ink, false);
            speaker->setFixedSize(16, 14);
            ripples = new faces::VoiceRipples(speaker, 8, std::nullopt, this);
        }
    }
    // The ripples get the raw level, the speaker just a yes or no: 0.05 lights it, 0.03 does not.
    // Does nothing for a person without a speaker.
    void setLevel(double level) {
        if (!ripples)
            return;
        ripples->setLevel(level, false);
        speaker->setTalking(level > kTalking);
    }
    HerePerson person;
    SpeakerMark *speaker = nullptr;
    faces::VoiceRipples *ripples = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void applyTokens(const brisomar::Tokens &t) override {
        if (speaker)
            speaker->setColour(brisomar::DialupColors::of(t).ink);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const brisomar::DialupColors c = paletteOf(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The numbers are an 8 px margin, an 18 px speaker slot and a 6 px gap at the start, and 8
        // px at the end. In a row 200 wide the name runs from 32 to 192, or from 8 to 168 when
        // read right to left. place() centres the ripples in the same slot, so the two must change
        // together.
        const QRect text = rtl ? QRect(8, 0, width() - 8 - 8 - 18 - 6, height())
                               : QRect(8 + 18 + 6, 0, width() - 8 - 8 - 18 - 6, height());
        const QFont f = lineFont(this, 16, person.me);
        p.setFont(f);
        p.setPen(person.me ? c.nameMine : c.ink);
        // A name is drawn as the text it is.
        const QString name = QFontMetrics(f).elidedText(conversation::message_line::lineName(person.name),
                                                        Qt::ElideRight, std::max(0, text.width()));
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, name);
        if (hasFocus()) {
            p.setPen(QPen(c.ink, 1, Qt::DotLine));
            p.drawRect(rect().adjusted(1, 1, -2, -2));
        }
    }
    // The press counts on release and only inside the row, so sliding off before letting go
    // cancels it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (rect().contains(e->position().toPoint()) && _onTap)
            _onTap(person);
    }
    void contextMenuEvent(QContextMenuEvent *) override {
        if (_onTap)
            _onTap(person);
    }
    // A key is consumed only when there is a callback to run; otherwise it goes to the base class,
    // which lets a parent widget handle it.
    void keyPressEvent(QKeyEvent *e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
             e->key() == Qt::Key_Menu) && _onTap) {
            _onTap(person);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    void place() {
        if (!ripples)
            return;
        const QSize s = ripples->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The middle of the 18 px slot after the 8 px margin: 17 from the left edge, or 183 in a
        // row 200 wide when read right to left. The ripples are wider than the slot if their size
        // hint says so, and stay centred on it.
        const double slotCentre = rtl ? width() - 8 - 9 : 8 + 9;
        ripples->setGeometry(int(std::lround(slotCentre - s.width() / 2.0)), (height() - s.height()) / 2, s.width(),
                             s.height());
    }
    std::function<void(const HerePerson &)> _onTap;
};

} // namespace

// All coordinates are fractions of the box, so the shape scales with the widget. In a 16 × 14 box
// the back plate spans y 4.9 to 9.1 and the cone opens to y 1.12 to 12.88 at x = 8, which leaves
// the right half free for the waves.
SpeakerShape speakerShape(QSizeF box, bool talking) {
    const double w = box.width(), h = box.height();
    SpeakerShape s;
    s.body.moveTo(0, 0.35 * h);
    s.body.lineTo(0.22 * w, 0.35 * h);
    s.body.lineTo(0.5 * w, 0.08 * h);
    s.body.lineTo(0.5 * w, 0.92 * h);
    s.body.lineTo(0.22 * w, 0.65 * h);
    s.body.lineTo(0, 0.65 * h);
    s.body.closeSubpath();
    if (talking) {
        // From −0.9 rad through 1.8 rad towards positive y: Qt counts angles
        // the other way round.
        const double start = 0.9 * 180 / std::numbers::pi, sweep = -1.8 * 180 / std::numbers::pi;
        // Both arcs share the box's centre. In a 16 × 14 box the inner ellipse is 8 × 7 and the
        // outer 15.2 × 13.3, so the outer wave ends at x = 15.6, still inside. The angles run from
        // about 51.6° above the horizontal to 51.6° below it.
        for (const double k : {0.5, 0.95}) {
            const QRectF r(0.5 * w - k * w / 2, 0.5 * h - k * h / 2, k * w, k * h);
            QPainterPath arc;
            arc.arcMoveTo(r, start);
            arc.arcTo(r, start, sweep);
            s.waves.push_back(arc);
        }
    }
    return s;
}

// In a 10 × 10 box the open triangle is (0, 2), (10, 2), (5, 8.5) and the closed one (2, 0), (8.5,
// 5), (2, 10).
QPolygonF triangleShape(QSizeF box, bool open) {
    const double w = box.width(), h = box.height();
    if (open)
        return QPolygonF({QPointF(0, 0.2 * h), QPointF(w, 0.2 * h), QPointF(0.5 * w, 0.85 * h)});
    return QPolygonF({QPointF(0.2 * w, 0), QPointF(0.85 * w, 0.5 * h), QPointF(0.2 * w, h)});
}

QString hereTitle(int count) { return QStringLiteral("People Here: %1").arg(count); }

QString hereLabel(const HerePerson &person) {
    return person.voice ? person.name + QStringLiteral(", in voice") : person.name;
}

// SpeakerMark

SpeakerMark::SpeakerMark(QColor colour, bool talking, QWidget *parent)
    : QWidget(parent), _colour(colour), _talking(talking) {
    // Presses pass through the mark to the widget below it, so a click on the speaker still counts
    // as a click on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeakerMark::setColour(QColor colour) {
    if (colour == _colour)
        return;
    _colour = colour;
    update();
}

// Called for every level update, so an unchanged state returns before asking for a repaint.
void SpeakerMark::setTalking(bool talking) {
    if (talking == _talking)
        return;
    _talking = talking;
    update();
}

void SpeakerMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // It faces the name: mirrored from right to left.
    if (layoutDirection() == Qt::RightToLeft) {
        // Maps x to width - x, so the waves, drawn on the right of the box, come out on the left.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    const SpeakerShape s = speakerShape(size(), _talking);
    const QPen outline(_colour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    p.setBrush(_talking ? QBrush(_colour) : Qt::NoBrush);
    p.drawPath(s.body);
    // The waves are open arcs. With the body's brush still set, drawPath would close and fill them
    // as solid segments.
    p.setBrush(Qt::NoBrush);
    for (const QPainterPath &wave : s.waves)
        p.drawPath(wave);
}

// TriangleMark

TriangleMark::TriangleMark(QColor colour, bool open, QWidget *parent) : QWidget(parent), _colour(colour), _open(open) {
    // The strip beneath handles the press, wherever on it the pointer lands.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TriangleMark::setColour(QColor colour) {
    if (colour == _colour)
        return;
    _colour = colour;
    update();
}

void TriangleMark::setOpen(bool open) {
    if (open == _open)
        return;
    _open = open;
    update();
}

void TriangleMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_colour);
    // Closed, it points along the reading direction.
    if (!_open && layoutDirection() == Qt::RightToLeft) {
        // Only the closed triangle is flipped; the open one is symmetric about its vertical axis,
        // so mirroring would change nothing.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.drawPolygon(triangleShape(size(), _open));
}

// DialupPeople

DialupPeople::DialupPeople(std::vector<HerePerson> people, bool withTitle, std::function<void(const HerePerson &)> onTap,
                           QPointer<stelvane::voice::LevelsValue> levels, QWidget *parent)
    : QWidget(parent), _people(std::move(people)), _withTitle(withTitle), _onTap(std::move(onTap)),
      _levels(std::move(levels)) {
    setObjectName(QStringLiteral("dialup-people"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Builds from the members set in the initialiser list, including the levels, so rows start
    // with the current level rather than waiting for the first change signal.
    _build();
    if (_levels)
        connect(_levels, &stelvane::voice::LevelsValue::changed, this, &DialupPeople::_follow);
}

// The user's own entry is looked up under "me", whatever id the person carries. No levels object,
// or no entry for the person, gives 0, which is below the talking threshold.
double DialupPeople::_levelOf(const HerePerson &p) const {
    if (!_levels)
        return 0;
    const auto &entries = _levels->value().entries();
    const QString key = p.me ? QStringLiteral("me") : p.id;
    for (const auto &[id, level] : entries)
        if (id == key)
            return level;
    return 0;
}

void DialupPeople::_build() {
    if (_withTitle) {
        auto *title = new QWidget;
        title->setObjectName(QStringLiteral("dialup-people-title"));
        title->setFixedHeight(32);
        title->setAccessibleName(hereTitle(int(_people.size())));
        auto *titleLine = new QVBoxLayout(title);
        titleLine->setContentsMargins(0, 0, 0, 0);
        // Painted: the count and the chrome's ink.
        struct TitleText : QWidget {
            QString text;
            void paintEvent(QPaintEvent *) override {
                QPainter p(this);
                p.fillRect(rect(), paletteOf(this).chrome);
                p.setFont(lineFont(this, 15, true));
                p.setPen(paletteOf(this).onChrome);
                p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                           text);
            }
        };
        // The count is written once from the list given at construction; TitleText has no way to
        // follow a later change.
        auto *text = new TitleText;
        text->text = hereTitle(int(_people.size()));
        titleLine->addWidget(text);
        _column->addWidget(title);
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Rows are added in the order of the list. The level is set before the row is shown, so
    // someone already talking appears lit at once.
    for (const HerePerson &p : _people) {
        auto *row = new HereRow(p, _onTap);
        row->setLevel(_levelOf(p));
        _rows << row;
        rows->addWidget(row);
    }
    // The scroll area stretches the list to its own height. This takes up the spare room, so a
    // short list stays at the top instead of spreading out.
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dialup-people-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the widget's background fill on, so switching it off has to
    // come after this call.
    scroll->setWidget(list);
    // The scroll area fills its widget; the ground shows through instead.
    list->setAutoFillBackground(false);
    _column->addWidget(kit::sunken(scroll), 1);
}

// The casts to HereRow here and in the lookups below hold because _build is the one place that
// adds to _rows and it adds nothing else. The header stores plain QWidget pointers because HereRow
// is private to the implementation.
void DialupPeople::_follow() {
    for (const QPointer<QWidget> &w : _rows)
        if (w)
            static_cast<HereRow *>(w.data())->setLevel(_levelOf(static_cast<HereRow *>(w.data())->person));
}

// Null has two meanings: nobody has this id, or the person has a row but is not in the call. If
// two people shared an id, the first row would answer.
SpeakerMark *DialupPeople::speakerOf(const QString &id) const {
    for (const QPointer<QWidget> &w : _rows)
        if (w && static_cast<HereRow *>(w.data())->person.id == id)
            return static_cast<HereRow *>(w.data())->speaker;
    return nullptr;
}

QWidget *DialupPeople::rowOf(const QString &id) const {
    for (const QPointer<QWidget> &w : _rows)
        if (w && static_cast<HereRow *>(w.data())->person.id == id)
            return w;
    return nullptr;
}

bool DialupPeople::event(QEvent *e) { return QWidget::event(e); }

// DialupPeopleStrip

DialupPeopleStrip::DialupPeopleStrip(std::vector<HerePerson> people, bool open, std::function<void()> onToggle,
                                     QWidget *parent)
    : Restyled(parent), _people(std::move(people)), _open(open), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("dialup-people-strip"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The open state goes into the label and the triangle here and the strip does not change it by
    // itself. A toggle just calls onToggle, and the owner has to supply a strip with the new
    // state.
    setAccessibleName(hereTitle(int(_people.size())) +
                      (_open ? QStringLiteral(". Hide who is here") : QStringLiteral(". Show who is here")));
    _triangle = new TriangleMark(paletteOf(this).onChrome, _open, this);
    _triangle->setFixedSize(10, 10);
}

void DialupPeopleStrip::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _placeTriangle();
}

// A change of reading direction moves the triangle to the other end without a resize, so
// resizeEvent alone would leave it behind.
void DialupPeopleStrip::changeEvent(QEvent *e) {
    Restyled::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        _placeTriangle();
}

// In a strip 300 wide and 44 high the triangle sits at x = 10, or at 280 when mirrored, and at y =
// 17. paintEvent reserves the same 10 px margin and 10 px width before its words.
void DialupPeopleStrip::_placeTriangle() {
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 10 - 10 : 10;
    _triangle->move(x, (height() - 10) / 2);
}

QString DialupPeopleStrip::names() const {
    QStringList out;
    for (const HerePerson &p : _people)
        out << p.name;
    return out.join(QStringLiteral(", "));
}

// The vertical policy is fixed, so this height is the one used. It grows past 44 with large text:
// a font 40 high gives 52.
QSize DialupPeopleStrip::sizeHint() const {
    const QFontMetrics fm(lineFont(this, 15, true));
    return {200, std::max(44, fm.height() + 12)};
}

void DialupPeopleStrip::applyTokens(const brisomar::Tokens &t) {
    _triangle->setColour(brisomar::DialupColors::of(t).onChrome);
    update();
}

void DialupPeopleStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::DialupColors c = paletteOf(this);
    // A bar of the chrome, where its ink reads.
    p.fillRect(rect(), c.chrome);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Laid out from the start edge, mirrored for right to left.
    auto at = [&](double x, double w) { return rtl ? width() - x - w : x; };
    // The triangle is its own mark at the start; the words follow it.
    double x = 10;
    // Steps over the triangle's width and an 8 px gap, so the title starts at 28 from the start
    // edge.
    x += 10 + 8;
    const QFont title = lineFont(this, 15, true);
    const QString head = hereTitle(int(_people.size()));
    const double headW = QFontMetricsF(title).horizontalAdvance(head);
    p.setFont(title);
    p.setPen(c.onChrome);
    p.drawText(QRectF(at(x, headW), 0, headW, height()), Qt::AlignVCenter | Qt::TextSingleLine, head);
    x += headW + 10;
    // What remains after the title: in a strip 300 wide with a 100 px title, x is 138 and the
    // names get 152. On a very narrow strip it stops at 0 instead of turning negative.
    const double rest = std::max(0.0, width() - x - 10);
    const QFont small = lineFont(this, 14, false);
    p.setFont(small);
    p.setPen(c.ink3);
    // Names are drawn as the text they are.
    const QString line = QFontMetrics(small).elidedText(names(), Qt::ElideRight, int(rest));
    p.drawText(QRectF(at(x, rest), 0, rest, height()),
               Qt::AlignVCenter | Qt::TextSingleLine | (rtl ? Qt::AlignRight : Qt::AlignLeft), line);
    if (hasFocus()) {
        p.setPen(QPen(c.onChrome, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void DialupPeopleStrip::mouseReleaseEvent(QMouseEvent *e) {
    if (rect().contains(e->position().toPoint()) && _onToggle)
        _onToggle();
}

void DialupPeopleStrip::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && _onToggle) {
        _onToggle();
        return;
    }
    QWidget::keyPressEvent(e);
}

// DialupFoot

DialupFoot::DialupFoot(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("dialup-foot"));
    _lay = new QVBoxLayout(this);
    _lay->setContentsMargins(0, 0, 0, 0);
    _lay->setSpacing(0);
    // The retro panel's style region; it adds nothing outside the chrome.
    _lay->addWidget(new kit::DialupPanel(_child));
}

// The base class handles the event first, then the frame is worked out again. These are the
// moments at which the surrounding style, and so the answer of isDialup, may have changed.
bool DialupFoot::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == QEvent::ParentChange ||
        kit::isStyleEvent(e))
        _settle();
    return handled;
}

// Returns early when neither the chrome nor the ring thickness changed, so the many events that
// lead here do not each cause a new layout pass.
void DialupFoot::_settle() {
    const bool framed = kit::dialup::isDialup(this);
    const double dpr = devicePixelRatioF();
    const double ring = brisomar::bevel::ringOf(dpr);
    if (framed == _framed && ring == _ring)
        return;
    _framed = framed;
    _ring = ring;
    // The margin keeps the child off the highlight rule. It is rounded up because margins are
    // whole pixels: a ring of 1.5 reserves 2, and paintEvent fills the row the child leaves free
    // with chrome.
    _lay->setContentsMargins(0, framed ? int(std::ceil(ring)) : 0, 0, 0);
    update();
}

void DialupFoot::paintEvent(QPaintEvent *) {
    if (!_framed)
        return;
    QPainter p(this);
    const brisomar::DialupColors c = paletteOf(this);
    p.fillRect(rect(), c.chrome);
    p.fillRect(QRectF(0, 0, width(), _ring), c.bevelHi);
}

} // namespace quorvel::space_design
