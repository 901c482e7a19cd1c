/*
 * Builds the rows of a flat conversation: lines with face, head, body and reactions, day turns,
 * quotes and the small marks beside words. A FlatLine makes its children once, when tokens are
 * first at hand, and afterwards restyle() only refreshes fonts, colours, margins and the body's
 * cap. It watches its window because that cap follows the window's width. Start and end margins
 * and painted bars are swapped by hand for right-to-left text. Callbacks in the fields supply the
 * face, body, badge and chips, with built-in fallbacks for the plain name and chips.
 */
#include "quorvel_screens/kit/flat_line.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/plain_tip.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QAbstractButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace quorvel::kit {

namespace flat_line {

bool apart(const QDateTime &a, const QDateTime &b) {
    // Milliseconds are the finest QDateTime keeps; 300,000 ms is 5 minutes.
    return std::llabs(a.msecsTo(b)) > 300'000;
}

QString MarkSpan::html() const {
    // QFont reports a pixel size of -1 when its size was set in points, hence the two units.
    QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                        : QStringLiteral("%1pt").arg(font.pointSizeF());
    // Escaping comes first, or the ampersand of each nbsp would be escaped as well. The hard
    // spaces are needed because HTML folds the two leading blanks of a mark into one. All three
    // values go into a single arg() call, so a percent sign in the text is not taken for a
    // placeholder.
    return QStringLiteral("<span style=\"font-size:%1;font-weight:400;color:%2\">%3</span>")
        .arg(size, color.name(QColor::HexArgb), text.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;")));
}

namespace {
MarkSpan markOf(const QFont &style, const QColor &color, const QString &words) {
    QFont f = style;
    // A style without a size counts as 14.
    if (style.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::round(style.pixelSize() * 0.78))));
    else if (style.pointSizeF() > 0)
        f.setPointSizeF(style.pointSizeF() * 0.78);
    else
        f.setPixelSize(int(std::round(14 * 0.78)));
    f.setWeight(QFont::Normal);
    QColor c = color;
    // Scales the alpha the colour already has: 0.5 becomes 0.275, so a mark on faded text stays
    // fainter than that text.
    c.setAlphaF(color.alphaF() * 0.55);
    return {words, f, c};
}
} // namespace

MarkSpan heldMark(const QFont &style, const QColor &color) {
    return markOf(style, color, QStringLiteral("  (") + brisomar::words::t(QStringLiteral("held for review")) + u')');
}

MarkSpan editedMark(const QFont &style, const QColor &color) {
    return markOf(style, color, QStringLiteral("  (edited)"));
}

namespace {
class TapLabel : public QLabel {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off the label and released outside it does not count as a tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
        QLabel::mouseReleaseEvent(e);
    }
};
} // namespace

QWidget *editedMark(const QFont &style, const QColor &color, const QString &key, std::function<void()> onTap) {
    const MarkSpan span = markOf(style, color, QStringLiteral("  ") + brisomar::words::t(QStringLiteral("(edited)")));
    // Made without a parent; the layout or widget that takes the label in becomes its owner.
    auto *label = new TapLabel;
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setText(span.text);
    label->setFont(span.font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, span.color);
    label->setPalette(pal);
    label->setCursor(Qt::PointingHandCursor);
    label->onTap = std::move(onTap);
    return label;
}

