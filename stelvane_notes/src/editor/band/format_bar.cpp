/*
 * Builds and paints a bar of formatting buttons for a note editor, either as a floating pill or as
 * a flat strip. Tools, buttons and active flags are parallel lists with one shared index, which
 * the painters and tap handlers capture. A tap goes through press(), which runs the tool on the
 * editor's state and dispatches the transaction it returns. Changes in the view come back through
 * a listener that queues refresh(), where the flags are set again from the state. placeTokens()
 * takes sizes from the theme, while colours are read from it at each paint.
 */
#include "stelvane_notes/src/editor/band/format_bar.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/sibling_backdrop.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace stelvane::notes::band {

// Built once from the tools' labels and hints plus fixed phrases. The texts that the bar sends
// through word() are all in it.
const QStringList &formatBarPhrases() {
    static const QStringList phrases = [] {
        QStringList out{QStringLiteral("Format")};
        for (const StyleTool &tool : formatBarTools())
            out << tool.label << tool.hint;
        out << QStringLiteral("Add image") << QStringLiteral("A picture in the note") << QStringLiteral("Add to this line")
            << QStringLiteral("A list, a table, a date and more") << QStringLiteral("Talk into this note")
            << QStringLiteral("Say it, and it is written");
        return out;
    }();
    return phrases;
}

// Rounds the line to whole device pixels, with one as the least, and returns it in logical units.
// A hairline of 1 at a ratio of 1.5 rounds to 2 pixels and gives 1.33; 0.2 at a ratio of 2 rounds
// to 0, is raised to 1 and gives 0.5. A ratio of zero or below counts as 1.
double stripRuleWidth(double hairline, double pixelRatio) {
    const double ratio = pixelRatio > 0 ? pixelRatio : 1;
    return std::max(1.0, std::round(hairline * ratio)) / ratio;
}

namespace {

// The tool's icon from the icon set in a square box, its wash drawn, the
// pixel look's drawing where the look asks for one.
void paintToolIcon(QPainter &p, const QWidget *button, const stelvane::icons::LucideIcon &icon, const QRectF &box,
                   const QColor &ink, double stroke) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, stroke, true, brisomar::pixelLookAt(button),
                                                             button->layoutDirection() == Qt::RightToLeft);
    p.save();
    p.translate(box.topLeft());
    if (plan.mirrored) {
        // Moves to the right edge and flips, so x becomes width - x: in a box 20 wide, 3 lands on
        // 17.
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, box.size());
    p.restore();
}

} // namespace

