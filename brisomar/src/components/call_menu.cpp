/*
 * Builds and paints a popup card of call actions: a column of clickable rows, with a thin rule
 * before the leaving row, inside a bordered box with a shadow. One CallMenuCard constructor takes
 * finished rows, the other makes them from a SpaceCallMenuModel and wraps their actions so that
 * the menu closes first. Colours, fonts and spacing are looked up from the theme at each paint or
 * size request, and without a theme the widgets paint nothing and fall back to fixed sizes. Row
 * height depends on how the subtitle wraps, so a changed row asks for layout again and the card
 * then resizes itself.
 */
#include "brisomar/src/components/call_menu.h"

#include <QTextLayout>

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_icons/src/icon_data.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {
namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kDanger(0xdd, 0x3a, 0x30);
// Read twice: _frame derives the card's margin from it and paintEvent draws it. Both need the same
// value, or the shadow would be cut off or leave spare room.
constexpr char kShadow[] = "0 8px 28px rgba(0,0,0,0.22)";

// The result can be null, so callers test it before use. The cast is there because maybeOf takes a
// non-const widget.
TokensPtr tokensAt(const QWidget *w) { return BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

class CallMenuRule : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        double m = 4;
        tokenGuard([&] {
            if (const TokensPtr t = tokensAt(this))
                m = t->space(1);
        });
        // One pixel of line with a spacing step above and below, 9 high with the default 4. The
        // width is nominal, as the card's column stretches the rule.
        return QSize(10, int(1 + 2 * m));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        tokenGuard([&] {
            const TokensPtr t = tokensAt(this);
            if (!t)
                return;
            QPainter p(this);
            p.fillRect(QRectF(0, (height() - 1) / 2.0, width(), 1), t->colorOf(QStringLiteral("var(--app-rule)")));
        });
    }
};

// Text broken at words into at most lines lines of width, the last cut
// with an ellipsis when more is left.
QStringList linesOf(const QString &text, const QFont &font, double width, int lines) {
    // An empty list comes back for empty text or no width; callers that need a height count it as
    // one line.
    QStringList out;
    if (text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int from = 0;
    // Lays out all but the last line. With lines at 1 the loop does not run and the whole text
    // goes to the elided rest below.
    while (out.size() < lines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textStart and textLength are read, as it decides how much
        // text the line takes.
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength()).trimmed();
        // Marks where the unplaced text begins; if the text ran out early, the rest is empty and
        // no further line is added.
        from = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(from).trimmed();
    if (!rest.isEmpty())
        out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    return out;
}

} // namespace

