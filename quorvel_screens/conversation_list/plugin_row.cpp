/*
 * Draws one card row by hand and turns mouse, key and timer events into calls of the four handlers
 * it was given. Data comes in through present(), which stores the props, rebuilds the face and
 * icon child widgets when their keys change, places them and asks for a repaint. metrics()
 * supplies the heights and paddings to sizing, child placement and painting alike, so a change
 * there moves all three together. Painting also records _link, the rectangle a later mouse release
 * is tested against.
 */
#include "quorvel_screens/conversation_list/plugin_row.h"

#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/page_text.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace quorvel::conversation_list {

namespace lucide = stelvane::icons::lucide;

namespace {

const QString kDot = QStringLiteral("  \u00b7  ");

// Text laid into at most `lines` lines of width, the last cut with an ellipsis.
void drawLines(QPainter &p, const QString &text, const QFont &font, const QRectF &box, double lineH, int lines,
               Qt::LayoutDirection dir) {
    // Two passes: the layout first finds where the lines break, then the second loop paints them
    // lineH apart. For text that wraps to three lines with lines = 2, spans holds the first two,
    // and the second of them is cut.
    QTextLayout layout(text, font);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setTextDirection(dir);
    layout.setTextOption(o);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        spans << std::pair{line.textStart(), line.textLength()};
    }
    layout.endLayout();
    const QFontMetricsF fm(font);
    const Qt::Alignment align = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    for (int i = 0; i < spans.size(); ++i) {
        // Length -1 takes all the remaining text and not just the last span, so elidedText sees
        // the overflow and adds the ellipsis. simplified() folds line breaks and runs of spaces in
        // that rest, since it is drawn as a single line.
        QString part = text.mid(spans[i].first, i + 1 == spans.size() ? -1 : spans[i].second);
        if (i + 1 == spans.size())
            part = fm.elidedText(part.simplified(), Qt::ElideRight, box.width());
        p.drawText(QRectF(box.left(), box.top() + i * lineH, box.width(), lineH), align, part.trimmed());
    }
}

} // namespace

// The selection state wins over the action. An empty result means there is no main action to
// announce, and present() then uses the bare title as the accessible name.
QString PluginRowProps::spoken() const {
    if (selecting)
        return title + QStringLiteral(", ") + (selected ? QStringLiteral("selected") : QStringLiteral("not selected"));
    if (mainLabel.isEmpty())
        return {};
    return title + QStringLiteral(", ") + (bigText.isEmpty() ? preview : bigText) + QStringLiteral(". ") + mainLabel;
}

// The row takes focus by Tab and by click. The long press is a single-shot timer started on press;
// when it fires it clears _pressed, so the release that follows does not count as a tap too.
PluginRowView::PluginRowView(QWidget *parent) : QWidget(parent), _longPress(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        _menuFired = true;
        _pressed = false;
        update();
        run(_on.menu);
    });
}