namespace {

// A picture decoded for its box, covering it; the old one stays while a new
// one loads.
class PictureBox : public QWidget {
public:
    PictureBox(QString text, double size, bool round) : _text(std::move(text)), _size(size), _round(round) {
        // Its size as a hint, so a frame may cover it with a smaller box.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        resize(sizeHint());
        setObjectName(QStringLiteral("picture-box"));
        setProperty("kit-draws-round", true); // a voice face asks it for a smooth circle
    }
    QSize sizeHint() const override { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }
    bool shows() const { return !_image.isNull(); }

protected:
    bool event(QEvent *e) override {
        // Loading waits for the show because the decode width is worked out from this widget. A
        // later show asks again, and a cached picture is then taken at once.
        if (e->type() == QEvent::Show)
            load();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        if (_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Round either by construction or because a VoiceFace around it has set the property.
        if (_round || property("kit-round").toBool()) {
            QPainterPath clip;
            clip.addEllipse(QRectF(rect()));
            p.setClipPath(clip);
        }
        // Cover: scale to fill, cut the overflow evenly.
        const QSizeF img = _image.size();
        // The larger of the two scales leaves no gap. A 400 by 200 image in a 40 by 40 box scales
        // by 0.2, so 200 by 200 of it shows, starting at x = 100.
        const double scale = std::max(width() / img.width(), height() / img.height());
        const QSizeF shown(width() / scale, height() / scale);
        const QRectF source(QPointF((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2), shown);
        p.drawImage(QRectF(rect()), _image, source);
    }

private:
    void load() {
        const int width = picture_decode::faceDecodeWidth(this, _size);
        if (const QImage hit = picture_decode::cachedPicture(_text, width); !hit.isNull()) {
            _image = hit;
            update();
            return;
        }
        // The task handle may go at the end of this call: the coroutine runs on by itself and
        // holds its arguments by value.
        auto task = decode(QPointer<PictureBox>(this), _text, width);
        Q_UNUSED(task);
    }
    static QCoro::Task<void> decode(QPointer<PictureBox> self, QString text, int width) {
        auto task = picture_decode::decodedPicture(text, width);
        QImage image = co_await std::move(task);
        // The box may have been destroyed during the wait, so it is reached through the guarded
        // pointer and tested before any use.
        if (!self)
            co_return;
        // A failed decode leaves the former image in place, or nothing if there was none.
        if (image.isNull()) {
            stelvane::devLog(u"kit", QStringLiteral("a space picture did not decode"));
            co_return;
        }
        self->_image = std::move(image);
        self->update();
    }
    QString _text;
    double _size;
    bool _round;
    QImage _image;
};

bool isPicture(const QString &picture) { return !picture.isEmpty() && picture_decode::pictureBytes(picture); }

} // namespace

QWidget *pictureOfSpace(QWidget *, const QString &picture, double size) {
    // Null tells the caller that there is no picture and that it has to choose another face.
    if (!isPicture(picture))
        return nullptr;
    return new PictureBox(picture, size, false);
}

QWidget *faceOfPicture(QWidget *context, const QString &picture, double size) {
    if (!isPicture(picture))
        return nullptr;
    if (dialup::isDialup(context)) {
        // The picture gives up one ring on each side so the whole face keeps its size: 40 with a
        // ring of 1 leaves 38. Without a context the ring is measured for a pixel ratio of 1.
        const double ring = brisomar::bevel::ringOf(context ? context->devicePixelRatioF() : 1);
        return new DialupFace(size, new PictureBox(picture, size - 2 * ring, false));
    }
    return new PictureBox(picture, size, true);
}

QWidget *spaceFace(QWidget *context, const QString &picture, const QString &personId, const QString &name,
                   double size, const PresenceShown *presence) {
    // The picture comes first; the avatar, and with it the presence, is reached only when there is
    // none.
    if (QWidget *face = faceOfPicture(context, picture, size))
        return face;
    auto *avatar = new Avatar({{QStringLiteral("space:") + personId, name, {}}}, size);
    if (presence)
        avatar->setPresence(*presence);
    return avatar;
}

} // namespace flat_line

// ---- flat line

namespace {

// A reaction chip: a small pill, the own ones in the accent.
class Chip : public QAbstractButton {
public:
    Chip(const QString &text, bool mine) : _mine(mine) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        // Leaves 8 px at each side of the text and 4 above and below it.
        return QSize(m.horizontalAdvance(text()) + 16, m.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = t->colorOf(QStringLiteral("var(--app-accent, var(--brisomar-accent))"));
        QColor wash = accent;
        wash.setAlphaF(0.14);
        // A 1 px pen is centred on its path, so the half pixel inset keeps the outline inside the
        // widget and on whole pixels. The radius of half the height then makes the ends full half
        // circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(_mine ? accent : t->color(QStringLiteral("app-rule")), 1));
        p.setBrush(_mine ? wash : t->color(QStringLiteral("app-paper-2")));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(_mine ? accent : t->color(QStringLiteral("app-ink-2")));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _mine;
};

// The sender's name in a head row: asks for its whole width and gives way,
// down to an ellipsis, when the row is narrower.
class HeadName : public QLabel {
public:
    // The full name is kept apart from the label's text, which may hold a shortened form. Screen
    // readers get the full name as well.
    explicit HeadName(const QString &name) : _whole(name) {
        setTextFormat(Qt::PlainText);
        setText(name);
        setAccessibleName(name);
    }
    QSize sizeHint() const override {
        // Whole pixels above the fractional width, or the name is cut at its own width.
        const QMargins m = contentsMargins();
        // Measured from _whole, not text(): a hint taken from an already shortened name would keep
        // the label from growing back.
        const int whole = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_whole))) + 1;
        return {whole + m.left() + m.right(), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        // Room for the ellipsis alone, which lets the layout squeeze the name before other parts
        // of the row.
        return {fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        cut();
    }
    void changeEvent(QEvent *e) override {
        QLabel::changeEvent(e);
        // A new font changes how much of the name fits, even at the same width.
        if (e->type() == QEvent::FontChange)
            cut();
    }

private:
    void cut() {
        const QString shown = fontMetrics().elidedText(_whole, Qt::ElideRight, std::max(1, contentsRect().width()));
        // Setting a label's text invalidates its layout, so an unchanged text is left alone to
        // avoid needless rounds of resize and cut.
        if (shown != text())
            setText(shown);
        // The tip appears only while part of the name is hidden.
        setToolTip(shown == _whole ? QString() : plainToolTip(_whole));
    }
    QString _whole;
};

// The plain chips: "emoji count" pills, with who reacted as their tip, and "+".
QWidget *plainChips(const ReactionChipsParts &parts) {
    auto *row = new QWidget;
    row->setObjectName(parts.key.isEmpty() ? QStringLiteral("reaction-chips") : parts.key);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 4, 0, 0);
    lay->setSpacing(4);
    for (const Reaction &r : parts.reactions) {
        auto *chip = new Chip(r.emoji + u' ' + QString::number(r.count), r.mine);
        chip->setToolTip(plainToolTip(parts.reactedBy.value(r.emoji).join(QStringLiteral(", "))));
        // The emoji and the callback are copied for the lambda, since parts is a reference that
        // need not outlive this call.
        const QString emoji = r.emoji;
        auto onTap = parts.onTap;
        QObject::connect(chip, &QAbstractButton::clicked, chip, [onTap, emoji] {
            if (onTap)
                onTap(emoji);
        });
        lay->addWidget(chip);
    }
    if (parts.onAdd) {
        auto *add = new Chip(QStringLiteral("+"), false);
        add->setObjectName(QStringLiteral("reaction-add"));
        add->setAccessibleName(QStringLiteral("Add a reaction"));
        QObject::connect(add, &QAbstractButton::clicked, add, parts.onAdd);
        lay->addWidget(add);
    }
    // Takes up the spare width, so the chips keep their own size at the start of the row.
    lay->addStretch(1);
    return row;
}

} // namespace