CallMenuRow::CallMenuRow(const LucideIcon &icon, QString title, QString subtitle, std::function<void()> action,
                         bool danger, QWidget *parent)
    : QWidget(parent), _icon(icon), _title(std::move(title)), _subtitle(std::move(subtitle)),
      _action(std::move(action)), _danger(danger) {
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(_title);
    // An empty action makes a disabled row that takes no focus. The test reads _action because the
    // parameter was already moved from in the initialiser list.
    setEnabled(bool(_action));
    setFocusPolicy(_action ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

bool CallMenuRow::event(QEvent *e) {
    // Its height follows the look and the text size above it, once known.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::FontChange ||
        e->type() == TokensChangedEvent::eventType())
        updateGeometry();
    return QWidget::event(e);
}

// At least one line is kept, so a 0 or negative count acts as 1. The height may change, hence
// updateGeometry as well as the repaint.
void CallMenuRow::setSubtitleLines(int lines) {
    _subtitleLines = std::max(1, lines);
    updateGeometry();
    update();
}

// The room the words take: the row less its paddings, icon and check.
double CallMenuRow::wordsWidth(double width) const {
    const TokensPtr t = tokensAt(const_cast<CallMenuRow *>(this));
    if (!t)
        return 0;
    const double padX = t->space(4), gap = t->space(4);
    return width - (padX + 20 + gap) - padX - (_chosen ? 18 + t->space(2) : 0);
}

QStringList CallMenuRow::subtitleShown() const {
    QStringList out;
    tokenGuard([&] {
        const TokensPtr t = tokensAt(const_cast<CallMenuRow *>(this));
        if (!t)
            return;
        // A row with no width yet is measured as the card's width less its two border pixels.
        const double w = wordsWidth(width() > 0 ? width() : CallMenuCard::kWidth - 2);
        out = linesOf(_subtitle, t->text(QStringLiteral("xs")).font(), w, _subtitleLines);
    });
    return out;
}

// The check narrows the words, so a wrapped subtitle may need another line. Only a repaint is
// asked here; paintEvent notices the new count and asks for the height.
void CallMenuRow::setChosen(bool chosen) {
    _chosen = chosen;
    setAccessibleName(_chosen ? _title + QStringLiteral(", chosen") : _title);
    update();
}

QSize CallMenuRow::sizeHint() const {
    // Used as it stands when there is no theme.
    QSize s(CallMenuCard::kWidth - 2, 52);
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        const QFontMetricsF title(t->text(QStringLiteral("md"), std::nullopt, QStringLiteral("semibold")).font());
        const QFontMetricsF sub(t->text(QStringLiteral("xs")).font());
        const double w = wordsWidth(width() > 0 ? width() : CallMenuCard::kWidth - 2);
        // Wrapping is measured at the row's present width, not at the hinted one. An empty
        // subtitle still counts as one line, so rows keep an even height.
        const int lines = _subtitleLines > 1
                              ? std::max<int>(1, int(linesOf(_subtitle, t->text(QStringLiteral("xs")).font(), w, _subtitleLines).size()))
                              : 1;
        // Remembered so that paintEvent can tell whether the height it was given still matches the
        // lines it draws.
        _hintLines = lines;
        // For example, a title of 20, two subtitle lines of 15 and padding of 8 twice give 66.
        // Rounding up keeps fractional font heights from being cut.
        s = QSize(CallMenuCard::kWidth - 2, int(std::ceil(title.height() + lines * sub.height() + 2 * t->space(2))));
    });
    return s;
}

// Positions are worked out left to right and passed through mirrored only when drawn. If the
// subtitle's line count differs from _hintLines, a queued updateGeometry leads to a new sizeHint,
// which stores the new count, so the request is not repeated while the width stays the same.
void CallMenuRow::paintEvent(QPaintEvent *) {
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(_action ? 1 : 0.4);
        if (_action && (highlighted() || hasFocus()))
            p.fillRect(rect(), t->colorOf(QStringLiteral("var(--app-paper-2)")));
        const QColor rowInk = _danger ? kDanger : t->colorOf(QStringLiteral("var(--app-ink)"));
        const QColor iconInk = _danger ? kDanger : t->colorOf(QStringLiteral("var(--app-ink-2)"));
        const double padX = t->space(4), padY = t->space(2), gap = t->space(4);
        // Right to left, the row is mirrored: icon at the right, words to its left.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Swaps the distances to the left and right edges: in a 300 wide row, an icon from 16 to
        // 36 moves to 264 to 284.
        auto mirrored = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
        const QRectF icon = mirrored(QRectF(padX, (height() - 20) / 2.0, 20, 20));
        const AppIconPlan plan = planAppIcon(_icon, iconInk, 2, false, pixelLookAt(this), layoutDirection() == Qt::RightToLeft);
        p.save();
        p.translate(icon.topLeft());
        plan.painter.paint(p, icon.size());
        p.restore();
        const QFont titleFont = t->text(QStringLiteral("md"), rowInk, QStringLiteral("semibold")).font();
        const QFont subFont = t->text(QStringLiteral("xs")).font();
        // Room kept free after the words, counted before mirroring; the check adds its own size
        // and gap.
        double end = padX;
        if (_chosen) {
            // The check, spacing step 2 after the words.
            const QRectF check = mirrored(QRectF(width() - padX - 18, (height() - 18) / 2.0, 18, 18));
            const AppIconPlan mark = planAppIcon(lucide::check, t->colorOf(QStringLiteral("var(--app-ink)")), 2, false,
                                                 pixelLookAt(this), false);
            p.save();
            p.translate(check.topLeft());
            mark.painter.paint(p, check.size());
            p.restore();
            end += 18 + t->space(2);
        }
        const double x = padX + 20 + gap, w = width() - x - end;
        // AlignAbsolute stops Qt from swapping left and right again in a right-to-left layout,
        // since the side is already chosen here.
        const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        const double th = QFontMetricsF(titleFont).height(), sh = QFontMetricsF(subFont).height();
        const QStringList subLines = _subtitleLines > 1 ? linesOf(_subtitle, subFont, w, _subtitleLines)
                                                        : QStringList{QFontMetricsF(subFont).elidedText(_subtitle, Qt::ElideRight, w)};
        const double subH = sh * std::max<qsizetype>(1, subLines.size());
        // The look or the text size changed the lines since the height was
        // asked: asked again, after this paint.
        if (_subtitleLines > 1 && std::max<qsizetype>(1, subLines.size()) != _hintLines)
            QMetaObject::invokeMethod(this, [this] { updateGeometry(); }, Qt::QueuedConnection);
        // Title and subtitle are centred as one block, but never start above the top padding when
        // the row is too low for them.
        const double top = std::max(padY, (height() - th - subH) / 2);
        p.setFont(titleFont);
        p.setPen(rowInk);
        p.drawText(mirrored(QRectF(x, top, w, th)), start | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(titleFont).elidedText(_title, Qt::ElideRight, w));
        p.setFont(subFont);
        p.setPen(t->colorOf(QStringLiteral("var(--app-ink-3)")));
        for (int i = 0; i < subLines.size(); ++i)
            p.drawText(mirrored(QRectF(x, top + th + i * sh, w, sh)), start | Qt::AlignVCenter | Qt::TextSingleLine,
                       subLines[i]);
    });
}