FormatBar::FormatBar(view::EditorHost *editor, FormatBarLook look, std::function<QString(const QString &)> words,
                     Services services, QWidget *parent)
    : QWidget(parent), _editor(editor), _look(look), _words(std::move(words)), _services(std::move(services)),
      _tools(formatBarTools()) {
    setObjectName(look == FormatBarLook::pill ? QStringLiteral("format-bar-pill") : QStringLiteral("format-bar-strip"));
    setAccessibleName(word(QStringLiteral("Format")));
    // press() calls this without a check, so it must be set by the end of construction.
    if (!_services.haptic)
        _services.haptic = [](brisomar::HapticKind kind) { brisomar::haptic(kind); };
    Clock &clock = _services.clock ? *_services.clock : Clock::instance();
    const bool pill = look == FormatBarLook::pill;
    if (pill)
        _backdrop = new brisomar::SiblingBackdrop(this, kPillBlur, clock);
    _row = new QHBoxLayout(this);
    // All flags start false, matching untoggled buttons; refresh() touches a button only when its
    // flag changes.
    _active.assign(_tools.size(), false);
    for (size_t i = 0; i < _tools.size(); ++i) {
        const StyleTool &tool = _tools[i];
        auto *button = new brisomar::BrisomarPressable(this);
        button->setObjectName(QStringLiteral("format-") + tool.id);
        button->setHaptic(brisomar::HapticKind::light);
        button->setSemanticLabel(word(tool.label));
        button->setAccessibleDescription(word(tool.hint));
        button->setButton(true);
        // Keeps the buttons from taking the input focus, because press() tells the tool whether
        // the editor's view has it.
        button->setFocusable(false);
        // Copied, so that the painter holds no reference to the loop's tool.
        const stelvane::icons::LucideIcon icon = tool.icon;
        button->setPainter([this, i, pill, icon, button](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(button);
            if (!t)
                return;
            // Read at paint time through the index, so the painter always sees the latest flag.
            const bool on = i < _active.size() && _active[i];
            const QColor ink = (on ? t->colorOf(QStringLiteral("var(--app-paper, var(--brisomar-bg))")) : t->colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))")));
            p.setRenderHint(QPainter::Antialiasing);
            if (pill) {
                // Active wins over pressed or hovered. The active button swaps ink and paper, so
                // the icon stays readable on the dark fill.
                const QColor fill = on ? t->colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))"))
                                   : (s.pressed || s.hovered) ? t->colorOf(QStringLiteral("var(--app-paper-3, var(--brisomar-bg-subtle, var(--brisomar-bg)))"))
                                                              : t->color(QStringLiteral("brisomar-bg"));
                const QColor border =
                    on ? t->colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))")) : t->color(QStringLiteral("brisomar-border-strong"));
                const double line = t->lenOf(QStringLiteral("var(--app-line, 1px)"));
                p.setPen(QPen(border, line));
                p.setBrush(fill);
                // Drawn half a line inwards, so that the outline, centred on its path, stays
                // inside the button.
                p.drawEllipse(r.adjusted(line / 2, line / 2, -line / 2, -line / 2));
                const double side = t->lenOf(QStringLiteral("1.15rem"));
                paintToolIcon(p, button, icon, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), ink, 2);
            } else {
                // The button is 44 wide, but its wash is smaller: with a spacing step of 8 it is a
                // centred square of 36.
                const double inner = 44 - t->space(2);
                const QRectF square(r.center() - QPointF(inner / 2, inner / 2), QSizeF(inner, inner));
                // Unlike the pill, the strip shows no wash on hover.
                if (on || s.pressed) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(on ? t->colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))")) : t->colorOf(QStringLiteral("var(--app-paper-3, var(--brisomar-bg-subtle, var(--brisomar-bg)))")));
                    const double radius = t->radius(QStringLiteral("sm"));
                    p.drawRoundedRect(square, radius, radius);
                }
                paintToolIcon(p, button, icon, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)), ink, 2.1);
            }
        });
        button->setOnTap([this, i] { press(i); });
        _row->addWidget(button);
        _buttons.push_back(button);
        _tips.push_back(new BandTip(button, word(tool.hint), clock, 450));
    }
    // Takes up the free width, which keeps the strip's buttons together at the start side.
    if (!pill)
        _row->addStretch(1);
    // Needs the row and the buttons to exist, since it sets the size of both.
    placeTokens();
    if (_editor)
        _listener = _editor->view().addListener([this] {
            // Laid out and painted first: the bar follows after the frame.
            if (_refreshQueued)
                return;
            // Several view changes before the timer fires lead to one refresh. The flag is cleared
            // before refresh(), so a change made during it can queue another. The timer has the
            // bar as its context and does not fire once the bar is gone.
            _refreshQueued = true;
            QTimer::singleShot(0, this, [this] {
                _refreshQueued = false;
                refresh();
            });
        });
    // Sets the flags from the present state, without waiting for a first change in the view.
    refresh();
}

// Margins, gaps and button sides come from the theme the bar is placed
// under: read again once it has a parent, is polished or shown, or the
// tokens change.
void FormatBar::placeTokens() {
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
    const bool pill = _look == FormatBarLook::pill;
    // Without a theme the gap is 0, the hairline 1 and the ring 36, so the bar can be laid out
    // before it has a parent.
    const double gap = pill && tokens ? tokens->space(2) : 0;
    const double hairline = tokens ? tokens->len(QStringLiteral("brisomar-hairline")) : 1;
    if (pill) {
        // The border lies inside the bar, so its width is added: a gap of 8 and a hairline of 1
        // give a margin of 9.
        const int m = int(std::lround(gap + hairline));
        _row->setContentsMargins(m, m, m, m);
    } else {
        const int start = tokens ? int(std::lround(tokens->lenOf(QStringLiteral("var(--app-safe-left, 0px)")) + tokens->space(2))) : 8;
        const int end = tokens ? int(std::lround(tokens->lenOf(QStringLiteral("var(--app-safe-right, 0px)")))) : 0;
        // The start side is the right one in a right-to-left window.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The top margin leaves room for the rule that paintEvent() draws there. It is rounded up,
        // as a rule of 1.33 needs 2 whole units.
        _row->setContentsMargins(rtl ? end : start, int(std::ceil(stripRuleWidth(hairline, devicePixelRatioF()))),
                                 rtl ? start : end, 0);
    }
    _row->setSpacing(int(std::lround(gap)));
    const double ring = tokens ? tokens->lenOf(QStringLiteral("var(--app-ring, 36px)")) : 36;
    const int side = pill ? int(std::lround(ring)) : 44;
    for (brisomar::BrisomarPressable *button : _buttons) {
        button->setPreferredSize(QSize(side, side));
        button->setFixedSize(side, side);
    }
    // Whoever places the bar sizes it again.
    updateGeometry();
}