// With a rem of 16 px the face is 40 px.
double FlatLine::faceSize(const brisomar::Tokens &t) { return t.lenOf(QStringLiteral("2.5rem")); }

// Matches the start inset of space(1) plus the face column, which is the face and space(3): with
// steps of 4 and 12 that is 40 + 16 = 56. It leaves out the 3 px border of a highlighted line.
double FlatLine::wordsLeft(const brisomar::Tokens &t) { return faceSize(t) + t.space(4); }

QMarginsF FlatLine::insetOf(const brisomar::Tokens &t, bool highlighted, bool startsGroup) {
    const double s1 = t.space(1);
    // A highlighted line pads its tint evenly above and below. A plain one puts its space above
    // and none below, so neighbouring lines do not add up their gaps.
    if (highlighted)
        return QMarginsF(s1, startsGroup ? s1 : 2, s1, startsGroup ? s1 : 2);
    return QMarginsF(s1, startsGroup ? t.space(3) : 2, s1, 0);
}

double FlatLine::marginAbove(const brisomar::Tokens &t, bool highlighted, bool startsGroup) {
    // This gap lies outside the tint: restyle() adds it to the top margin and paintEvent leaves it
    // unpainted. The two must use the same value.
    return highlighted && startsGroup ? t.space(2) : 0;
}