void CallMenuRow::enterEvent(QEnterEvent *e) {
    _hover = true;
    update();
    QWidget::enterEvent(e);
}

void CallMenuRow::leaveEvent(QEvent *e) {
    // A leave drops the press too, so a release after it, without a new press, runs nothing.
    _hover = _pressed = false;
    update();
    QWidget::leaveEvent(e);
}

void CallMenuRow::mousePressEvent(QMouseEvent *e) {
    // Pressing another button clears an earlier left press. Accepting the event keeps the click
    // from going on to the parent widget.
    _pressed = e->button() == Qt::LeftButton;
    update();
    e->accept();
}

void CallMenuRow::mouseReleaseEvent(QMouseEvent *e) {
    const bool was = _pressed;
    _pressed = false;
    update();
    e->accept();
    // Runs only when the left press began on this row and the release lands inside it. The action
    // comes last, once the row's own state is settled, because it may close the menu.
    if (was && _action && rect().contains(e->position().toPoint()))
        _action();
}

void CallMenuRow::keyPressEvent(QKeyEvent *e) {
    if (_action && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        _action();
        return;
    }
    // Other keys, and every key on a row without an action, get Qt's default handling, which lets
    // the parent see them.
    QWidget::keyPressEvent(e);
}

void CallMenuRow::focusInEvent(QFocusEvent *e) {
    // paintEvent fills the background of a focused row, so gaining or losing focus needs a
    // repaint.
    update();
    QWidget::focusInEvent(e);
}

void CallMenuRow::focusOutEvent(QFocusEvent *e) {
    update();
    QWidget::focusOutEvent(e);
}

// Shared by both constructors, and needed before rows are added: it installs the column they go
// into and sets _margin, which paintEvent uses to find the box.
QVBoxLayout *CallMenuCard::_frame(QWidget *parent) {
    setAccessibleRole(this, QAccessible::PopupMenu);
    double pad = 4;
    tokenGuard([&] {
        // The shadow is a fixed value: its room is known without a theme.
        _margin = int(std::ceil(OuterPainter(CssShadowLayers::outer(evalShadows(QString::fromLatin1(kShadow))), 12).margin()));
        if (const TokensPtr t = tokensAt(parent))
            pad = t->space(1);
    });
    auto *column = new QVBoxLayout(this);
    // Rows sit inside the 1-pixel border.
    column->setContentsMargins(_margin + 1, _margin + int(pad), _margin + 1, _margin + int(pad));
    column->setSpacing(0);
    // The visible box is kWidth wide with the shadow's room on both sides. Less the border, rows
    // get kWidth - 2, the width their sizeHint assumes.
    setFixedWidth(kWidth + 2 * _margin);
    return column;
}