void PluginRowView::present(PluginRowProps props, PluginRowHandlers handlers) {
    _on = std::move(handlers);
    // Must be worked out before _props is overwritten by the move below.
    const bool changed = !(props == _props);
    _props = std::move(props);
    setAccessibleName(_props.spoken().isEmpty() ? _props.title : _props.spoken());
    // The face: the brand's, else the people's letters; made again only when it changes.
    const QString faceWanted = _props.brandName.isEmpty()
                                   ? _props.faces.join(u'\x1f') + u'|' + _props.faceAddress
                                   : QStringLiteral("brand|") + _props.brandName + u'|' +
                                         QString::number(_props.brandColour) + u'|' + _props.brandDomain + u'|' +
                                         _props.brandMark;
    // The key joins names with a separator, so the lists "ab", "c" and "a", "bc" give different
    // keys. _face is a QPointer: a face destroyed elsewhere reads as null and is made again here.
    if (!_face || faceWanted != _faceShown) {
        delete _face.data();
        const double size = metrics().face;
        if (!_props.brandName.isEmpty()) {
            _face = new kit::BrandFace(_props.brandName, _props.brandColour, _props.brandDomain, _props.brandMark, size,
                                       this);
        } else {
            QList<kit::FacePerson> people;
            for (const QString &name : _props.faces)
                people << kit::FacePerson{_props.faceAddress, name, {}};
            _face = new kit::Avatar(people, size, this);
        }
        // Clicks on the face go through to the row, which treats them as its own.
        _face->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child made after its parent is already on screen stays hidden until it is shown.
        _face->show();
        _faceShown = faceWanted;
    }
    // While selecting, paintEvent draws the selection circle in this place.
    _face->setVisible(!_props.selecting);
    const bool iconShown = !_props.iconName.isEmpty() && !_props.selecting;
    const QString iconWanted = _props.iconName + u'|' + _props.iconLabel;
    // A hidden icon is kept with its key, so when selecting ends the same button comes back unless
    // its name or label has changed.
    if (iconShown && (!_icon || iconWanted != _iconShown)) {
        // A new icon is a new button: it reads its label from birth. The old
        // one may be the sender of this rebuild.
        if (_icon) {
            _icon->hide();
            _icon->deleteLater();
        }
        // A name that iconNamed() does not know gets the sparkles icon.
        _icon = new brisomar::IconTap(stelvane::icons::iconNamed(_props.iconName).value_or(lucide::sparkles),
                                      _props.iconLabel, this);
        _icon->setObjectName(QStringLiteral("plugin-row-icon"));
        _icon->setIconSize(19);
        _icon->setToolTip(_props.iconLabel);
        connect(_icon, &QAbstractButton::clicked, this, [this] { run(_on.icon); });
        _iconShown = iconWanted;
    }
    if (_icon)
        _icon->setVisible(iconShown);
    // New props can change the height, for instance when a note or a big line appears, so the
    // parent layout has to ask for it again.
    if (changed)
        updateGeometry();
    // Comes after the visibility changes, because a hidden icon is left out of the placement.
    placeChildren();
    update();
}

brisomar::IconTap *PluginRowView::iconAction() const { return _icon.data(); }

// A handler that was not set does nothing. The copy matters because present() replaces _on, which
// would destroy the function object while it is still running.
void PluginRowView::run(const std::function<void()> &f) {
    if (!f)
        return;
    const auto copy = f; // the handler may rebuild this row
    copy();
}

QFont PluginRowView::fontOf(const brisomar::Tokens &t, const QString &size, const QString &weight, bool mono) const {
    return kit::pageText(t, t.fontSize(size) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, mono,
                         mono ? 2 : 0, weight)
        .font();
}

// Without a theme in reach the defaults in Metrics stand, so the row still has a usable size. The
// result is worked out afresh on each call and reads _props, so it must be asked for after new
// props are stored.
PluginRowView::Metrics PluginRowView::metrics() const {
    Metrics m;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<PluginRowView *>(this));
    if (!t)
        return m;
    m.rem = kit::settings_kit::rem(*t);
    m.face = 3 * m.rem;
    m.pad = t->space(3);
    m.gap = t->space(3);
    // A big line shrinks what surrounds it: the title goes from md to sm, and the preview from two
    // lines of sm to one of xs.
    const bool big = !_props.bigText.isEmpty();
    // Measured in bold whether or not the row is unread, so that a row does not change height when
    // it is read.
    m.titleH = std::ceil(QFontMetricsF(fontOf(*t, big ? QStringLiteral("sm") : QStringLiteral("md"),
                                              QStringLiteral("bold")))
                             .height());
    if (big)
        m.bigH = std::ceil(QFontMetricsF(fontOf(*t, QStringLiteral("2xl"), QStringLiteral("semibold"), true)).height());
    const QFont preview = fontOf(*t, big ? QStringLiteral("xs") : QStringLiteral("sm"), QStringLiteral("regular"));
    // Adds an eighth to the font's height as line spacing: 20 gives 22.5, rounded up to 23.
    m.previewLine = std::ceil(QFontMetricsF(preview).height() * 1.35 / 1.2);
    m.lines = big ? 1 : 2;
    // selecting is not looked at here. The action is hidden while selecting, but its line keeps
    // its room, so rows do not jump when selection starts.
    if (!_props.note.isEmpty() || !_props.linkLabel.isEmpty())
        m.noteH = 0.2 * m.rem + std::ceil(QFontMetricsF(fontOf(*t, QStringLiteral("xs"), QStringLiteral("semibold"))).height());
    return m;
}