double FlatLine::bodyWidthOf(const brisomar::Tokens &t, double windowWidth) {
    const double a = faceSize(t);
    // Takes the face column and space(6) off the window, then caps the rest. With a 40 px face,
    // steps of 12 and 24 and a cap of 544, a 500 px window gives 424 and an 800 px one gives 544.
    // The floor of 0 covers windows narrower than the column.
    return std::max(0.0, std::min(windowWidth - (a + t.space(3)) - t.space(6), t.lenOf(QStringLiteral("34rem"))));
}

FlatLine::FlatLine(FlatLineFields fields, QWidget *parent) : QWidget(parent), _f(std::move(fields)) {
    // No children are made yet, as their sizes need tokens; the first restyle() that finds a theme
    // calls build().
    setObjectName(QStringLiteral("flat-line"));
}

void FlatLine::pressable(QWidget *part) {
    // Without a person callback the part keeps its normal cursor and gets no filter, so it does
    // not look pressable.
    if (!_f.onPerson || !part)
        return;
    part->setCursor(Qt::PointingHandCursor);
    part->setAccessibleDescription(QStringLiteral("button"));
    part->installEventFilter(this);
}

bool FlatLine::eventFilter(QObject *watched, QEvent *e) {
    // The window is watched for its size only: a release that reaches it
    // (one no widget under the pointer took) is no press on this person.
    if (e->type() == QEvent::MouseButtonRelease && _f.onPerson && watched != _window.data()) {
        auto *me = static_cast<QMouseEvent *>(e);
        auto *w = qobject_cast<QWidget *>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            _f.onPerson();
            // The release is used up here, so the part itself does not see it as well.
            return true;
        }
    }
    // The body's cap is worked out from the window's width, so a resize has to compute it again.
    if (watched == _window && e->type() == QEvent::Resize)
        restyle();
    return QWidget::eventFilter(watched, e);
}

void FlatLine::build(const brisomar::Tokens &t) {
    // The flag keeps a later restyle from adding a second set of children. Content taken from the
    // fields here, such as the reactions and the body, is therefore fixed from this point on.
    _built = true;
    const double a = faceSize(t);
    auto *line = new QHBoxLayout(this);
    line->setSpacing(0);
    _faceColumn = new QWidget;
    _faceColumn->setObjectName(QStringLiteral("flat-line-face"));
    // The column keeps its width on lines that do not start a group and show no face, so their
    // words line up with those of the first line.
    _faceColumn->setFixedWidth(int(std::round(a + t.space(3))));
    auto *faceLay = new QVBoxLayout(_faceColumn);
    faceLay->setContentsMargins(0, 0, 0, 0);
    if (_f.startsGroup && _f.face) {
        QWidget *face = _f.face(a);
        pressable(face);
        faceLay->addWidget(face, 0, Qt::AlignTop | Qt::AlignLeading);
    }
    faceLay->addStretch(1);
    line->addWidget(_faceColumn);
    _words = new QVBoxLayout;
    _words->setSpacing(0);
    // The column reaches the line's end whatever its rows' caps: a line
    // without its head row would otherwise stop at the body's cap, and the
    // row hands the rest out as gaps around the face and the column.
    _words->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed));
    // The head, name and time exist only on the line that starts a group. They are made together,
    // so restyle() tests _name for all three.
    if (_f.startsGroup) {
        // With a plate and a way to show it, the name stands on its plate;
        // otherwise it shows plainly at its full size.
        _head = new QWidget;
        _head->setObjectName(QStringLiteral("flat-line-head"));
        auto *row = new QHBoxLayout(_head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _name = new HeadName(_f.name);
        _name->setObjectName(QStringLiteral("flat-line-name"));
        _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        pressable(_name);
        QWidget *plated = nullptr;
        if (_f.nameTag && !_f.namePlate.isEmpty()) {
            const QColor ink = _f.nameInk.value_or(t.color(QStringLiteral("app-ink")));
            plated = _f.nameTag(_f.name, _f.namePlate,
                                pageText(t, t.fontSize(QStringLiteral("md")), ink, std::nullopt, false, 0,
                                         QStringLiteral("semibold"))
                                    .font(),
                                ink);
        }
        // The callback may return null, in which case the plain name is used.
        if (plated) {
            plated->setObjectName(QStringLiteral("flat-line-plated-name"));
            pressable(plated);
            // The plain name stays as a hidden child of the head: it keeps an owner, and restyle()
            // can go on styling it without a special case.
            _name->setParent(_head);
            _name->hide();
            row->addWidget(plated, 0, Qt::AlignVCenter);
        } else {
            // Name and time differ in size; aligning both on the baseline makes them read as one
            // line.
            row->addWidget(_name, 0, Qt::AlignBaseline);
        }
        if (_f.badge) {
            QWidget *badge = _f.badge(19);
            row->addWidget(badge, 0, Qt::AlignVCenter);
        }
        row->addSpacing(int(std::round(t.space(2))));
        _time = new QLabel(common::messageWhen(_f.time));
        _time->setObjectName(QStringLiteral("flat-line-time"));
        _time->setTextFormat(Qt::PlainText);
        // The time stays whole: a long name gives way to it.
        _time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(_time, 0, Qt::AlignBaseline);
        row->addStretch(1);
        _words->addWidget(_head);
    }
    if (_f.body) {
        _body = _f.body(this, bodyWidthOf(t, window() ? window()->width() : width()));
        if (_body) // no alignment: it takes the width up to its cap, from the start
            _words->addWidget(_body);
    }
    if (!_f.reactions.isEmpty()) {
        ReactionChipsParts parts;
        parts.reactions = _f.reactions;
        auto menu = _f.onMessageMenu;
        // Where reacting is not offered, a tap on a chip opens the message menu instead, if there
        // is one.
        parts.onTap = _f.onReact ? _f.onReact : std::function<void(const QString &)>([menu](const QString &) {
            if (menu)
                menu();
        });
        parts.reactedBy = _f.reactedBy;
        parts.onAdd = _f.onAddReaction;
        parts.key = _f.reactionsKey;
        _chips = _f.chips ? _f.chips(parts) : nullptr;
        // The callback for custom chips may be unset or decline with null; the plain row stands in
        // for both.
        if (!_chips)
            _chips = plainChips(parts);
        _words->addWidget(_chips);
    }
    if (_f.footer)
        _words->addWidget(_f.footer);
    line->addLayout(_words, 1);
}

