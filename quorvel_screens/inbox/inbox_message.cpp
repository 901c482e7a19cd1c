/*
 * Draws the messages of an outside network's chat, as a flat line (inboxLine) or as a bubble
 * (InboxBubble), together with the parts they are made of: text, quotes, faces, media, reactions
 * and the profile card. Parts built on InboxPiece take sizes and colours from the theme in
 * restyle, which runs again on polish, show, font and token changes. The bubble has no layout of
 * its own: place() both measures and positions its children, so the height it reports and the
 * height it uses agree. Parts that change size later queue a relayout of the chat list above them.
 * Decoded pictures are shared between media views through one table.
 */
#include "quorvel_screens/inbox/inbox_message.h"

#include "quorvel_screens/kit/rounded_fill.h"

#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/inbox/inbox_cards.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_screens/inbox/inbox_rows.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/skeleton.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/inbox/linked_chats.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/text_scale.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>

namespace quorvel::inbox_screens {

namespace {

// Multiplies the alpha the colour already has rather than replacing it, with the factor held
// between 0 and 1: a colour at 0.5 with a = 0.8 ends at 0.4.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}

brisomar::TokensPtr themeOf(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// The fallback serves a widget with no theme in reach, such as a part built before it gets its
// parent.
QColor inkOf(const QWidget *w, const QString &name, QColor fallback) {
    if (const auto t = themeOf(w))
        return t->color(name);
    return fallback;
}

double remOf(const brisomar::Tokens &t) { return t.lenOf(QStringLiteral("1rem")); }

} // namespace

// ---- the theme-following base ----

bool InboxPiece::event(QEvent *e) {
    // A font change too: the fonts of the parts are made from the piece's
    // own, which the app's font may reach only after they were made.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == QEvent::FontChange ||
        e->type() == brisomar::TokensChangedEvent::eventType())
        restyleNow();
    return QWidget::event(e);
}

// Does nothing while no theme is found, so a piece built without a parent keeps its first sizes
// until a later event arrives with the theme in reach.
void InboxPiece::restyleNow() {
    brisomar::tokenGuard([&] {
        if (const auto t = themeOf(this))
            restyle(*t);
    });
}

// ---- plain text ----

namespace {
// This and marginsWidth need the widget to have a layout already; InboxText makes its own in the
// constructor. The margins are counted because a caller may set them afterwards, as
// lineStateFooter does with 2 px on top.
int marginsHeight(const QWidget *w) {
    const QMargins m = w->layout()->contentsMargins();
    return m.top() + m.bottom();
}
int marginsWidth(const QWidget *w) {
    const QMargins m = w->layout()->contentsMargins();
    return m.left() + m.right();
}
} // namespace

InboxText::InboxText(QString text, QString size, QString ink, int weight, QWidget *parent)
    : InboxPiece(parent), _label(new QLabel(this)), _text(std::move(text)), _size(std::move(size)),
      _ink(std::move(ink)), _weight(weight) {
    _label->setTextFormat(Qt::PlainText); // outside texts never render as rich text
    _label->setText(_text);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(_label);
}

void InboxText::setText(const QString &text) {
    _text = text;
    elide();
}

void InboxText::setLines(int most) {
    _lines = most;
    // A layout's item asks the label, not this widget, for the height at a
    // width: only a wrapping label answers, so two or more lines wrap too
    // (the shown text is already cut to its lines).
    _label->setWordWrap(most != 1);
    elide();
}

// Works out the label's text from _text, which stays whole, so that widening the widget brings
// back what was cut. One line is elided, two or more are wrapped up to the limit, and the full
// text is shown for no limit or when several lines have no room yet. It has to run again after a
// change of text, font, width or limit.
void InboxText::elide() {
    const QFontMetrics fm(_label->font());
    // The label's room: the width inside the margins.
    const int room = width() - marginsWidth(this);
    if (_lines == 1) {
        // Line breaks become spaces, as a single line has nowhere to put them. The tooltip carries
        // the text only when something was cut, and is cleared otherwise.
        const QString one = QString(_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        _label->setText(fm.elidedText(one, Qt::ElideRight, std::max(1, room)));
        _label->setToolTip(_label->text() == one ? QString() : one);
    } else if (_lines > 1 && room > 0) {
        // At most that many lines, the last cut with an ellipsis.
        QTextLayout layout(_text, _label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QString shown;
        for (int n = 0; n < _lines; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(room);
            QString part = _text.mid(line.textStart(), line.textLength());
            // Only the last permitted line is elided, and only when text remains after it:
            // everything from its start onwards is then joined and cut to the room. With a limit
            // of 2 and text for four lines, the first line stays as broken and the second ends in
            // the ellipsis.
            if (n == _lines - 1 && line.textStart() + line.textLength() < _text.size())
                part = fm.elidedText(_text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                     Qt::ElideRight, room);
            // The breaks found here are written into the label as newlines, so sizeHint can count
            // the rows by counting them.
            shown += (n ? QStringLiteral("\n") : QString()) + part.trimmed();
        }
        layout.endLayout();
        _label->setText(shown);
    } else {
        _label->setText(_text);
    }
    updateGeometry();
}

// The colour is the override when one is set, else the named token, with "danger" taken from the
// app's own colours; _opacity is applied on top. elide() comes last because it measures with the
// font set here.
void InboxText::restyle(const brisomar::Tokens &t) {
    QFont f = conversation::pieces_look::textFont(this, _size);
    f.setWeight(QFont::Weight(_weight));
    _label->setFont(f);
    const QColor named = _ink == QLatin1String("danger") ? kit::app_colors::danger(t) : t.color(_ink);
    const QColor ink = withAlpha(_override.value_or(named), _opacity);
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, ink);
    _label->setPalette(pal);
    // The palette alone is not always kept (some lists have a style sheet):
    // name the colour on the label itself.
    const QString sheet = QStringLiteral("color: %1").arg(ink.name(QColor::HexArgb));
    // Setting a style sheet makes Qt style the label again, so an unchanged one is not set a
    // second time.
    if (_label->styleSheet() != sheet)
        _label->setStyleSheet(sheet);
    elide();
}

void InboxText::resizeEvent(QResizeEvent *e) {
    InboxPiece::resizeEvent(e);
    if (_lines >= 1)
        elide();
}

bool InboxText::hasHeightForWidth() const { return _lines >= 2 || (_lines == 0 && _label->wordWrap()); }
// With a limit of two or more, the text is laid out afresh at w, because the label holds a text
// cut for the present width. At least one row is counted, so an empty text still takes a line's
// height. Three rows at a line spacing of 18 without margins give 54.
int InboxText::heightForWidth(int w) const {
    if (_lines >= 2) {
        // As many lines as the text takes at this width, at most _lines.
        QTextLayout layout(_text, _label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int n = 0;
        while (n < _lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, w - marginsWidth(this)));
            ++n;
        }
        layout.endLayout();
        return QFontMetrics(_label->font()).lineSpacing() * std::max(1, n) + marginsHeight(this);
    }
    // QLabel answers -1 when it does not wrap; the height of its size hint is used then.
    const int h = _label->heightForWidth(std::max(1, w - marginsWidth(this)));
    return (h > 0 ? h : _label->sizeHint().height()) + marginsHeight(this);
}
// With a line limit the width comes from the longest line of the full text, not of the cut one, so
// an elided text still asks for the room it would need. The 2 px are slack, so that a text that
// just fits is not elided.
QSize InboxText::sizeHint() const {
    const QFontMetrics fm(_label->font());
    if (_lines >= 1) {
        int widest = 0;
        const QStringList lines = _text.split(QLatin1Char('\n'));
        for (const QString &l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        const int rows = _lines == 1 ? 1 : std::min<int>(_lines, std::max<int>(1, int(lines.size())));
        // Takes the larger of two counts: the text's own lines up to the limit, and the rows now
        // in the label. A single paragraph that was wrapped into two rows counts as 2.
        const int shownRows = _lines == 1 ? 1 : std::max(rows, int(_label->text().count(QLatin1Char('\n')) + 1));
        return {widest + 2 + marginsWidth(this), fm.lineSpacing() * shownRows + marginsHeight(this)};
    }
    return _label->sizeHint() + QSize(marginsWidth(this), marginsHeight(this));
}
// The small width lets a narrow row squeeze the text until it elides, instead of being pushed wide
// by it. With a line limit the height stays that of the size hint.
QSize InboxText::minimumSizeHint() const {
    const QFontMetrics fm(_label->font());
    if (_lines >= 1)
        return {20, sizeHint().height()};
    return QSize(20, fm.height() + marginsHeight(this));
}

// ---- face and quote ----

namespace {

// The user's own face: the network's photo of them, else their profile's
// picture, else their initials; named by the profile, else the account.
// Made again whenever the profile changes.
class InboxOwnFace : public QWidget {
public:
    InboxOwnFace(QPointer<InboxNetwork> network, QString id, QPointer<Me> me, double size)
        : _network(std::move(network)), _id(std::move(id)), _me(std::move(me)), _size(size) {
        setObjectName(QStringLiteral("inbox-face"));
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        build();
        // The connection has this widget as its receiver, so it ends together with the face.
        if (_me)
            connect(_me, &Me::changed, this, [this] { build(); });
    }
    QString shownName() const { return _name; }

private:
    void build() {
        QString account = _network && _network->account() ? *_network->account() : QString();
        if (account.startsWith(QLatin1Char('@')))
            account.remove(0, 1);
        _name = _me && !_me->shownName().isEmpty() ? _me->shownName() : account;
        if (_name.isEmpty())
            _name = QStringLiteral("You");
        const QString photo = _network && !_id.isEmpty() ? _network->faceOf(_id).value_or(QString()) : QString();
        QWidget *face = nullptr;
        // The profile's picture is tried only when the network has no photo. faceOfPicture may
        // give null, and the Avatar below then covers what is left: a network photo, or no picture
        // at all.
        if (photo.isEmpty() && _me)
            face = kit::flat_line::faceOfPicture(this, _me->pictureSharp(), _size);
        if (!face) {
            const QString net = _network ? _network->id() : QString();
            // The key joins the network's id and the person's, so equal ids on two networks stay
            // apart. Without a person's id the name takes its place.
            face = new kit::Avatar({kit::FacePerson{net + QLatin1Char(':') + (_id.isEmpty() ? _name : _id), _name, photo}},
                                   _size);
        }
        face->setObjectName(QStringLiteral("inbox-own-face"));
        // build() also runs from a signal, so the old face is deleted later rather than on the
        // spot. Hiding it at once keeps the two faces from showing side by side until then.
        if (_face) {
            _face->hide();
            _face->deleteLater();
        }
        _face = face;
        layout()->addWidget(face);
        face->show();
        updateGeometry();
    }

    QPointer<InboxNetwork> _network;
    QString _id;
    QPointer<Me> _me;
    double _size;
    QString _name;
    QPointer<QWidget> _face;
};

} // namespace

// The user's face follows later profile changes only when a Me object is given. Otherwise a plain
// Avatar is made from the values of this moment.
QWidget *inboxFace(InboxNetwork *network, const QString &id, const QString &name, bool mine, double size,
                   QPointer<Me> me) {
    if (mine && me)
        return new InboxOwnFace(QPointer<InboxNetwork>(network), id, std::move(me), size);
    QString photo;
    if (network && !id.isEmpty())
        photo = network->faceOf(id).value_or(QString());
    const QString net = network ? network->id() : QString();
    QString shown = name;
    // An own face without a name is called by the account, less a leading "@", and by "You" when
    // there is no account either: "@ann" becomes "ann".
    if (mine && shown.isEmpty())
        shown = network && network->account() ? QString(*network->account()).remove(0, network->account()->startsWith(QLatin1Char('@')) ? 1 : 0)
                                              : QString();
    if (mine && shown.isEmpty())
        shown = QStringLiteral("You");
    auto *face = new kit::Avatar({kit::FacePerson{net + QLatin1Char(':') + (id.isEmpty() ? shown : id), shown, photo}}, size);
    face->setObjectName(QStringLiteral("inbox-face"));
    return face;
}

namespace {
// A reply's quote inside a bubble: an optional name over at most two lines of text on a tinted
// ground, all in strengths of the one colour it is built with. That colour does not follow the
// theme here; the bubble builds a new quote when its ink changes.
class InboxQuoteBox : public InboxPiece {
public:
    InboxQuoteBox(const std::optional<QString> &name, const std::optional<QString> &text, QColor colour)
        : _colour(colour) {
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(1);
        if (name && !name->isEmpty()) {
            _name = new InboxText(*name, QStringLiteral("xs"), QStringLiteral("app-ink"), 600);
            _name->setObjectName(QStringLiteral("inbox-quote-name"));
            _name->setLines(1);
            _name->setInk(colour);
            col->addWidget(_name);
        }
        _text = new InboxText(quotedText(text), QStringLiteral("sm"), QStringLiteral("app-ink"));
        _text->setObjectName(QStringLiteral("inbox-quote-text"));
        // The direction is that of the quoted text and not of the app, so an Arabic quote reads
        // from the right in an English app as well.
        _text->setLayoutDirection(quotedText(text).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        _text->setLines(2);
        _text->setInk(withAlpha(colour, 0.8));
        col->addWidget(_text);
        _ground = new kit::QuoteGround(lookOf(16), inner, this);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_ground);
    }

protected:
    void restyle(const brisomar::Tokens &t) override {
        _ground->setLook(lookOf(remOf(t), t.space(1), t.space(2)));
    }

private:
    // The inner left margin adds the bar's width to the step, so the words start clear of the bar.
    // With the default steps and a rem of 16 the corner radius is 8, the left margin is 8 plus the
    // bar, and 8 px stay free below.
    kit::QuoteGround::Look lookOf(double rem, double step1 = 4, double step2 = 8) const {
        kit::QuoteGround::Look l;
        l.ground = withAlpha(_colour, 0.08);
        l.bar = withAlpha(_colour, 0.5);
        l.radius = 0.5 * rem;
        l.inner = QMarginsF(step2 + kit::QuoteGround::kBar, step1, step2, step1);
        l.outer = QMarginsF(0, 0, 0, step2);
        return l;
    }
    QColor _colour;
    kit::QuoteGround *_ground = nullptr;
    InboxText *_name = nullptr;
    InboxText *_text = nullptr;
};
} // namespace

QWidget *inboxQuote(const std::optional<QString> &name, const std::optional<QString> &text, QColor colour) {
    auto *q = new InboxQuoteBox(name, text, colour);
    q->setObjectName(QStringLiteral("inbox-quote"));
    return q;
}

// ---- the quick reactions row ----

namespace {
// A round emoji button painted by hand: a filled disc while it is held down, a 2 px ring when it
// is chosen or has the keyboard focus, and the emoji on top. Since both states share the ring, the
// accessible name tells them apart with "Take off" or "React".
class ReactionCircle : public QAbstractButton {
public:
    ReactionCircle(QString emoji, bool chosen) : _emoji(std::move(emoji)), _chosen(chosen) {
        setObjectName(QStringLiteral("react-") + _emoji);
        setAccessibleName((chosen ? QStringLiteral("Take off ") : QStringLiteral("React ")) + _emoji);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // The side is 2.75 rem, which is 44 px at a rem of 16. The size is fixed because
    // InboxReactionRow::arrange reads the circles' width() and height() directly.
    void setRem(double rem) {
        _rem = rem;
        setFixedSize(int(std::lround(2.75 * rem)), int(std::lround(2.75 * rem)));
        update();
    }
    bool chosen() const { return _chosen; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(inkOf(this, QStringLiteral("app-paper-3"), QColor(0xE6E8EC)));
            p.drawEllipse(box);
        }
        if (_chosen || hasFocus()) {
            p.setPen(QPen(inkOf(this, QStringLiteral("app-accent"), QColor(0x4F5BD5)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        p.setFont(conversation::pieces_look::emojiFont(font(), int(std::lround(1.45 * _rem))));
        p.setPen(inkOf(this, QStringLiteral("app-ink"), Qt::black));
        p.drawText(box, Qt::AlignCenter, _emoji);
    }

private:
    QString _emoji;
    bool _chosen;
    double _rem = 16;
};
} // namespace

InboxReactionRow::InboxReactionRow(QStringList choices, QSet<QString> chosen, std::function<void(const QString &)> onPick,
                                   QWidget *parent)
    : InboxPiece(parent) {
    setObjectName(QStringLiteral("inbox-reaction-row"));
    for (const QString &e : choices) {
        auto *c = new ReactionCircle(e, chosen.contains(e));
        c->setParent(this);
        // The circles need a size before any theme arrives, as sizeHint and arrange add up their
        // widths.
        c->setRem(16);
        connect(c, &QAbstractButton::clicked, this, [onPick, e] {
            brisomar::haptic(brisomar::HapticKind::light);
            if (onPick)
                onPick(e);
        });
        _circles << c;
    }
}

// Measures and places in one loop; with apply false nothing is moved and only the height comes
// back. Rows are filled one after another. With a width of 200, a side of 12, a gap of 4 and
// circles of 44, the room is 176: three circles take 140, a fourth would make 188, so the row
// holds three and starts at 12 + 18 = 30.
int InboxReactionRow::arrange(int width, bool apply) const {
    if (_circles.isEmpty())
        return _side + _below;
    const int room = std::max(1, width - 2 * _side);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = _side, at = 0;
    while (at < _circles.size()) {
        // As many circles as the room takes (one at least), centred.
        int used = _circles[at]->width(), end = at + 1;
        while (end < _circles.size() && used + _gap + _circles[end]->width() <= room)
            used += _gap + _circles[end++]->width();
        int x = _side + std::max(0, (room - used) / 2);
        int tallest = 0;
        for (int i = at; i < end; ++i) {
            QWidget *c = _circles[i];
            // x counts from the reading start, so in a right-to-left layout it is mirrored and the
            // first emoji stands rightmost in its row.
            if (apply)
                c->move(rtl ? width - x - c->width() : x, y);
            x += c->width() + _gap;
            tallest = std::max(tallest, c->height());
        }
        y += tallest;
        at = end;
        if (at < _circles.size())
            y += _gap;
    }
    return y + _below;
}

QSize InboxReactionRow::sizeHint() const {
    int width = 2 * _side;
    for (int i = 0; i < _circles.size(); ++i)
        width += _circles[i]->width() + (i > 0 ? _gap : 0);
    return {width, arrange(width, false)};
}

QSize InboxReactionRow::minimumSizeHint() const {
    // The height is the width's to give (heightForWidth); at least one row.
    const QSize one = _circles.isEmpty() ? QSize() : _circles.first()->size();
    return {one.width() + 2 * _side, _side + one.height() + _below};
}

// The circles are resized and the gaps set before arrange runs, because it works from both.
void InboxReactionRow::restyle(const brisomar::Tokens &t) {
    for (QWidget *c : _circles)
        static_cast<ReactionCircle *>(c)->setRem(remOf(t));
    _side = int(t.space(3));
    _below = int(t.space(1));
    _gap = int(t.space(1));
    updateGeometry();
    arrange(width(), true);
}

void InboxReactionRow::resizeEvent(QResizeEvent *e) {
    InboxPiece::resizeEvent(e);
    arrange(width(), true);
}

namespace {

// The chat list a piece stands in, or none.
stelvane::view::ChatListView *listAbove(QWidget *piece) {
    for (QWidget *w = piece ? piece->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *list = qobject_cast<stelvane::view::ChatListView *>(w))
            return list;
    return nullptr;
}

// The boxes between a piece and its list keep the heights they measured:
// let each measure again.
void measureAgainUpTo(QWidget *piece, const stelvane::view::ChatListView *list) {
    // Stops below the list's viewport, so the list itself is not touched here; calling relayout()
    // afterwards is the caller's part.
    for (QWidget *w = piece; w && w != list->viewport() && w != list; w = w->parentWidget()) {
        if (w->layout())
            w->layout()->invalidate();
        w->updateGeometry();
    }
}

// A link preview that arrives after the list measured its row asks the
// list to measure again, once per turn of the loop.
class MeasuredAgain : public QObject {
public:
    // The card is both the parent and the watched object, so the helper goes when the card goes.
    // That is why callers create it and keep no pointer.
    explicit MeasuredAgain(QWidget *card) : QObject(card), _line(card) { card->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // While a call is queued, further layout requests are covered by it and ignored. The event
        // is never swallowed, so the card still handles it as usual.
        if (watched != _line || e->type() != QEvent::LayoutRequest || _queued)
            return false;
        if (QPointer<stelvane::view::ChatListView> list = listAbove(_line)) {
            _queued = true;
            QPointer<MeasuredAgain> self(this);
            // Queued, so the list measures after the card has finished handling its own layout
            // request. Either object may be gone by then, so both pointers are tested again.
            QMetaObject::invokeMethod(
                list, [list, self] {
                    if (!self || !list)
                        return;
                    self->_queued = false;
                    measureAgainUpTo(self->_line, list);
                    list->relayout();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *_line;
    bool _queued = false;
};

} // namespace

// Gives facts only for somebody else's message that is neither being sent nor failed and has more
// than white space in it. messageChoices passes the result to translateChoices, so other messages
// get no translate entries.
std::optional<MessageFacts> inboxFacts(const QString &networkId, const QString &chatId, const InboxMessage &m) {
    if (m.mine || m.state == QLatin1String("sending") || m.state == QLatin1String("failed") || m.text.trimmed().isEmpty())
        return std::nullopt;
    MessageFacts f;
    f.thread = -1;
    f.senders = {m.sender};
    f.text = m.text;
    f.date = m.at.toMSecsSinceEpoch();
    f.outgoing = false;
    // Joins network, chat and message, as in "net:chat7:m42", so equal message ids in two chats do
    // not meet.
    f.id = networkId + u':' + chatId + u':' + m.id;
    f.network = networkId;
    return f;
}

// Puts the words and the state of the shown card into one string that can be compared. The 0x0001
// character marks where the words end and the note begins; the last two digits stand for flipped
// and busy.
QString InboxShown::mark() const {
    return words() + QChar(0x0001) + shown.note + shown.heading + (flipped ? u'1' : u'0') + (shown.busy ? u'1' : u'0');
}

// ---- media ----

namespace {

// What a view draws over its own children: a video's marks over its placeholder.
class MediaMarks : public QWidget {
public:
    // The paint callback holds a bare pointer to the media view, which works because the marks are
    // its child and go with it. Mouse events pass through to that view, which does the opening.
    MediaMarks(std::function<void(QPainter &, const QRectF &)> paint, QWidget *parent)
        : QWidget(parent), _paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, rect());
    }

private:
    std::function<void(QPainter &, const QRectF &)> _paint;
};

// The name a sound or file row shows.
QString mediaName(const InboxMedia &media) {
    if (media.name)
        return *media.name;
    return stelvane::words::t(media.kind == QLatin1String("audio") ? QStringLiteral("Sound") : QStringLiteral("File"));
}

// One icon of the icon set, centred on a point.
void paintIconAt(QPainter &p, const stelvane::icons::LucideIcon &icon, QColor ink, double size, QPointF centre,
                 bool pixelLook) {
    // The plan paints from the origin, so the painter is first moved to the icon's top left
    // corner: 20 px centred on (50, 30) start at (40, 20). save and restore keep the move from
    // reaching later drawing.
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, false, pixelLook, false);
    p.save();
    p.translate(centre - QPointF(size / 2, size / 2));
    plan.painter.paint(p, QSizeF(size, size));
    p.restore();
}

} // namespace

InboxMediaView::InboxMediaView(InboxNetwork *network, InboxMedia media, bool framed, QColor colour,
                               std::function<void(const InboxMedia &)> onOpen, QWidget *parent)
    : InboxPiece(parent), _network(network), _media(std::move(media)), _framed(framed), _colour(colour),
      _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("inbox-media"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    const QString name = _media.name.value_or(QString());
    setAccessibleName(stelvane::words::t(QStringLiteral("Open ")) + (name.isEmpty() ? _media.kind : name));
    // What the view needs to draw is asked for as soon as it is built: a photo, a sticker or a
    // video's still. The video itself, a sound or another file is not requested here.
    const bool picture = _media.kind == QLatin1String("photo") || _media.kind == QLatin1String("sticker");
    if (picture && !_media.path && _network)
        _network->wantFile(_media.id);
    if (_media.kind == QLatin1String("video") && !_media.thumbPath && _media.thumb && _network)
        _network->wantFile(*_media.thumb);
    // Kept in rem and not in pixels, so a change of the theme's rem scales the box without working
    // it out again. A sound or file row has no box and is measured from its texts.
    _box = boxed() ? (_media.kind == QLatin1String("sticker") ? stickerBoxRem(_media.width, _media.height)
                                                              : pictureBoxRem(_media.width, _media.height))
                   : QSizeF();
    // The placeholder says what it waits for; the chat draws the item anew once the file is here.
    if (loading()) {
        const QString waiting = stelvane::words::t(QStringLiteral("Loading the picture"));
        setAccessibleDescription(waiting);
        _skeletonBone = new kit::Bone(_box.height() * _rem);
        _skeleton = new kit::Skeleton(_skeletonBone, waiting, this);
        _skeleton->setObjectName(QStringLiteral("inbox-media-loading"));
        _skeleton->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The placeholder is a child and so covers whatever the view paints itself. A waiting
        // video therefore needs its play button on another child above it, and paintEvent leaves
        // the marks out while that child exists.
        if (_media.kind == QLatin1String("video"))
            _marks = new MediaMarks([this](QPainter &p, const QRectF &r) { paintVideoMarks(p, r); }, this);
        placeSkeleton();
    }
}

// The placeholder fills the box: square inside a photo's or still's rounded
// clip (drawn here with that clip's corner), the look's large corner for a
// sticker.
void InboxMediaView::placeSkeleton() {
    if (!_skeleton)
        return;
    // Qt sets WA_Resized once a widget has been given a size. Before that size() is only a
    // default, so the size hint is used.
    const QSize box = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    _skeleton->setGeometry(QRect(QPoint(0, 0), box));
    _skeletonBone->setHeight(box.height());
    _skeletonBone->setRadius(_media.kind == QLatin1String("sticker") ? _stickerCorner : _corner);
    if (_marks) {
        _marks->setGeometry(_skeleton->geometry());
        _marks->raise();
        _marks->update();
    }
}

bool InboxMediaView::boxed() const {
    return _media.kind == QLatin1String("photo") || _media.kind == QLatin1String("sticker") ||
           _media.kind == QLatin1String("video");
}

// A video waits for its still, and only when it has one to wait for; the missing video file does
// not count. A sound or file row shows no placeholder.
bool InboxMediaView::loading() const {
    if (_media.kind == QLatin1String("video"))
        return _media.thumb && !_media.thumbPath;
    return boxed() && !_media.path;
}

namespace {

// Pictures for the views on screen, by file, decoded width and box: the
// views of one file at one size share one image, kept only while a view
// holds it.
QHash<QString, QImage> &picturesInView() {
    // QImage shares its pixels between copies, so the table and the views hold the same data.
    // letGoUnshown goes by that sharing to tell which pictures are still in use.
    static QHash<QString, QImage> held;
    return held;
}

// Drops the pictures no view holds any more.
void letGoUnshown() {
    // An image is detached when nothing else shares its pixels, which here means the table is its
    // last holder. A view must therefore clear its own copy before it calls this.
    picturesInView().removeIf([](const QHash<QString, QImage>::iterator &it) { return it.value().isDetached(); });
}

// The decoded picture drawn as it covers a box of that size (cropped,
// centred), at the screen's pixels: what a box shows, without keeping the
// larger decode it was drawn from.
QImage coverOf(const QImage &decoded, QSize box, qreal ratio) {
    // The picture is scaled until it fills the box, centred, and what sticks out is lost. A 400 x
    // 300 picture for a 100 x 100 box at a ratio of 2 gives 200 x 200 pixels: it is drawn 133 wide
    // and 100 high in widget units, losing about 17 on the left and on the right.
    QImage out(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter works in widget units, so the box is drawn to
    // as it is and not multiplied again.
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), QSizeF(box));
    const QSizeF s = QSizeF(decoded.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), decoded);
    return out;
}

// A file decoded at width; with a box, as it covers that box.
QImage sharedPicture(const QString &path, int width, QSize box, qreal ratio) {
    const QFileInfo info(path);
    // The file's size and time of change are part of the key, so a file rewritten under the same
    // path is decoded anew. The box and the ratio are added only when there is a box; stickers
    // have none.
    QString key = path + u'|' + QString::number(info.size()) + u'|' +
                  QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' + QString::number(width);
    if (!box.isEmpty())
        key += QStringLiteral("|%1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
    QHash<QString, QImage> &held = picturesInView();
    if (const auto hit = held.constFind(key); hit != held.cend())
        return *hit;
    // A miss is about to add a picture, so the ones no view holds are dropped first and the table
    // does not keep growing while the user scrolls.
    letGoUnshown();
    // Pictures come from strangers: the reader refuses oversized claims and
    // decodes at the shown size, never in full.
    const auto bytes = kit::picture_decode::fileBytes(path);
    if (!bytes)
        return {};
    QImage img = kit::picture_decode::decodeCapped(*bytes, width);
    if (!img.isNull() && !box.isEmpty())
        img = coverOf(img, box, ratio);
    // A failed decode is not stored, so the next call tries the file again. The caller gets a null
    // image.
    if (!img.isNull())
        held.insert(key, img);
    return img;
}

} // namespace

// A video's play button and length, over its still or its placeholder.
void InboxMediaView::paintVideoMarks(QPainter &p, const QRectF &r) const {
    // The disc grows with the theme's step around an icon of fixed size: a step of 12 makes it 22
    // + 24 = 46 across.
    const double d = 22 + 2 * _step3;
    const QRectF disc(r.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x99));
    p.drawEllipse(disc);
    paintIconAt(p, stelvane::icons::lucide::play, Qt::white, 22, disc.center(), _pixelIcons);
    if (_media.duration <= 0)
        return;
    QFont f = _detailFont;
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF at = r.adjusted(_step2, _step2, -_step2, -_step2);
    // The end corner: the painter does not follow the widget's direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.drawText(at, Qt::AlignBottom | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), clockText(_media.duration));
}

InboxMediaView::~InboxMediaView() {
    if (_picture.isNull())
        return;
    // Cleared before the table is swept. The member would otherwise still share the pixels, and
    // the picture would be taken for one in use.
    _picture = QImage();
    letGoUnshown();
}

// Called on each restyle and on some resizes, so it first checks whether the picture it holds will
// still do. A video is drawn from its still and the other boxed kinds from their own file; without
// a path there is nothing to do yet.
void InboxMediaView::decode() {
    const std::optional<QString> path = _media.kind == QLatin1String("video") ? _media.thumbPath : _media.path;
    if (!path)
        return;
    const qreal ratio = devicePixelRatioF();
    // Twice the box's width in the screen's own pixels: a box 15 rem wide at a rem of 16 and a
    // ratio of 2 asks for 15 * 16 * 2 * 2 = 960. The decoder gets this held between 1 and 4096.
    const int width = int(std::ceil(_box.width() * _rem * 2 * ratio));
    // A photo or a video's still is kept as it covers its box; a sticker,
    // drawn contained, as decoded.
    const QSize box = _media.kind == QLatin1String("sticker") ? QSize()
                      : testAttribute(Qt::WA_Resized)         ? size()
                                                              : sizeHint();
    // A picture decoded at this width or wider is kept. For a photo or still, the box and the
    // screen's ratio must match as well, since the image was drawn for exactly those.
    if (width <= _decodedAt && box == _decodedFor && !_picture.isNull() &&
        (box.isEmpty() || _picture.devicePixelRatio() == ratio))
        return;
    QImage img = sharedPicture(*path, std::clamp(width, 1, 4096), box, ratio);
    // When decoding fails, the earlier picture and its measures stay as they were, so the view
    // goes on showing it and a later call tries again.
    if (!img.isNull()) {
        _picture = std::move(img);
        _decodedAt = width;
        _decodedFor = box;
    }
}

// Keeps the way to get the colour rather than the colour, so restyle can ask again whenever the
// theme changes. It is applied at once if a theme is already in reach.
void InboxMediaView::followInk(std::function<QColor(const brisomar::Tokens &)> ink) {
    _inkOf = std::move(ink);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && _inkOf) {
        _colour = _inkOf(*t);
        update();
    }
}

void InboxMediaView::restyle(const brisomar::Tokens &t) {
    if (_inkOf)
        _colour = _inkOf(t);
    _rem = remOf(t);
    // A framed row is a small bubble of the other side's kind.
    _frameFill = backgrounds::theirBubble(t, false);
    const std::optional<backgrounds::Rim> rim = backgrounds::theirRim(t);
    _frameRim = rim ? rim->color : QColor(Qt::transparent);
    _frameRimWidth = rim ? rim->width : 0;
    _frameCorner = backgrounds::lookCorner(t, QStringLiteral("1rem"), 1.0);
    _corner = t.radius(QStringLiteral("md"));
    _stickerCorner = t.radius(QStringLiteral("lg"));
    _step2 = t.space(2);
    _step3 = t.space(3);
    _pixelIcons = brisomar::pixelLookAt(this);
    _bone = t.color(QStringLiteral("app-paper-3"));
    _nameFont = conversation::pieces_look::textFont(this, QStringLiteral("sm"));
    _nameFont.setWeight(QFont::DemiBold);
    _detailFont = conversation::pieces_look::textFont(this, QStringLiteral("xs"));
    // Has to follow the lines above: decode sizes the picture by _rem, and placeSkeleton rounds
    // its corners by the radii just read.
    decode();
    updateGeometry();
    placeSkeleton();
    update();
}

QSize InboxMediaView::sizeHint() const {
    if (boxed())
        return QSizeF(_box.width() * _rem, _box.height() * _rem).toSize();
    const QString name = mediaName(_media);
    const QFontMetrics nm(_nameFont), dm(_detailFont);
    // The text takes at most 16 rem, and paintEvent elides a longer name. With steps of 8 and 12,
    // a framed row whose text is 100 wide asks for 24 + 20 + 8 + 100 = 152.
    const int textW = std::min(int(16 * _rem), std::max(nm.horizontalAdvance(name), dm.horizontalAdvance(mediaDetails(_media))));
    const int pad = _framed ? int(_step3) : 0, padY = _framed ? int(_step2) : 0;
    return {pad * 2 + 20 + int(_step2) + textW, padY * 2 + std::max(24, nm.height() + dm.height())};
}

void InboxMediaView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The branches below run from least to most available. A video without a still gets a dark
    // ground, a waiting view leaves the box to its placeholder, and a picture that could not be
    // decoded gives a plain fill. A sticker is fitted inside the box, a photo or still covers it.
    if (boxed()) {
        const bool sticker = _media.kind == QLatin1String("sticker");
        const double radius = _corner;
        QPainterPath clip;
        clip.addRoundedRect(r, sticker ? 0 : radius, sticker ? 0 : radius);
        p.setClipPath(clip);
        if (_media.kind == QLatin1String("video") && !_media.thumb) {
            p.fillRect(r, QColor(0x11, 0x11, 0x11));
        } else if (loading()) {
            // The placeholder stands over the box.
        } else if (_picture.isNull()) {
            p.fillRect(r, _bone);
        } else if (sticker) {
            const QSizeF s = QSizeF(_picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), _picture);
        } else if (!_decodedFor.isEmpty() && _decodedFor == size()) {
            p.drawImage(r.topLeft(), _picture); // drawn for this box already
        } else {
            // The picture held was drawn for another size, so it is scaled to cover this one and
            // the clip cuts off the rest.
            const QSizeF s = QSizeF(_picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), _picture);
        }
        if (_media.kind == QLatin1String("video") && !_marks)
            paintVideoMarks(p, r);
        p.setClipping(false);
        if (hasFocus()) {
            p.setPen(QPen(inkOf(this, QStringLiteral("app-accent"), QColor(0x4F5BD5)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
        }
        return;
    }
    // A sound or file row.
    QRectF inner = r;
    if (_framed) {
        const double inset = _frameRimWidth / 2;
        p.setPen(_frameRimWidth > 0 ? QPen(_frameRim, _frameRimWidth) : Qt::NoPen);
        p.setBrush(_frameFill);
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), _frameCorner, _frameCorner);
        inner = r.adjusted(_step3, _step2, -_step3, -_step2);
    }
    if (hasFocus()) {
        p.setPen(QPen(inkOf(this, QStringLiteral("app-accent"), QColor(0x4F5BD5)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), _rem, _rem);
    }
    // The painter does not mirror for right-to-left layouts, so the icon's place and the text's
    // side are both worked out by hand here.
    const QRectF icon(rtl ? inner.right() - 20 : inner.left(), inner.center().y() - 10, 20, 20);
    paintIconAt(p, _media.kind == QLatin1String("audio") ? stelvane::icons::lucide::play : stelvane::icons::lucide::file,
                _colour, 20, icon.center(), _pixelIcons);
    const double textX = 20 + _step2;
    const QRectF text = rtl ? inner.adjusted(0, 0, -textX, 0) : inner.adjusted(textX, 0, 0, 0);
    const QString name = mediaName(_media);
    const QString details = mediaDetails(_media);
    const QFontMetricsF nm(_nameFont), dm(_detailFont);
    const double h = nm.height() + (details.isEmpty() ? 0 : dm.height());
    // Name and details are centred as one block, so a row without details has its name in the
    // middle.
    double y = text.center().y() - h / 2;
    const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(_nameFont);
    p.setPen(_colour);
    p.drawText(QRectF(text.left(), y, text.width(), nm.height()), side | Qt::AlignVCenter,
               nm.elidedText(name, Qt::ElideRight, text.width()));
    y += nm.height();
    if (!details.isEmpty()) {
        p.setFont(_detailFont);
        p.setPen(withAlpha(_colour, 0.7));
        p.drawText(QRectF(text.left(), y, text.width(), dm.height()), side | Qt::AlignVCenter, details);
    }
}

// The test below is false for stickers, whose _decodedFor stays empty, and before the first
// picture is in; that first decode is left to restyle.
void InboxMediaView::resizeEvent(QResizeEvent *e) {
    InboxPiece::resizeEvent(e);
    placeSkeleton();
    // Laid out at another size than its box (a narrow line): drawn for that.
    if (!_decodedFor.isEmpty() && testAttribute(Qt::WA_Resized) && size() != _decodedFor && !size().isEmpty())
        decode();
}

// Opens on a release inside the view, so dragging out before letting go opens nothing. After a
// long press the view does not see the release, because InboxHold takes it, and the menu is not
// followed by the picture.
void InboxMediaView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onOpen) {
        brisomar::haptic(brisomar::HapticKind::light);
        _onOpen(_media);
        e->accept();
        return;
    }
    InboxPiece::mouseReleaseEvent(e);
}

void InboxMediaView::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onOpen) {
        brisomar::haptic(brisomar::HapticKind::light);
        _onOpen(_media);
        return;
    }
    InboxPiece::keyPressEvent(e);
}