// The width does not matter, since text is cut to a fixed number of lines. With the default
// metrics the text is 20 + 0 + 18 * 2 + 0 = 56, taller than the face at 48, so the row is 56 + 2 *
// 12 = 80 high.
int PluginRowView::heightForWidth(int) const {
    const Metrics m = metrics();
    const double body = m.titleH + m.bigH + m.previewLine * m.lines + m.noteH;
    return int(std::ceil(std::max(body, m.face) + 2 * m.pad));
}

QSize PluginRowView::sizeHint() const { return {320, heightForWidth(320)}; }

// The room left for text between the face and the icon. With the default metrics, a width of 320
// and no icon, the lead is 12 + 48 + 12 = 72 and the text gets 320 - 72 - 12 = 236. Right to left,
// the same box starts at the end padding instead.
QRectF PluginRowView::textBox(const Metrics &m) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double lead = m.pad + m.face + m.gap;
    // isHidden() and not isVisible(): a child of a row that is not on screen yet is not visible,
    // but it must still be given room.
    const double end = m.pad + (_icon && !_icon->isHidden() ? _icon->sizeHint().width() + m.gap / 2 : 0);
    const double w = std::max(0.0, width() - lead - end);
    return {rtl ? end : lead, m.pad, w, height() - 2 * m.pad};
}

// Also runs on resize and on direction or font changes, which can come before present() has made a
// face, hence the null checks. Both children are centred in height and swap sides right to left.
void PluginRowView::placeChildren() {
    const Metrics m = metrics();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_face) {
        const QSize s = _face->sizeHint().isValid() ? _face->sizeHint() : QSize(int(m.face), int(m.face));
        const int x = rtl ? width() - int(m.pad) - s.width() : int(m.pad);
        _face->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
    }
    if (_icon && !_icon->isHidden()) {
        const QSize s = _icon->sizeHint();
        const int x = rtl ? int(m.pad) : width() - int(m.pad) - s.width();
        _icon->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void PluginRowView::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metrics();
    // The card: a deeper paper while pressed, an ink ring when selected.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(_props.selected ? QPen(t->color(QStringLiteral("app-ink")), 2) : Qt::NoPen);
    p.setBrush(t->color(_pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
    p.drawRoundedRect(card, m.rem, m.rem);
    if (_props.selecting) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Sits where the face was, two pixels in on each side for the pen: a 48 pixel face leaves
        // a circle of 44.
        const QRectF ring(rtl ? width() - m.pad - m.face + 2 : m.pad + 2, (height() - m.face) / 2 + 2, m.face - 4,
                          m.face - 4);
        const QColor chosen = kit::app_colors::chosen(*t);
        p.setPen(QPen(_props.selected ? chosen : t->color(QStringLiteral("app-ink-4")), 2));
        p.setBrush(_props.selected ? chosen : QColor(Qt::transparent));
        p.drawEllipse(ring);
        if (_props.selected) {
            // The tick is at most 22 pixels, or 60% of a smaller circle. A 44 pixel circle would
            // allow 26.4, so it gets 22.
            const double s = std::min(22.0, ring.width() * 0.6);
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::check, Qt::white, 2.6, true, false, false);
            p.save();
            p.translate(ring.center() - QPointF(s / 2, s / 2));
            plan.painter.paint(p, QSizeF(s, s));
            p.restore();
        }
    }
    const QRectF box = textBox(m);
    paintTitle(p, *t, m, box);
    const double y = paintBody(p, *t, m, box);
    // noteH includes the gap above the note, so the gap is added to the top and taken off the
    // height. Without a note line _link is cleared, or a release could still hit an action that is
    // no longer drawn.
    if (m.noteH > 0)
        paintNote(p, *t, m, QRectF(box.left(), y + 0.2 * m.rem, box.width(), m.noteH - 0.2 * m.rem));
    else
        _link = {};
    // Painted last, so that the focus ring lies over the rest of the row.
    if (hasFocus()) {
        p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card, m.rem, m.rem);
    }
}