bool FlatLine::event(QEvent *e) {
    // Layout margins are not mirrored by Qt, so a change of direction has to set them again as a
    // style change does.
    if (isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange)
        restyle();
    return QWidget::event(e);
}

void FlatLine::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Nothing is built without a theme; a later style event tries again.
    if (!t)
        return;
    if (!_built)
        build(*t);
    // A line can be moved to another window, so the size filter moves with it. Leaving it on the
    // old window would restyle this line for resizes that do not concern it.
    if (window() != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = window();
        if (_window && _window != this)
            _window->installEventFilter(this);
    }
    setFont(pageText(*t, settings_kit::rem(*t)).font()); // what the body's words inherit
    const QMarginsF in = insetOf(*t, _f.highlighted, _f.startsGroup);
    const double above = marginAbove(*t, _f.highlighted, _f.startsGroup);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The tint's border takes 3 px on the start edge.
    const double border = _f.highlighted ? 3 : 0;
    // With an inset of 4, a highlighted line starts its content at 7 and ends it 4 from the other
    // edge; right-to-left swaps the two.
    const double start = in.left() + border;
    layout()->setContentsMargins(int(std::round(rtl ? in.right() : start)), int(std::round(above + in.top())),
                                 int(std::round(rtl ? start : in.right())), int(std::round(in.bottom())));
    if (_name) {
        // The head row's words grow with the text size as the body's do.
        const double scale = stelvane::view::textScaleAt(this);
        const QColor ink = _f.nameInk.value_or(t->color(QStringLiteral("app-ink")));
        inkLabel(_name,
                 pageText(*t, t->fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false, 0, QStringLiteral("semibold")),
                 ink);
        inkLabel(_time, pageText(*t, t->fontSize(QStringLiteral("xs")) * scale), t->color(QStringLiteral("app-ink-3")));
        _time->setText(common::messageWhen(_f.time));
        _head->setContentsMargins(0, 0, 0, int(std::round(t->space(2))));
    }
    if (_body)
        _body->setMaximumWidth(int(bodyWidthOf(*t, _window ? _window->width() : width())));
    // The cap is set again on every pass, since the tokens and the window's width can both have
    // changed.
    updateGeometry(); // a list measures the line again
    update();
}