// ---- words ----

InboxWords::InboxWords(const InboxMessage &message, const QString &words, QColor ink, QString size, double lineHeight,
                       conversation::LinkOpenDeps links, QWidget *parent,
                       std::function<void(const QString &id, const QString &words)> onMention)
    : conversation::LinkedText(std::move(links), parent), _ink(ink), _size(std::move(size)) {
    setObjectName(QStringLiteral("inbox-words"));
    setLineHeight(lineHeight);
    // The network's own mentions in its own words, else the "@" handles
    // written in them (a translation gets only those).
    std::vector<Mention> mentions;
    for (const ShownMention &m : mentionsIn(message, words))
        mentions.push_back(Mention{m.offset, m.length, m.id});
    MentionAction tapped;
    // The callback gets the mention's id and its text as shown, cut out of the words: in "hi @ann"
    // with a start of 3 and a length of 4 that is "@ann". Without onMention the action stays
    // empty.
    if (onMention)
        tapped = [onMention, words](const Mention &m) { onMention(m.id, words.mid(m.start, m.length)); };
    setText(words, std::move(mentions), std::move(tapped));
    // Outside words keep their own direction, at the app's side by their sender.
    setAtWidgetStart(true);
    setInk(ink);
}

void InboxWords::setInk(QColor ink) {
    _ink = ink;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    setPalette(pal);
    update();
}