// The title, the unread dot and the time.
void PluginRowView::paintTitle(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QRectF &box) const {
    const bool big = !_props.bigText.isEmpty(), rtl = layoutDirection() == Qt::RightToLeft;
    const QFont timeFont = fontOf(t, QStringLiteral("xs"), _props.unread ? QStringLiteral("semibold") : QStringLiteral("regular"));
    // One spare pixel keeps rounding from clipping the text; a width of 0 stands for no time.
    const double timeW = _props.time.isEmpty() ? 0 : QFontMetricsF(timeFont).horizontalAdvance(_props.time) + 1;
    const double dot = _props.unread ? 9 + 6 : 0;
    // The title is cut before it can reach the dot or the time. In a box of 236 with a time of 31
    // and the unread dot, 236 - 31 - 15 - 8 leaves 182.
    const double titleW = std::max(0.0, box.width() - timeW - dot - (timeW > 0 ? 8 : 0));
    const QFont titleFont = fontOf(t, big ? QStringLiteral("sm") : QStringLiteral("md"),
                                   _props.unread ? QStringLiteral("bold") : QStringLiteral("semibold"));
    const QString title = QFontMetricsF(titleFont).elidedText(_props.title, Qt::ElideRight, titleW);
    const double shown = QFontMetricsF(titleFont).horizontalAdvance(title);
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setFont(titleFont);
    p.setPen(t.color(big ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink")));
    p.drawText(QRectF(box.left(), box.top(), box.width(), m.titleH), start, title);
    if (_props.unread) {
        // The dot follows the title as drawn, after any cut, with a gap of 6, and so does not
        // stand in a fixed column.
        const double x = rtl ? box.right() - shown - 6 - 9 : box.left() + shown + 6;
        p.setPen(Qt::NoPen);
        p.setBrush(kit::app_colors::unread(t));
        p.drawEllipse(QRectF(x, box.top() + (m.titleH - 9) / 2, 9, 9));
    }
    if (timeW > 0) {
        p.setFont(timeFont);
        p.setPen(t.color(_props.unread ? QStringLiteral("app-ink") : QStringLiteral("app-ink-3")));
        p.drawText(QRectF(box.left(), box.top(), box.width(), m.titleH),
                   (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, _props.time);
    }
}

// The big line and the preview; gives where the preview ends.
double PluginRowView::paintBody(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QRectF &box) const {
    const bool big = !_props.bigText.isEmpty();
    // Sections are stacked by the heights from metrics(), the same ones heightForWidth() adds up;
    // drawing with other heights would push the text out of the card.
    double y = box.top() + m.titleH;
    if (big) {
        const QFont f = fontOf(t, QStringLiteral("2xl"), QStringLiteral("semibold"), true);
        p.setFont(f);
        p.setPen(t.color(QStringLiteral("app-ink")));
        p.drawText(QRectF(box.left(), y, box.width(), m.bigH),
                   (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(_props.bigText, Qt::ElideRight, box.width()));
        y += m.bigH;
    }
    const QFont f = fontOf(t, big ? QStringLiteral("xs") : QStringLiteral("sm"),
                           !big && _props.unread ? QStringLiteral("medium") : QStringLiteral("regular"));
    p.setFont(f);
    p.setPen(t.color(big ? QStringLiteral("app-ink-3") : _props.unread ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2")));
    drawLines(p, _props.preview, f, QRectF(box.left(), y, box.width(), m.previewLine * m.lines), m.previewLine, m.lines,
              layoutDirection());
    // Counts the reserved lines and not those used, so the note stands at the same height under a
    // short preview as under a long one.
    return y + m.previewLine * m.lines;
}

// The note, then "  ·  " and the underlined action (not while selecting),
// each drawn in its own place from the start side.
void PluginRowView::paintNote(QPainter &p, const brisomar::Tokens &t, const Metrics &, const QRectF &line) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont noteFont = fontOf(t, QStringLiteral("xs"), QStringLiteral("regular"));
    QFont linkFont = fontOf(t, QStringLiteral("xs"), QStringLiteral("semibold"));
    linkFont.setUnderline(true);
    const bool linkShown = !_props.linkLabel.isEmpty() && !_props.selecting;
    const QFontMetricsF nm(noteFont);
    // The dot parts two texts, so it has a width only when both the note and the action are shown.
    const double dotW = !_props.note.isEmpty() && linkShown ? nm.horizontalAdvance(kDot) : 0;
    const double linkW = linkShown ? QFontMetricsF(linkFont).horizontalAdvance(_props.linkLabel) + 1 : 0;
    // The note gives way first; the dot and the action keep their room.
    const QString note = nm.elidedText(_props.note, Qt::ElideRight, std::max(0.0, line.width() - linkW - dotW));
    const double noteW = nm.horizontalAdvance(note);
    // A run of width w starting `at` pixels from the start side.
    auto box = [&](double at, double w) {
        return QRectF(rtl ? line.right() - at - w : line.left() + at, line.top(), w, line.height());
    };
    p.setFont(noteFont);
    p.setPen(t.color(QStringLiteral("app-ink-3")));
    p.drawText(box(0, noteW + 1), Qt::AlignCenter, note);
    // The width was measured with the spaces around the dot, so the trimmed dot centred in it
    // keeps its gaps.
    if (dotW > 0)
        p.drawText(box(noteW, dotW), Qt::AlignCenter, kDot.trimmed());
    // Cleared before the early return, so that no action can be hit while selecting.
    _link = {};
    if (!linkShown)
        return;
    _link = box(noteW + dotW, linkW);
    p.setFont(linkFont);
    p.setPen(t.color(QStringLiteral("app-ink")));
    p.drawText(_link, Qt::AlignCenter, _props.linkLabel);
}

void PluginRowView::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        _menuFired = false;
        _longPress->start();
        update();
    }
    QWidget::mousePressEvent(e);
}

void PluginRowView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && _pressed) {
        _pressed = false;
        _longPress->stop();
        update();
        // Letting go outside the row cancels the tap. A release on the drawn action runs link, and
        // anywhere else on the row runs tap.
        if (!_menuFired && rect().contains(e->position().toPoint()))
            run(_link.contains(e->position()) ? _on.link : _on.tap);
    }
    QWidget::mouseReleaseEvent(e);
}

void PluginRowView::contextMenuEvent(QContextMenuEvent *e) {
    e->accept();
    run(_on.menu);
}

// Return, Enter and Space act as a tap, Menu and Shift+F10 open the menu. Other keys go to the
// base class, which lets them travel on to the parent.
void PluginRowView::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        run(_on.tap);
        return;
    }
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() & Qt::ShiftModifier)) {
        run(_on.menu);
        return;
    }
    QWidget::keyPressEvent(e);
}

void PluginRowView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeChildren();
}

// Leaving the row drops the press: the long press will not fire, and a later release finds
// _pressed false and runs nothing.
void PluginRowView::leaveEvent(QEvent *e) {
    _pressed = false;
    _longPress->stop();
    update();
    QWidget::leaveEvent(e);
}

void PluginRowView::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // Direction moves the children to the other side, and a font change can alter the size, so the
    // layout is asked again.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::FontChange) {
        placeChildren();
        updateGeometry();
    }
}

} // namespace quorvel::conversation_list