void FlatLine::paintEvent(QPaintEvent *) {
    if (!_f.highlighted)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double above = marginAbove(*t, _f.highlighted, _f.startsGroup);
    // Starts below the outer gap, so the tint of a highlighted group stays clear of the line
    // before it.
    const QRectF box = QRectF(rect()).adjusted(0, above, 0, 0);
    QColor accent = t->colorOf(QStringLiteral("var(--app-accent, var(--brisomar-accent))"));
    QPainter p(this);
    QColor wash = accent;
    wash.setAlphaF(accent.alphaF() * 0.10);
    p.fillRect(box, wash);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The stripe is 3 px wide, the same width restyle() reserves on the start edge; a change to
    // one needs the other.
    p.fillRect(rtl ? QRectF(box.right() - 3, box.top(), 3, box.height()) : QRectF(box.left(), box.top(), 3, box.height()),
               accent);
}

void FlatLine::contextMenuEvent(QContextMenuEvent *e) {
    if (_f.onMessageMenu) {
        _f.onMessageMenu();
        // Accepting stops the event here. Without a menu the base class ignores it, and it goes on
        // to the parent widget.
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

// ---- day turn

DayTurn::DayTurn(const QString &text, QWidget *parent) : Restyled<QWidget>(parent) {
    setObjectName(QStringLiteral("day-turn"));
    _label = new QLabel(text);
    // Plain text keeps QLabel from reading the words as markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignHCenter);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(_label);
}

void DayTurn::applyTokens(const brisomar::Tokens &t) {
    const QColor ink = t.color(QStringLiteral("app-ink-3"));
    // It grows with the text size as the lines under it do.
    inkLabel(_label,
             pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                      QStringLiteral("semibold")),
             ink);
    // More space above than below ties the turn to the lines that follow it.
    layout()->setContentsMargins(0, int(std::round(t.space(4))), 0, int(std::round(t.space(1))));
}

// ---- quote ground

QuoteGround::QuoteGround(Look look, QWidget *content, QWidget *parent) : QWidget(parent), _look(std::move(look)) {
    auto *lay = new QVBoxLayout(this);
    lay->setSpacing(0);
    if (content)
        lay->addWidget(content);
    place();
}

void QuoteGround::setLook(Look look) {
    _look = std::move(look);
    // A new look can change the margins as well as the colours, so the content is placed again
    // before the repaint.
    place();
    update();
}

void QuoteGround::place() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMarginsF out = _look.outer.value_or(QMarginsF());
    // The inner margin counts from the bar, so content does not run under it. The outer margins
    // are added inside the widget too: paintEvent fills the whole rectangle, so they move the
    // content and not the edge of the ground.
    const double start = _look.inner.left() + kBar + out.left();
    const double end = _look.inner.right() + out.right();
    layout()->setContentsMargins(int(std::round(rtl ? end : start)), int(std::round(_look.inner.top() + out.top())),
                                 int(std::round(rtl ? start : end)), int(std::round(_look.inner.bottom() + out.bottom())));
}

void QuoteGround::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange) {
        // The bar changes sides with the direction, which takes both new margins and a repaint.
        place();
        update();
    }
    QWidget::changeEvent(e);
}