// From here on the token decides the colour and the constructor's ink is only the fallback.
// Without a theme inkOf hands back _ink, so nothing changes until event() asks again.
void InboxWords::followInk(QString token) {
    _inkToken = std::move(token);
    if (const QColor ink = inkOf(this, _inkToken, _ink); ink != _ink)
        setInk(ink);
}

// Font and ink are set only when they differ from the present ones. Setting them makes Qt send
// change events to this same widget, and the comparison is what ends that round.
bool InboxWords::event(QEvent *e) {
    if (e->type() == QEvent::Polish || kit::isStyleEvent(e)) {
        const QFont f = conversation::pieces_look::textFont(this, _size);
        if (f != font()) {
            setFont(f);
            updateGeometry();
        }
        if (!_inkToken.isEmpty())
            if (const QColor ink = inkOf(this, _inkToken, _ink); ink != _ink)
                setInk(ink);
    }
    return conversation::LinkedText::event(e);
}

// ---- holding a message ----

namespace {

// A long press anywhere on a message opens its menu, also where a part of it
// (its words, a picture) takes the press itself: every part is watched, those
// added later too. The release that ends such a press does nothing else.
class InboxHold : public QObject {
public:
    // The filter belongs to the message's root widget and goes with it, so callers keep no
    // pointer. Widgets already inside are watched from here.
    InboxHold(QWidget *root, std::function<void()> onHold) : QObject(root), _onHold(std::move(onHold)) { watch(root); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        switch (e->type()) {
        case QEvent::ChildAdded:
        // ChildAdded can arrive while the child is still being constructed and not yet a QWidget
        // to the cast; ChildPolished comes once it is ready. Watching a widget twice does no harm,
        // as Qt keeps the same filter only once per object.
        case QEvent::ChildPolished:
            if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child()))
                watch(w);
            break;
        case QEvent::MouseButtonPress:
            pressed(static_cast<QMouseEvent *>(e));
            break;
        case QEvent::MouseMove:
            if (_timer && _timer->isActive()) {
                const QPointF d = static_cast<QMouseEvent *>(e)->globalPosition() - _down;
                // More than 10 px in a straight line from the press makes it a drag and ends the
                // wait: a move of 6 and 9 is 10.8 and stops the timer, one of 6 and 7 is 9.2 and
                // does not.
                if (std::hypot(d.x(), d.y()) > 10)
                    _timer->stop();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_timer)
                _timer->stop();
            // The menu has opened during this press, so the release is swallowed. Otherwise the
            // link or picture under the finger would open as well.
            if (_held) {
                _held = false;
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void watch(QWidget *w) {
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    void pressed(const QMouseEvent *e) {
        if (e->button() != Qt::LeftButton || !_onHold)
            return;
        // A press a part let through reaches its parents too: one hold.
        if (_timer && _timer->isActive() && e->globalPosition() == _down)
            return;
        _down = e->globalPosition();
        _held = false;
        // Made at the first press, so a message nobody presses carries no timer. Later presses
        // start the same one again.
        if (!_timer) {
            _timer = stelvane::Clock::instance().createTimer(this);
            _timer->setSingleShot(true);
            connect(_timer, &stelvane::Timer::timeout, this, [this] {
                // A press that went on to select words across the rows is
                // no hold: the list's selection took its moves and release.
                if (selecting())
                    return;
                _held = true;
                if (_onHold)
                    _onHold();
            });
        }
        _timer->start(brisomar::BrisomarPressable::kLongPressMs);
    }

    bool selecting() const {
        // Climbs from the message to the nearest chat list and asks it. Outside a list there is no
        // selection across rows, so the answer is false.
        for (QObject *o = parent(); o; o = o->parent())
            if (auto *list = qobject_cast<stelvane::view::ChatListView *>(o))
                return list->selection().hasSelection();
        return false;
    }

    std::function<void()> _onHold;
    stelvane::Timer *_timer = nullptr;
    QPointF _down;
    bool _held = false;
};

} // namespace

// ---- the flat line ----

namespace {

// "Sending…" or "Not sent" under a flat line.
QWidget *lineStateFooter(bool failed) {
    auto *foot = new InboxText(failed ? QStringLiteral("Not sent") : QStringLiteral("Sending…"), QStringLiteral("xs"),
                               failed ? QStringLiteral("danger") : QStringLiteral("app-ink-3"));
    foot->setObjectName(QStringLiteral("inbox-line-state"));
    foot->layout()->setContentsMargins(0, 2, 0, 0);
    return foot;
}

} // namespace

namespace {

// The card above a person's choices: face, name and network at once, then
// what the network's profile of them tells (number or user name, presence,
// status and about) once it comes.
class InboxProfileHead : public kit::Restyled<QWidget> {
public:
    InboxProfileHead(const QString &network, const QString &shown) : _network(network) {
        setObjectName(QStringLiteral("person-card"));
        auto *row = new QHBoxLayout(this);
        _face = new faces::RippleAvatar(QImage(), shown, 0, 48);
        row->addWidget(_face, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        _name = new QLabel(shown);
        _name->setObjectName(QStringLiteral("person-card-name"));
        _line = new QLabel(network);
        _line->setObjectName(QStringLiteral("person-card-line"));
        _about = new QLabel;
        _about->setObjectName(QStringLiteral("person-card-about"));
        for (QLabel *l : {_name, _line, _about}) {
            l->setTextFormat(Qt::PlainText); // the network's words, never markup
            // With the width ignored, a long name or text wraps at the card's width instead of
            // making the sheet wider.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setWordWrap(true);
            texts->addWidget(l);
        }
        _about->hide();
        texts->addStretch(1);
        row->addLayout(texts, 1);
    }

    // Fills in only what the profile has: a blank name leaves the one already shown. A phone
    // number is preferred to the user name, so a profile with both and a presence reads as
    // network, number, presence. Status and bio are joined into one paragraph, which is hidden
    // when both are blank.
    void take(const InboxProfile &p) {
        if (const QString name = p.name.trimmed(); !name.isEmpty())
            _name->setText(name);
        QStringList line{_network};
        if (!p.phone.isEmpty())
            line << p.phone;
        else if (!p.username.isEmpty())
            line << QLatin1Char('@') + p.username;
        if (!p.presence.isEmpty())
            line << p.presence;
        _line->setText(line.join(QStringLiteral(" · ")));
        QStringList words;
        for (const QString &part : {p.status.trimmed(), p.bio.trimmed()})
            if (!part.isEmpty())
                words << part;
        const QString about = words.join(u' ');
        _about->setText(about);
        _about->setVisible(!about.isEmpty());
        // The face made from the name stays when the picture's file is missing or cannot be read
        // as an image.
        if (p.avatar && QFileInfo(*p.avatar).isFile())
            if (const QImage picture(*p.avatar); !picture.isNull())
                _face->setPicture(picture);
        updateGeometry();
    }

private:
    void applyTokens(const brisomar::Tokens &tokens) override {
        const int s3 = int(std::round(tokens.space(3))), s4 = int(std::round(tokens.space(4)));
        layout()->setContentsMargins(s4, s3, s4, s3);
        static_cast<QHBoxLayout *>(layout())->setSpacing(s3);
        const QColor ink = tokens.color(QStringLiteral("app-ink")), muted = tokens.color(QStringLiteral("app-ink-3"));
        const double scale = stelvane::view::textScaleAt(this);
        kit::inkLabel(_name, kit::pageText(tokens, tokens.fontSize(QStringLiteral("lg")) * scale, ink, std::nullopt, false, 0,
                                           QStringLiteral("semibold")),
                      ink);
        kit::inkLabel(_line, kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")) * scale, muted), muted);
        kit::inkLabel(_about, kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")) * scale, ink), ink);
    }

    QString _network;
    faces::RippleAvatar *_face;
    QLabel *_name;
    QLabel *_line;
    QLabel *_about;
};

// Fills the card from the network's profile of the person, while it shows.
QCoro::Task<void> fillProfileHead(QPointer<InboxProfileHead> head, QPointer<InboxNetwork> network, QString user,
                                  QString username) {
    // The parameters are taken by value because the caller drops the task and returns while the
    // network is still being asked.
    if (!network)
        co_return;
    std::optional<InboxProfile> profile;
    try {
        auto asking = network->profileOf(std::move(user), std::move(username));
        profile = co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("profile: ") + stelvane::errorText(e));
    }
    // The sheet may have been closed during the await, so the card is tested here. After an error
    // there is no profile, and the card keeps what it showed at first.
    if (head && profile)
        head->take(*profile);
}

void showInboxCard(QWidget *context, InboxNetwork *network, const QString &name, const QString &user,
                   const QString &username) {
    if (!context)
        return;
    const QString shown = !name.isEmpty() ? name : !user.isEmpty() ? user : username;
    auto *head = new InboxProfileHead(network ? network->name() : QString(), shown);
    kit::ChoicesOptions o;
    o.header = head;
    // The sheet opens with the card alone and no entries, before the network is asked, so it does
    // not wait for the answer.
    kit::common::showChoices(context, {}, o);
    if (network && network->hasProfiles()) {
        auto filling = fillProfileHead(QPointer<InboxProfileHead>(head), QPointer<InboxNetwork>(network), user, username);
        Q_UNUSED(filling);
    }
}

} // namespace

void showInboxProfile(QWidget *context, InboxNetwork *network, const QString &address, const QString &name) {
    showInboxCard(context, network, name, address, QString());
}

void showMentionProfile(QWidget *context, InboxNetwork *network, const QString &mentionId, const QString &words) {
    QString name = words.trimmed();
    if (name.startsWith(u'@'))
        name = name.mid(1);
    // "n:" names the person by the network's id, "u:" by their user name.
    const QString id = mentionId.mid(2);
    // The two-character prefix is already cut from id, so "u:ann" is looked up by the user name
    // "ann" and "n:42" by the id "42". A prefix other than "u:" is treated as an id.
    if (mentionId.startsWith(QLatin1String("u:")))
        showInboxCard(context, network, name, QString(), id);
    else
        showInboxCard(context, network, name, id, QString());
}

// A line's words and what stands with them: the quote, media, shown card,
// cards and link cards; faded while it is sent.
static QWidget *inboxLineBody(const LineInputs &copy, const MessageActions &actions, bool sending, QWidget *context,
                              double maxWidth) {
    const InboxMessage &msg = copy.message;
    const QColor ink = inkOf(context, QStringLiteral("app-ink"), QColor(0x1B1D22));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("inbox-line-body"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // Inside a thread view, a reply to the message the thread hangs on goes without its quote, as
    // it would repeat the same one over and over. A reply to another message of the thread keeps
    // it.
    if (msg.replyTo && !(copy.inThread && msg.thread && *msg.replyTo == *msg.thread)) {
        auto *q = new kit::FlatQuote(msg.quoteFrom.value_or(QString()), quotedText(msg.quoteText), ink);
        q->followInk(QStringLiteral("app-ink"));
        q->setObjectName(QStringLiteral("inbox-quote-") + msg.id);
        col->addWidget(q);
    }
    for (const InboxMedia &media : msg.media) {
        auto *view = new InboxMediaView(copy.network, media, true, ink, actions.onOpenMedia);
        view->followInk([](const brisomar::Tokens &t) { return t.color(QStringLiteral("app-ink")); });
        col->addWidget(view, 0, Qt::AlignLeading);
    }
    if (actions.shown && actions.shownCard)
        if (QWidget *card = actions.shownCard(maxWidth, false))
            col->addWidget(card, 0, Qt::AlignLeading);
    const QString words = actions.shown ? actions.shown->words() : msg.shownText();
    // An edited message without words still gets this row, so that its mark has a place; the
    // stretch added below then keeps the mark at the leading edge.
    if (!words.isEmpty() || msg.edited) {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        if (!words.isEmpty()) {
            auto *w = new InboxWords(msg, words, ink, QStringLiteral("md"), 1.4, actions.links, nullptr,
                                     actions.onMention);
            w->followInk(QStringLiteral("app-ink"));
            w->setObjectName(QStringLiteral("inbox-words-") + msg.id);
            lay->addWidget(w, 1);
        }
        if (msg.edited) {
            auto *mark = kit::flat_line::editedMark(conversation::pieces_look::textFont(context, QStringLiteral("md")),
                                                    inkOf(context, QStringLiteral("app-ink-3"), Qt::gray),
                                                    QStringLiteral("edited-") + msg.id, actions.onEdited);
            lay->addWidget(mark, 0, Qt::AlignBottom);
        }
        if (words.isEmpty())
            lay->addStretch(1);
        col->addWidget(row);
    }
    for (QWidget *card : inboxCards(msg, CardActions{copy.network ? copy.network->id() : QString(), actions.links,
                                                     actions.assistantAct}))
        col->addWidget(card, 0, Qt::AlignLeading);
    if (actions.linkCards)
        for (QWidget *card : actions.linkCards(context, msg.text)) {
            new MeasuredAgain(card);
            col->addWidget(card, 0, Qt::AlignLeading);
        }
    if (sending) {
        auto *fade = new QGraphicsOpacityEffect(body);
        fade->setOpacity(0.6);
        body->setGraphicsEffect(fade);
    }
    body->setMaximumWidth(int(maxWidth));
    return body;
}

// Fills in the fields of a FlatLine. The face and the body are callbacks that get their size or
// width when they are called, so they hold copies of the inputs and actions, and the network
// through QPointer, rather than references to these parameters.
QWidget *inboxLine(const LineInputs &in, MessageActions actions) {
    const InboxMessage &m = in.message;
    const bool sending = m.state == QLatin1String("sending");
    const bool failed = m.state == QLatin1String("failed");
    const bool mayReact = in.network && in.network->canReact() && !sending && !failed;
    kit::FlatLineFields f;
    f.name = lineName(m, in.title);
    f.time = m.at;
    f.startsGroup = in.first;
    QPointer<InboxNetwork> network = in.network;
    const QString faceId = m.mine ? in.myId : m.from;
    const QString faceName = f.name;
    const bool mine = m.mine;
    const QPointer<Me> me = in.me;
    f.face = [network, faceId, faceName, mine, me](double size) {
        return inboxFace(network, faceId, faceName, mine, size, me);
    };
    f.highlighted = mentionsMe(m, in.myId, in.network ? in.network->account().value_or(QString()) : QString());
    f.onMessageMenu = actions.onMenu;
    f.onPerson = actions.onPerson;
    for (const InboxReaction &r : m.reactions)
        f.reactions << kit::Reaction{r.count, r.emoji, r.mine};
    f.reactionsKey = QStringLiteral("reactions-") + m.id;
    f.chips = chat_chrome::flatLineChips;
    // When the user cannot react, a tap on a chip already there opens the menu instead of
    // toggling, and the callback for adding a reaction is left unset.
    if (mayReact) {
        f.onReact = actions.onReact;
        f.onAddReaction = actions.onMenu;
    } else {
        auto menu = actions.onMenu;
        f.onReact = [menu](const QString &) {
            if (menu)
                menu();
        };
    }
    if (sending || failed)
        f.footer = lineStateFooter(failed);
    const LineInputs copy = in;
    f.body = [copy, actions, sending](QWidget *context, double maxWidth) {
        return inboxLineBody(copy, actions, sending, context, maxWidth);
    };
    auto *line = new kit::FlatLine(std::move(f));
    line->setObjectName(m.id);
    new InboxHold(line, actions.onMenu);
    return line;
}

// ---- the bubble ----

InboxBubble::InboxBubble(BubbleInputs in, MessageActions actions, QWidget *parent)
    : InboxPiece(parent), _in(std::move(in)), _actions(std::move(actions)) {
    setObjectName(_in.message.id);
    // Set before build(), which reads it to leave out the quote, the words and the shown card of a
    // lone sticker.
    _alone = isStickerAlone(_in.message);
    build();
    // Installed after build(), so the parts made there are watched from the start; content rebuilt
    // later is noticed through its child events.
    new InboxHold(this, _actions.onMenu);
}

// Makes the quote, media and words anew in one ink, because they are given their colour when they
// are constructed. _words pointed into the content just deleted, so it is cleared before it is set
// again. _builtInk records the colour used, and restyle rebuilds only when that differs.
void InboxBubble::buildContent(QColor ink) {
    const InboxMessage &m = _in.message;
    _builtInk = ink;
    delete _content;
    _words = nullptr;
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("inbox-bubble-content"));
    _contentCol = new QVBoxLayout(_content);
    _contentCol->setContentsMargins(0, 0, 0, 0);
    _contentCol->setSpacing(8);
    if (m.replyTo && !_alone)
        _contentCol->addWidget(inboxQuote(m.quoteFrom, m.quoteText, ink));
    for (const InboxMedia &media : m.media)
        _contentCol->addWidget(new InboxMediaView(_in.network, media, false, ink, _actions.onOpenMedia), 0,
                               m.mine ? Qt::AlignTrailing : Qt::AlignLeading);
    const QString words = _actions.shown ? _actions.shown->words() : m.shownText();
    if (!words.isEmpty() && !_alone) {
        _words = new InboxWords(m, words, ink, QStringLiteral("md"), 1.3, _actions.links, nullptr, _actions.onMention);
        _words->setObjectName(QStringLiteral("inbox-words-") + m.id);
        _contentCol->addWidget(_words);
    }
    // A lone sticker has no bubble to fade while it is sent: it fades itself.
    if (_alone && m.state == QLatin1String("sending")) {
        auto *fade = new QGraphicsOpacityEffect(_content);
        fade->setOpacity(0.6);
        _content->setGraphicsEffect(fade);
    }
    _content->show();
}

// Makes the parts once, from the constructor. No theme is known yet, so the content starts in
// black and restyle rebuilds it in the real ink. The parts are plain children without a layout;
// place() gives them their positions.
void InboxBubble::build() {
    const InboxMessage &m = _in.message;
    buildContent(QColor(Qt::black));
    if (_actions.shown && _actions.shownCard && !_alone)
        if ((_shownCard = _actions.shownCard(320, m.mine)))
            _shownCard->setParent(this);
    if (!m.reactions.isEmpty()) {
        // Stickers laid on the bubble, placed by the message's time and id;
        // any of them opens the menu.
        std::vector<chat_chrome::StickerReaction> counts;
        for (const InboxReaction &r : m.reactions)
            counts.push_back({r.count, r.emoji});
        const std::vector<chat_chrome::ChosenSticker> chosen = chat_chrome::chooseStickers(counts);
        const QString seed = QString::number(m.at.toMSecsSinceEpoch()) + u':' + m.id;
        for (int k = 0; k < int(chosen.size()); ++k) {
            const chat_chrome::StickerPlace place =
                chat_chrome::stickerPlace(seed, chosen[size_t(k)].emoji + u'#' + QString::number(k), k, int(chosen.size()));
            auto *sticker = new chat_chrome::ReactionSticker(chosen[size_t(k)], place, this);
            sticker->setObjectName(QStringLiteral("reaction-sticker-%1").arg(k));
            connect(sticker, &QAbstractButton::clicked, this, [this] {
                if (_actions.onMenu)
                    _actions.onMenu();
            });
            _stickers << sticker;
        }
        // Only the first sticker carries the description of the whole set, so a screen reader does
        // not hear it again at each one.
        if (!_stickers.isEmpty())
            _stickers.first()->setAccessibleDescription(chat_chrome::stickersLabel(counts));
    }
    for (QWidget *card : inboxCards(m, CardActions{_in.network ? _in.network->id() : QString(), _actions.links,
                                                   _actions.assistantAct})) {
        card->setParent(this);
        _cards << card;
    }
    if (_actions.linkCards)
        for (QWidget *card : _actions.linkCards(this, m.text)) {
            card->setParent(this);
            card->setMaximumWidth(320); // a preview's widest, so the user's own stands at their side
            new MeasuredAgain(card);
            _cards << card;
        }
    if (m.edited) {
        _edited = new InboxText(QStringLiteral("Edited"), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 500, this);
        _edited->setObjectName(QStringLiteral("edited-") + m.id);
        _edited->setLines(1);
        _edited->setCursor(Qt::PointingHandCursor);
        // The mark is a text and not a button; its click is caught in eventFilter.
        _edited->installEventFilter(this);
    }
    const bool failed = m.state == QLatin1String("failed");
    // The time or state stands under the last bubble of a run, and a failed message shows it
    // wherever it is. The mark of the way it came belongs to this row and is made only along with
    // it.
    if (_in.bottom || failed) {
        _status = new InboxText(statusText(), QStringLiteral("xs"),
                                failed ? QStringLiteral("danger") : QStringLiteral("app-ink-3"), 400, this);
        _status->setObjectName(QStringLiteral("inbox-status-") + m.id);
        _status->setLines(1);
        if (m.via) {
            _via = viaMark(_in.inbox.data(), *m.via, 12);
            _via->setParent(this);
            _via->setObjectName(QStringLiteral("via-") + m.id);
        }
    }
}

QString InboxBubble::statusText() const {
    const InboxMessage &m = _in.message;
    if (m.state == QLatin1String("failed"))
        return QStringLiteral("Not sent");
    if (m.state == QLatin1String("sending"))
        return QStringLiteral("Sending…");
    return kit::common::messageWhen(m.at);
}

void InboxBubble::restyle(const brisomar::Tokens &t) {
    const bool mine = _in.message.mine;
    _large = backgrounds::lookCorner(t, QStringLiteral("1.125rem"), 1.0);
    _small = backgrounds::lookCorner(t, QStringLiteral("0.375rem"), 1.0);
    _pad = t.space(3);
    _padY = t.space(2);
    _gapTop = _in.top ? t.space(2) : 2;
    _rem = remOf(t);
    // The own bubble's pair comes from the look, so its ink always reads on
    // its fill (a light accent in dark looks takes dark ink).
    const ColorPair own = backgrounds::myBubble(t, _in.state.data());
    // Colours handed in by the caller win over the look's own pair, each on its own: a given fill
    // without a given ink still takes the look's ink.
    const QColor ownFill = _in.myBubble.value_or(own.first), ownInk = _in.myInk.value_or(own.second);
    _fill = mine ? ownFill : backgrounds::theirBubble(t, false);
    _ink = mine ? ownInk : t.color(QStringLiteral("app-ink"));
    // Others' bubbles carry the look's own rim, when it has one.
    const std::optional<backgrounds::Rim> theirs = mine ? std::nullopt : backgrounds::theirRim(t);
    _rimWidth = theirs ? theirs->width : 1;
    // Others' bubbles have a rim only when the look brings one; the user's get one when
    // bubbleNeedsRim says so for the fill against the background. A transparent colour means no
    // rim, and paintEvent goes by its alpha.
    _rim = !mine ? (theirs ? theirs->color : QColor(Qt::transparent))
           : backgrounds::bubbleNeedsRim(ownFill, t.color(QStringLiteral("brisomar-bg"))) ? t.color(QStringLiteral("app-ink-4"))
                                                                                           : QColor(Qt::transparent);
    // A lone sticker has no fill behind it, so its ink is the one for the page and not the one for
    // the bubble.
    if (_alone)
        _ink = mine ? _in.myInk.value_or(t.color(QStringLiteral("app-ink"))) : t.color(QStringLiteral("app-ink"));
    if (_ink != _builtInk)
        buildContent(_ink);
    // Set after a possible rebuild, as buildContent makes a new layout with a spacing of 8.
    _contentCol->setSpacing(int(t.space(2)));
    updateGeometry();
    if (width() > 0)
        place(width(), true);
    update();
}

QRect InboxBubble::bubbleRect() const { return _bubble; }

void InboxBubble::placeStickers(const QRectF &area) {
    const double side = 1.5 * _rem;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget *w : _stickers) {
        auto *s = static_cast<chat_chrome::ReactionSticker *>(w);
        const QRectF box = chat_chrome::stickerBox(s->place(), area, side, rtl);
        // A corner or lowered sticker keeps within the row, which would cut
        // it; the bubbles keep their edge.
        const double at = std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width()));
        // The upper bound is kept from falling below 0, which std::clamp requires when the lower
        // bound is 0: a row smaller than a sticker would break that. In a row 320 wide, a 24 px
        // sticker meant for 310 is moved back to 296, and one meant for -5 to 0.
        const double down = std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height() - 1.0));
        s->setGeometry(QRectF(QPointF(at, down), box.size()).toRect());
        s->raise();
    }
}