bool FormatBar::event(QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish || type == QEvent::ParentChange || type == QEvent::Show || type == QEvent::LayoutDirectionChange ||
        type == brisomar::TokensChangedEvent::eventType())
        placeTokens();
    return QWidget::event(event);
}

FormatBar::~FormatBar() {
    // The listener captures the bar and must not outlive it. If the editor or its view has already
    // gone, there is nothing to remove it from.
    if (_editor && !_editor->view().destroyed())
        _editor->view().removeListener(_listener);
}

// Without a word function the phrase itself is shown.
QString FormatBar::word(const QString &phrase) const { return _words ? _words(phrase) : phrase; }

bool FormatBar::active(size_t tool) const { return tool < _active.size() && _active[tool]; }

void FormatBar::refresh() {
    if (!_editor)
        return;
    const StateRef state = _editor->view().state();
    for (size_t i = 0; i < _tools.size(); ++i) {
        // Each tool judges the state for itself, so several can be active at once.
        const bool on = _tools[i].active(*state);
        if (on != _active[i]) {
            _active[i] = on;
            _buttons[i]->setToggled(on);
            _buttons[i]->update();
        }
    }
}

void FormatBar::press(size_t tool) {
    // Guards the index, which also reaches into the flags and buttons.
    if (!_editor || tool >= _tools.size())
        return;
    _services.haptic(brisomar::HapticKind::selection);
    view::EditorHost *editor = _editor;
    // The tool gets the state as it is now and whether the view has focus, so this has to run
    // before setFocus() below. It may return nothing, and then nothing is dispatched.
    const TransactionRef result = _tools[tool].run(*editor->view().state(), editor->view().hasFocus());
    if (result)
        editor->view().dispatch(result);
    // The editor takes the input focus back, also when nothing changed.
    if (_editor) {
        // The editor is checked again for this step because dispatching runs listeners outside the
        // bar.
        _editor->setFocus(Qt::OtherFocusReason);
        _editor->layoutLines();
        _editor->viewport()->update();
    }
    // Brings the buttons up to date at once, also when no change was dispatched and so no listener
    // ran.
    refresh();
}

// Only repaints; the margins that depend on the direction are set through event().
void FormatBar::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange)
        update();
}

void FormatBar::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (_look == FormatBarLook::pill) {
        const double hairline = t->len(QStringLiteral("brisomar-hairline"));
        // Capped at half the height, so a large radius token gives round ends.
        const double radius = std::min(t->radius(QStringLiteral("full")), r.height() / 2);
        // The note under the pill, blurred, under its see-through ground.
        if (_backdrop && !_backdrop->image().isNull()) {
            QPainterPath shape;
            shape.addRoundedRect(r, radius, radius);
            p.save();
            // Clips the blurred image, which is a plain rectangle, to the pill's outline.
            p.setClipPath(shape);
            p.drawImage(QPointF(0, 0), _backdrop->image());
            p.restore();
        } else if (_backdrop) {
            // With no image yet, soon() is called and this paint goes on without the blur.
            _backdrop->soon();
        }
        p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), hairline));
        // The ground goes over the blur at 82 percent, which lets the rest of it show through.
        p.setBrush(t->colorOf(QStringLiteral("color-mix(in srgb, var(--brisomar-bg) 82%, transparent)")));
        p.drawRoundedRect(r.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2), radius, radius);
    } else {
        p.fillRect(r, t->color(QStringLiteral("brisomar-bg")));
        // Uses the same width as the top margin in placeTokens(), so the rule stays clear of the
        // buttons. It is painted after the ground, which would otherwise cover it.
        const double rule = stripRuleWidth(t->len(QStringLiteral("brisomar-hairline")), devicePixelRatioF());
        p.fillRect(QRectF(0, 0, r.width(), rule), t->colorOf(QStringLiteral("var(--app-rule, var(--brisomar-border-subtle))")));
    }
}

} // namespace stelvane::notes::band