QPainterPath QuoteGround::barPath(const QRectF &box, double radius, bool rtl) {
    const double w = std::min(kBar, box.width());
    // Each corner is a quarter ellipse as wide as the bar. Its height is capped at half the box so
    // the two arcs cannot overlap: a radius of 4 in a box 6 high gives 3, and the arcs meet in the
    // middle.
    const double rx = w, ry = std::min(radius, box.height() / 2);
    const QRectF bar = rtl ? QRectF(box.right() - w, box.top(), w, box.height()) : QRectF(box.left(), box.top(), w, box.height());
    QPainterPath path;
    // An empty box gives an empty path, which paints nothing.
    if (w <= 0 || box.height() <= 0)
        return path;
    // Rounded on the outer side only.
    if (!rtl) {
        // Goes down the inner edge, then back up the outer one. Qt measures angles
        // counter-clockwise from three o'clock, so the sweep of -90 from 270 runs from the bottom
        // to the left, and the next one from 180 runs from the left to the top.
        path.moveTo(bar.right(), bar.top());
        path.lineTo(bar.right(), bar.bottom());
        path.lineTo(bar.left() + rx, bar.bottom());
        path.arcTo(QRectF(bar.left(), bar.bottom() - 2 * ry, 2 * rx, 2 * ry), 270, -90);
        path.lineTo(bar.left(), bar.top() + ry);
        path.arcTo(QRectF(bar.left(), bar.top(), 2 * rx, 2 * ry), 180, -90);
    } else {
        // The mirror image, also drawn clockwise: top to right, then right to bottom.
        path.moveTo(bar.left(), bar.top());
        path.lineTo(bar.right() - rx, bar.top());
        path.arcTo(QRectF(bar.right() - 2 * rx, bar.top(), 2 * rx, 2 * ry), 90, -90);
        path.lineTo(bar.right(), bar.bottom() - ry);
        path.arcTo(QRectF(bar.right() - 2 * rx, bar.bottom() - 2 * ry, 2 * rx, 2 * ry), 0, -90);
        path.lineTo(bar.left(), bar.bottom());
    }
    path.closeSubpath();
    return path;
}

void QuoteGround::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(_look.ground);
    p.drawRoundedRect(box, _look.radius, _look.radius);
    // Painted after the ground so that it lies on top, with the same radius to follow the ground's
    // corners.
    p.setBrush(_look.bar);
    p.drawPath(barPath(box, _look.radius, layoutDirection() == Qt::RightToLeft));
}

// ---- quote

FlatQuote::FlatQuote(const QString &name, const QString &text, QColor color, QWidget *parent)
    : Restyled<QWidget>(parent), _color(color) {
    setObjectName(QStringLiteral("flat-quote"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // An empty name or text gets no label at all, so it takes no height; applyTokens checks both
    // pointers for this reason.
    if (!name.isEmpty()) {
        // One line: a long name gives way, down to an ellipsis.
        _name = new HeadName(name);
        col->addWidget(_name);
    }
    if (!text.isEmpty()) {
        _text = new QLabel(text);
        _text->setTextFormat(Qt::PlainText);
        _text->setWordWrap(true);
        col->addWidget(_text);
    }
    // This look serves until tokens arrive; applyTokens then replaces it whole, with the accent
    // for the bar and with padding and a radius.
    QuoteGround::Look look;
    QColor ground = color;
    ground.setAlphaF(color.alphaF() * 0.07);
    look.ground = ground;
    look.bar = color;
    _ground = new QuoteGround(look, content);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(_ground);
}

void FlatQuote::followInk(QString token) {
    // From now on applyTokens takes _color from this token, so the colour given to the constructor
    // is overwritten. An empty token leaves the last colour in force.
    _inkToken = std::move(token);
    restyle();
}

void FlatQuote::applyTokens(const brisomar::Tokens &t) {
    if (!_inkToken.isEmpty())
        _color = t.color(_inkToken);
    const QColor accent = t.colorOf(QStringLiteral("var(--app-accent, var(--brisomar-accent))"));
    if (_name) {
        inkLabel(_name, pageText(t, t.fontSize(QStringLiteral("xs")), accent, std::nullopt, false, 0,
                                 QStringLiteral("semibold")),
                 accent);
    }
    if (_text) {
        QColor ink = _color;
        // Text and ground both derive from _color, at 75 and 7 percent of its own alpha, so a
        // translucent colour fades both alike.
        ink.setAlphaF(_color.alphaF() * 0.75);
        const brisomar::TextStyle small = pageText(t, t.fontSize(QStringLiteral("sm")), ink);
        inkLabel(_text, small, ink);
        // Limits the quote to two lines, measured in the font just set: a line spacing of 17.5
        // gives 35 px. Further lines are cut off.
        _text->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(small.font()).lineSpacing())));
    }
    QuoteGround::Look look;
    QColor ground = _color;
    ground.setAlphaF(_color.alphaF() * 0.07);
    look.ground = ground;
    look.bar = accent;
    look.radius = 4;
    const double s2 = t.space(2);
    look.inner = QMarginsF(s2, 2, s2, 2);
    // Done last, since setLook() places the content and repaints with all the values above.
    _ground->setLook(look);
}

} // namespace quorvel::kit