// Goes through the parts from top to bottom, adding up y, and returns the whole height. With apply
// false nothing is moved, so heightForWidth and resizeEvent share one calculation. A part added
// here has to raise y in both modes, or the list will give the row a wrong height.
int InboxBubble::place(int width, bool apply) {
    const bool mine = _in.message.mine;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The user's messages stand at the right in a left-to-right layout and at the left in a
    // right-to-left one; others' are the other way round.
    const bool atRight = mine != rtl;
    // Three quarters of the row, but at least 80. A row of 320 gives 240, and with a padding of 12
    // the content gets at most 216.
    const int most = std::max(80, int(width * 0.75));
    const int pad = _alone ? 0 : int(_pad), padY = _alone ? 0 : int(_padY);
    const int innerMost = most - 2 * pad;
    int innerW = std::min(innerMost, std::max(_content->sizeHint().width(), 24));
    if (_words) {
        // The bubble is made wide enough for the longest line of the words, up to the limit. The 4
        // px are slack, so that a line that just fits does not wrap.
        const QFontMetrics fm(_words->font());
        int longest = 0;
        for (const QString &l : _words->shownText().split(QLatin1Char('\n')))
            longest = std::max(longest, fm.horizontalAdvance(l) + 4);
        innerW = std::min(innerMost, std::max(innerW, longest));
    }
    for (auto *media : _content->findChildren<InboxMediaView *>())
        innerW = std::min(innerMost, std::max(innerW, media->sizeHint().width()));
    const int innerH = _content->layout()->hasHeightForWidth() ? _content->layout()->totalHeightForWidth(innerW)
                                                                : _content->sizeHint().height();
    // Cards alone (no words, media or quote): no bubble stands over them.
    const bool bare = !_alone && _content->layout()->count() == 0;
    // Without content the bubble shrinks to nothing, and paintEvent draws none because its
    // rectangle is empty. The cards below then start without a bubble's height above them.
    const int bw = bare ? 0 : innerW + 2 * pad, bh = bare ? 0 : innerH + 2 * padY;
    int y = int(_gapTop);
    if (_shownCard) {
        if (auto *card = qobject_cast<plugin_cards::OriginalCard *>(_shownCard))
            card->setRoom(most);
        const QSize s = _shownCard->sizeHint();
        const int cw = std::min(s.width(), width);
        const int ch = _shownCard->hasHeightForWidth() ? _shownCard->heightForWidth(cw) : s.height();
        if (apply)
            _shownCard->setGeometry(atRight ? width - cw : 0, y, cw, ch);
        y += ch + 2;
    }
    const int x = atRight ? width - bw : 0;
    if (apply) {
        _bubble = bare ? QRect() : QRect(x, y, bw, bh);
        _content->setGeometry(x + pad, y + padY, bare ? 0 : innerW, bare ? 0 : innerH);
    }
    if (!_stickers.isEmpty()) {
        // The stickers lie over the bubble and the room under it: 0.95 rem,
        // 1.5 rem with all eight.
        const int below = int(std::lround((_stickers.size() >= chat_chrome::kMaxStickers ? 1.5 : 0.95) * _rem));
        // Done before y moves on, because the area begins at the bubble's own top. At a rem of 16
        // the room added below is 15 px, or 24 with the full number of stickers.
        if (apply)
            placeStickers(QRectF(x, y, bw, bh + below));
        y += below;
    }
    y += bh;
    const int side = 8;
    bool firstCard = true;
    for (QWidget *card : _cards) {
        // A widget without a limit of its own has a very large maximum width, so such a card takes
        // the row less 16 px. A link card, limited to 320, stays at that in a wider row.
        const int cw = std::min(card->maximumWidth(), width - 2 * side);
        const int ch = card->hasHeightForWidth() ? card->heightForWidth(cw) : card->sizeHint().height();
        y += bare && firstCard ? 0 : 4; // the first of cards alone has no gap above
        firstCard = false;
        if (apply)
            card->setGeometry(atRight ? width - cw : 0, y, cw, ch);
        y += ch;
    }
    if (_edited) {
        const QSize s = _edited->sizeHint();
        y += 3;
        if (apply)
            _edited->setGeometry(atRight ? width - s.width() - side : side, y, s.width(), s.height());
        y += s.height();
    }
    if (_status) {
        // The way's mark leads the row in reading order, 4 px before the words.
        const QSize s = _status->sizeHint();
        const QSize v = _via ? _via->sizeHint() : QSize(0, 0);
        // The mark and its 4 px are taken off before the words get their share: with a mark 12
        // wide in a row of 320, the words have at most 320 - 16 - 16 = 288.
        const int lead = _via ? v.width() + 4 : 0;
        const int w = std::max(0, std::min(s.width(), width - 2 * side - lead));
        const int h = std::max(s.height(), v.height());
        y += 2;
        if (apply) {
            const int x = atRight ? width - side - lead - w : side;
            // Right to left, the words take the left end and the mark stands 4 px after them,
            // which is first in reading order.
            const int textX = rtl ? x : x + lead;
            _status->setGeometry(textX, y + (h - s.height()) / 2, w, s.height());
            if (_via)
                _via->setGeometry(rtl ? x + w + 4 : x, y + (h - v.height()) / 2, v.width(), v.height());
        }
        y += h;
    }
    return y;
}