CallMenuCard::CallMenuCard(const QString &name, const QList<CallMenuRow *> &rows, QWidget *parent) : QWidget(parent) {
    setAccessibleName(name);
    QVBoxLayout *column = _frame(parent);
    // Adding a row to the card's layout makes the card its parent, so the card owns the rows from
    // here on.
    for (CallMenuRow *row : rows)
        column->addWidget(row);
}

CallMenuCard::CallMenuCard(SpaceCallMenuModel call, std::function<void()> close, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-menu"));
    setAccessibleName(QStringLiteral("Call"));
    QVBoxLayout *column = _frame(parent);
    QPointer<CallMenuCard> self(this);
    // Close first, so an action that opens a sheet opens it over the call view.
    auto withContext = [self, close](std::function<void(QWidget *)> action) -> std::function<void()> {
        if (!action)
            return {};
        return [self, close, action] {
            if (close)
                close();
            action(self ? self->parentWidget() : nullptr);
        };
    };
    column->addWidget(new CallMenuRow(lucide::userPlus, QStringLiteral("Invite"), QStringLiteral("Friends, a text or the link"),
                                      withContext(call.invite), false));
    column->addWidget(new CallMenuRow(lucide::headphones, QStringLiteral("Devices"),
                                      QStringLiteral("Microphone, camera and speaker"), withContext(call.devices), false));
    column->addWidget(new CallMenuRow(lucide::settings, QStringLiteral("Settings"), QStringLiteral("Roles and permissions"),
                                      withContext(call.settings), false));
    // Extras come after the fixed rows and before the rule, in the order of the model. One without
    // a subtitle gets a stock line chosen by own.
    for (const SpaceCallExtra &x : call.extras) {
        QString subtitle = x.subtitle;
        if (subtitle.isEmpty())
            subtitle = x.own ? QStringLiteral("A screen or a window, to everyone here") : QStringLiteral("A plugin");
        column->addWidget(new CallMenuRow(x.icon, x.label, subtitle, withContext(x.action), x.danger));
    }
    auto *rule = new CallMenuRule;
    rule->setObjectName(QStringLiteral("call-menu-rule"));
    column->addWidget(rule);
    std::function<void()> leave;
    // Wrapped separately because leave takes no widget. It closes first as well, and without a
    // leave function the row is shown disabled.
    if (call.leave)
        leave = [close, l = call.leave] {
            if (close)
                close();
            l();
        };
    column->addWidget(new CallMenuRow(lucide::phoneOff, QStringLiteral("Leave"), QStringLiteral("Leave voice"), leave, true));
}

// Rows come top to bottom in layout order; the cast skips the rule and any item without a widget.
std::vector<CallMenuRow *> CallMenuCard::rows() const {
    std::vector<CallMenuRow *> out;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto *r = qobject_cast<CallMenuRow *>(layout()->itemAt(i)->widget()))
            out.push_back(r);
    return out;
}

bool CallMenuCard::event(QEvent *e) {
    // The base class handles the event first, and its result is returned whether or not the card
    // resizes. Only the height is touched, as _frame fixed the width.
    const bool handled = QWidget::event(e);
    // Placed by hand: a row that grew or shrank sizes the card again, from its top.
    if (e->type() == QEvent::LayoutRequest && sizeHint().height() != height())
        resize(width(), sizeHint().height());
    return handled;
}

void CallMenuCard::paintEvent(QPaintEvent *) {
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The widget includes the shadow's margin; the box is what remains inside it and is where
        // the card appears.
        const QRectF box = QRectF(rect()).adjusted(_margin, _margin, -_margin, -_margin);
        const double r = t->radius(QStringLiteral("lg"));
        p.save();
        p.translate(box.topLeft());
        // Painted before the box, so the box's fill and border lie over it.
        OuterPainter(t->shadowOf(QString::fromLatin1(kShadow)), r).paint(p, box.size());
        p.restore();
        p.setPen(QPen(t->colorOf(QStringLiteral("var(--app-rule)")), 1));
        p.setBrush(t->colorOf(QStringLiteral("var(--app-paper)")));
        // Half a pixel inwards centres the 1-pixel pen on whole pixels: with the box at 30, the
        // line covers 30 to 31, the pixel that the column's side margins leave free.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    });
}

} // namespace brisomar
