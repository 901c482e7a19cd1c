/*
 * Draws two overlays of a call. The first wraps a page and floats a toast over it while the call
 * counts as moved, rebuilding the toast on each change and placing it again when either one
 * resizes. The second keeps the caption lines as parallel lists, refilled on each change, and
 * measures and paints them through the same layout helper, so the height it asks for fits what it
 * draws.
 */
#include "quorvel_screens/calls/call_notes.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/calls/captions.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quorvel {

using brisomar::words::t;

// ---- The moved call ----

CallMovedNote::CallMovedNote(QPointer<MovedAway> moved, QWidget *child, QWidget *parent)
    : QWidget(parent), _moved(std::move(moved)), _child(child)
{
    setObjectName(QStringLiteral("call-moved-wrap"));
    // The wrapped page becomes a child here, so Qt deletes it with this widget, and place() keeps
    // it at full size.
    _child->setParent(this);
    if (_moved)
        connect(_moved, &MovedAway::changed, this, &CallMovedNote::rebuild);
    rebuild();
}

void CallMovedNote::rebuild()
{
    // The old toast is deleted later because this may run from a press on its own button. It is
    // hidden at once so that two toasts never show together.
    if (_note) {
        _note->hide();
        _note->deleteLater();
        _note = nullptr;
    }
    if (!_moved || !_moved->value())
        return;
    QPointer<MovedAway> moved = _moved;
    QPointer<CallMovedNote> self = this;
    brisomar::BrisomarToastAction back{t(QStringLiteral("Bring it back here")), [moved, self] {
        if (!moved)
            return;
        // The coroutine captures nothing and takes both pointers as parameters. Parameters are
        // copied into its frame, while captures would die with the temporary lambda at the first
        // wait.
        [](QPointer<MovedAway> moved, QPointer<CallMovedNote> self) -> QCoro::Task<void> {
            std::optional<QString> failed;
            try {
                co_await moved->bringBack();
            } catch (const std::exception &e) {
                failed = stelvane::errorText(e);
            }
            // The failure is shown only if this widget outlived the wait, since the toast needs it
            // as its context.
            if (failed && self)
                kit::common::toast(self, t(QStringLiteral("Couldn't join: ")) + *failed, std::nullopt, brisomar::BrisomarToastTone::danger);
        }(moved, self);
    }};
    _note = new brisomar::BrisomarToast(brisomar::BrisomarToastTone::neutral, t(QStringLiteral("This call moved to another of your devices")),
                                        back, [moved] {
                                            if (moved)
                                                moved->dismiss();
                                        },
                                        this);
    _note->setObjectName(QStringLiteral("call-moved-note"));
    auto *icon = new brisomar::AppIcon(stelvane::icons::lucide::phoneCall, 16);
    icon->setObjectName(QStringLiteral("call-moved-icon"));
    _note->setLeading(icon);
    // A toast is at most 28rem wide: the words take a second line rather than being cut.
    if (auto *words = _note->findChild<QLabel *>())
        words->setWordWrap(true);
    _note->installEventFilter(this);
    _note->show();
    place();
}

void CallMovedNote::place()
{
    _child->setGeometry(rect());
    if (_note) {
        const int side = 16, top = 8; // space-4, space-2
        // As narrow as its content once styled, within the window.
        _note->ensurePolished();
        for (QWidget *w : _note->findChildren<QWidget *>())
            w->ensurePolished();
        // Settles the layout now, so the size hint read next reflects the polished fonts and
        // margins.
        if (_note->layout())
            _note->layout()->activate();
        const QSize hint = _note->sizeHint();
        // Its words wrap: as wide as they ask on one line, within the window.
        int oneLine = hint.width();
        // Swaps the wrapped label's own width for that of its full text. With a hint of 300, a
        // label hint of 180 and words 260 wide, one line needs 300 - 180 + 260 = 380.
        if (auto *words = _note->findChild<QLabel *>())
            oneLine += QFontMetrics(words->font()).horizontalAdvance(words->text()) - words->sizeHint().width();
        // The window and the toast's own maximum both cap the width. In a window 360 wide, a wish
        // of 380 becomes 360 - 32 = 328 and the words wrap.
        const int w = std::min({std::max(hint.width(), oneLine), std::max(0, width() - 2 * side), _note->maximumWidth()});
        QLayout *inside = _note->layout();
        // Wrapped words need more height than the hint knows, so the layout is asked for the
        // height at the chosen width.
        const int h = inside && inside->hasHeightForWidth() ? std::max(hint.height(), inside->totalHeightForWidth(w)) : hint.height();
        _note->setGeometry((width() - w) / 2, top, w, h);
        _note->raise();
    }
}