int InboxBubble::heightForWidth(int w) const {
    ensurePolished(); // measured in the theme's sizes, never the defaults
    // place() is not const because it can move the parts; with apply false it moves none, hence
    // the cast.
    return const_cast<InboxBubble *>(this)->place(w, false);
}

QSize InboxBubble::sizeHint() const { return {320, heightForWidth(320)}; }

void InboxBubble::resizeEvent(QResizeEvent *e) {
    InboxPiece::resizeEvent(e);
    place(width(), true);
}

void InboxBubble::paintEvent(QPaintEvent *) {
    // A lone sticker and cards without content have no bubble, so only the child widgets show.
    if (_alone || _bubble.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_in.message.state == QLatin1String("sending"))
        p.setOpacity(0.6);
    const bool mine = _in.message.mine;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool speakerRight = mine != rtl;
    // The speaker's side gets the small corners inside a run.
    const double tl = !speakerRight && !_in.top ? _small : _large;
    // For the user's message in the middle of a run, left to right, both left corners are large
    // and both right ones small. The first of a run keeps its top corners large, the last its
    // bottom ones.
    const double bl = !speakerRight && !_in.bottom ? _small : _large;
    const double tr = speakerRight && !_in.top ? _small : _large;
    const double br = speakerRight && !_in.bottom ? _small : _large;
    // A pen is centred on its path, so moving the path in by half the rim's width keeps the whole
    // rim inside the bubble's rectangle.
    const double inset = _rim.alpha() ? _rimWidth / 2 : 0.5;
    const QPainterPath path = kit::corneredPath(QRectF(_bubble).adjusted(inset, inset, -inset, -inset), tl, tr, br, bl);
    p.setPen(_rim.alpha() ? QPen(_rim, _rimWidth) : Qt::NoPen);
    p.setBrush(_fill);
    p.drawPath(path);
}

bool InboxBubble::event(QEvent *e) {
    // A part restyled after the bubble: place everything again.
    if (e->type() == QEvent::LayoutRequest && width() > 0) {
        // Qt sends a layout request when a child's size hint has changed. As the bubble has no
        // layout to answer it, the parts are placed again here, and updateGeometry passes the
        // change on to the parent.
        place(width(), true);
        updateGeometry();
        // The list measured this row before: let it measure again.
        if (!_relayoutQueued)
            if (QPointer<stelvane::view::ChatListView> list = listAbove(this)) {
                // One queued call stands for the requests that arrive before it runs. The flag is
                // cleared inside that call, so a later change can queue another.
                _relayoutQueued = true;
                QPointer<InboxBubble> self(this);
                QMetaObject::invokeMethod(
                    list, [list, self] {
                        if (self)
                            self->_relayoutQueued = false;
                        if (self && list)
                            measureAgainUpTo(self, list);
                        if (list)
                            list->relayout();
                    },
                    Qt::QueuedConnection);
            }
    }
    return InboxPiece::event(e);
}

bool InboxBubble::eventFilter(QObject *watched, QEvent *e) {
    // Qt asks the filter installed last first. InboxHold is installed after this one and so sees
    // the release earlier; a long press on the mark opens the menu without opening the edits too.
    if (watched == _edited && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && _actions.onEdited) {
        _actions.onEdited();
        return true;
    }
    return InboxPiece::eventFilter(watched, e);
}

void InboxBubble::contextMenuEvent(QContextMenuEvent *e) {
    if (_actions.onMenu) {
        _actions.onMenu();
        e->accept();
    }
}

} // namespace quorvel::inbox_screens