// A filter sees the event before the toast does, so placing is queued until the toast has handled
// it. The event itself is passed on.
bool CallMovedNote::eventFilter(QObject *watched, QEvent *event)
{
    // The toast styles itself as it is shown: placed again for its real size.
    if (watched == _note && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, &CallMovedNote::place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void CallMovedNote::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// ---- Captions ----

namespace {

brisomar::TokensPtr captionTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// The look's small text, at the app's text size.
QFont captionFont(const QWidget *w, QFont::Weight weight)
{
    const brisomar::TokensPtr t = captionTokens(w);
    QFont f = w->font();
    // Rounded to whole pixels and never under 8: a size of 14 at a text scale of 1.25 gives 17.5,
    // so 18.
    f.setPixelSize(std::max(8, int(std::lround((t ? t->fontSize(QStringLiteral("sm")) : 14) * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

} // namespace

CaptionsPanel::CaptionsPanel(QPointer<CallCaptions> captions, QPointer<Voice> voice, QWidget *parent)
    : QWidget(parent), _captions(std::move(captions)), _voice(std::move(voice))
{
    setObjectName(QStringLiteral("captions"));
    setAccessibleName(QStringLiteral("Captions"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_captions)
        connect(_captions, &CallCaptions::changed, this, &CaptionsPanel::rebuild);
    rebuild();
}

bool CaptionsPanel::event(QEvent *e)
{
    // The words take the look's small size once a theme is above, and again
    // when the look or the text size changes.
    if (kit::isStyleEvent(e) && captionTokens(this)) {
        const QFont f = captionFont(this, QFont::Normal);
        // Setting a font sends a change event back to this widget, so it is set only when it
        // differs.
        if (font() != f) {
            setFont(f);
            updateGeometry();
        }
    }
    return QWidget::event(e);
}

void CaptionsPanel::rebuild()
{
    // The three lists share one index per caption, so they are cleared and filled together;
    // painting and measuring rely on equal lengths.
    _lines.clear();
    _names.clear();
    _partial.clear();
    if (_captions)
        for (const CaptionLine &line : _captions->shown()) {
            // Without the voice service the raw person id stands in for the name.
            const QString name = line.person == u"me" ? t(QStringLiteral("You")) : _voice ? _voice->nameOf(line.person) : line.person;
            _names << name;
            // A translation takes the place of the spoken text when there is one. The name leads
            // the line, so its length alone marks the part drawn bold.
            _lines << name + QStringLiteral("  ") + line.translation.value_or(line.text);
            _partial << !line.final;
        }
    // With no captions the panel hides and its height falls to 0.
    setVisible(!_lines.isEmpty());
    setAccessibleDescription(_lines.join(u'\n'));
    // Read out as the lines change.
    if (!_lines.isEmpty() && isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    update();
}

namespace {

// Lays text out in the layout, at most `most` lines of width; whether any
// of it was left over.
bool layCaption(QTextLayout &layout, const QString &text, int width, int most)
{
    layout.setText(text);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (lines < most) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    // Stopping short of the limit means the text ran out first, so nothing is left over.
    if (lines < most)
        return false;
    const QTextLine last = layout.lineAt(lines - 1);
    // Example: if the last allowed line starts at 60 and holds 25 characters, it ends at 85, so a
    // text of 100 has words left over.
    return last.textStart() + last.textLength() < text.size();
}

// Lays one caption out in at most three lines, the last cut with an
// ellipsis when the words go on; the height it takes and the words shown.
int captionLayout(const QFont &font, const QString &text, int width, QTextLayout &layout, int nameLength, const QFont &bold,
                  Qt::LayoutDirection direction = Qt::LeftToRight, QString *shown = nullptr)
{
    layout.setFont(font);
    QTextLayout::FormatRange name;
    name.start = 0;
    name.length = nameLength;
    name.format.setFont(bold);
    name.format.setForeground(QColor(0xff, 0xe0, 0x8a));
    layout.setFormats({name});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each line's own words decide their order; the lines stand at the start.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    // The absolute flag stops Qt from mirroring left and right for a line whose own words run
    // right to left.
    option.setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    layout.setTextOption(option);
    QString words = text;
    if (layCaption(layout, words, width, 3) && layout.lineCount() == 3) {
        // The third line holds what is left, cut to its width.
        const int from = layout.lineAt(2).textStart();
        // Everything from the start of the third line is shortened as one piece. If that line
        // starts at 60, characters 0 to 59 stay as they are and the rest ends in an ellipsis.
        const QString rest = QFontMetrics(font).elidedText(text.mid(from), Qt::ElideRight, width);
        words = text.left(from) + rest;
        // Laid out again because the layout still holds the uncut text, and the caller draws from
        // it.
        layCaption(layout, words, width, 3);
    }
    if (shown)
        *shown = words;
    double y = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        y += layout.lineAt(i).height();
    // Rounded up so that a fractional height, say 50.4, gets 51 pixels and the last line is not
    // clipped.
    return int(std::ceil(y));
}

} // namespace

int CaptionsPanel::heightForWidth(int width) const
{
    if (_lines.isEmpty())
        return 0;
    const QFont font = captionFont(this, QFont::Normal), bold = captionFont(this, QFont::Bold);
    // The vertical space paintEvent uses besides the lines: 4 outside the box and 8 inside it, at
    // both top and bottom. Change the two together.
    int h = 8 + 8 + 4 + 4;
    for (int i = 0; i < _lines.size(); ++i) {
        // The text width must match paintEvent's: 12 outside and 12 inside the box on each side. A
        // panel 360 wide leaves 312 here, and there a box of 336 less 24 is also 312.
        QTextLayout layout;
        // Half a spacing step above and below each line.
        h += captionLayout(font, _lines[i], std::max(40, width - 24 - 24), layout, int(_names[i].size()), bold) + 4;
    }
    return h;
}

QSize CaptionsPanel::sizeHint() const { return QSize(360, heightForWidth(360)); }

void CaptionsPanel::paintEvent(QPaintEvent *)
{
    if (_lines.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(12, 4, -12, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0xcc));
    const brisomar::TokensPtr t = captionTokens(this);
    const double radius = t ? t->radius(QStringLiteral("lg")) : 12;
    p.drawRoundedRect(box, radius, radius);
    const QFont font = captionFont(this, QFont::Normal), bold = captionFont(this, QFont::Bold);
    const int width = int(box.width()) - 24;
    double y = box.top() + 8;
    p.setPen(Qt::white);
    // Refilled on each paint, so it holds the words as cut for the current width.
    _drawn.clear();
    for (int i = 0; i < _lines.size(); ++i) {
        QTextLayout layout;
        y += 2;
        QString shown;
        const int h = captionLayout(font, _lines[i], width, layout, int(_names[i].size()), bold, layoutDirection(), &shown);
        _drawn << shown;
        // A caption that is not final yet is drawn fainter. The opacity is set for each line, so
        // one partial line does not dim the next.
        p.setOpacity(_partial[i] ? 0.75 : 1);
        // Peers' words as plain text, never markup.
        layout.draw(&p, QPointF(box.left() + 12, y));
        y += h + 2;
    }
    p.setOpacity(1);
}

} // namespace quorvel
