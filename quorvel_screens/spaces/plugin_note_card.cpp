/*
 * Finds the card a plug-in gives for a message's note and builds the widgets that show it in a
 * space chat. pluginCardOf pairs the card with its plug-in, and the view takes both to lay out a
 * disc, a title and, when there are any, a detail text and a row of facts. Its texts are clamped
 * ones that break lines with one method for measuring and painting, so the heights fit what is
 * drawn. Colours come from a theme that may be missing and are fetched again on style events.
 */
#include "quorvel_screens/spaces/plugin_note_card.h"

#include "quorvel_screens/plugins/plugin_hues.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/spaces/message_card.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace plugin_note_card {

namespace {

// The registry is searched first, so a registered plug-in wins over a built-in one with the same
// id. Null entries are skipped. Without a registry or a match the built-in list answers, and the
// result can still be null.
std::shared_ptr<QuorvelPlugin> pluginOf(PluginRegistry *registry, const QString &id) {
    if (registry)
        for (const auto &p : registry->plugins())
            if (p && p->id() == id)
                return p;
    return builtInById(id);
}

} // namespace

std::optional<FoundCard> pluginCardOf(PluginRegistry *registry, const HangoutMessage &message, bool mine,
                                      const QString &author) {
    if (!message.note)
        return std::nullopt;
    const std::shared_ptr<QuorvelPlugin> plugin = pluginOf(registry, message.note->plugin);
    if (!plugin)
        return std::nullopt;
    const PluginNoteAsk ask{message.note->key, message.note->data, mine, author};
    // Kept as a callable so that the plug-in's code runs inside the registry's ask or inside the
    // try below. If that try catches a throw, card is still unset and the function gives nothing.
    const auto step = [&] { return plugin->card(ask); };
    std::optional<PluginChatCard> card;
    if (registry) {
        card = registry->ask<std::optional<PluginChatCard>>(*plugin, std::nullopt, step);
    } else {
        try {
            card = step();
        } catch (const std::exception &e) {
            stelvane::devLog(u"plugin", plugin->id() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    if (!card)
        return std::nullopt;
    return FoundCard{*card, plugin};
}

// In the pair from recordingLine the flag says whether recording started and the string holds the
// words to show.
std::optional<RecordingWords> recordingWordsOf(const QString &text) {
    const auto line = PluginChatNote::recordingLine(text);
    if (!line)
        return std::nullopt;
    return RecordingWords{line->first ? lucide::circleDot : lucide::circleStop, line->first, line->second};
}

} // namespace plugin_note_card

namespace hangout_screen {

namespace {

constexpr int kIconGap = 5;

brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

} // namespace

// At least one line is kept even when maxLines is zero or negative, because linesAt compares with
// _maxLines - 1 and fills in the last entry of its list.
ClampedText::ClampedText(const QString &text, QString size, QString ink, int weight, int maxLines, QWidget *parent)
    : SpaceText(text, std::move(size), std::move(ink), weight, parent), _maxLines(std::max(1, maxLines)) {
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// An icon narrows the first line, which can push words onto a further line and change the height,
// so the layout is told as well as the painter.
void ClampedText::setLeadingIcon(std::optional<stelvane::icons::LucideIcon> icon, bool danger) {
    _icon = std::move(icon);
    _danger = danger;
    updateGeometry();
    update();
}

void ClampedText::setInk(std::optional<QColor> ink) {
    _fixed = std::move(ink);
    restyle();
    update();
}

QColor ClampedText::inkNow() const { return _fixed ? *_fixed : SpaceText::inkNow(); }

void ClampedText::setLineHeight(double times) {
    _lineHeight = times;
    updateGeometry();
    update();
}

// A factor of 1.4 with a 15 px font gives a box of 21 px. heightForWidth and paintEvent both count
// in this step, so the rows fill the height that was asked for.
double ClampedText::lineBox() const {
    return _lineHeight > 0 ? _lineHeight * QFontInfo(font()).pixelSize() : fontMetrics().lineSpacing();
}

// For a 20 px font this is 21 + 5 = 26 px, and 0 without an icon. The first line alone gives up
// this room; the later ones use the full width.
double ClampedText::iconRoom() const { return _icon ? QFontInfo(font()).pixelSize() * 1.05 + kIconGap : 0; }

QStringList ClampedText::linesAt(int width) const {
    QStringList out;
    const QString all = text();
    // Without any width there is nothing to break against, so the whole text counts as one line.
    if (width <= 0)
        return {all};
    QTextLayout layout(all, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const double room = out.isEmpty() ? width - iconRoom() : width;
        line.setLineWidth(std::max(1.0, room));
        // The last allowed line isn't taken as laid out. Its start is noted and an empty slot is
        // added, which is filled below from all the text that remains, so the ellipsis falls where
        // the room ends. With _maxLines at 3 this happens once two lines are in the list.
        if (out.size() == _maxLines - 1) {
            lastStart = line.textStart();
            cut = line.textStart() + line.textLength() < all.size();
            out << QString();
            break;
        }
        out << all.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // This holds just when the loop reached the last allowed line; a shorter text is returned as
    // it was broken. With one line allowed, the last line is also the first, so the icon's room
    // comes off it.
    if (out.size() == _maxLines) {
        const QString rest = all.mid(lastStart).simplified();
        const double room = _maxLines == 1 ? width - iconRoom() : width;
        out.last() = cut || fontMetrics().horizontalAdvance(rest) > room
                         ? fontMetrics().elidedText(rest, Qt::ElideRight, int(room))
                         : rest;
    }
    return out;
}

// The margins come off before breaking and go back onto the height. A PluginNote 232 px wide
// breaks its words at 200; three lines of 18.2 px make 54.6, rounded up to 55, and 4 above and 8
// below give 67.
int ClampedText::heightForWidth(int width) const {
    const int lines = int(linesAt(width - contentsMargins().left() - contentsMargins().right()).size());
    return int(std::ceil(lines * lineBox())) + contentsMargins().top() + contentsMargins().bottom();
}

QSize ClampedText::sizeHint() const {
    const int one = int(std::ceil(fontMetrics().horizontalAdvance(text()) + iconRoom())) + 1;
    // A long text stops asking for width here and wraps instead of wanting one very wide row.
    const int w = std::min(one, 420);
    return {w + contentsMargins().left() + contentsMargins().right(), heightForWidth(w)};
}

QSize ClampedText::minimumSizeHint() const { return {int(iconRoom()) + 10, int(std::ceil(lineBox()))}; }

void ClampedText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = contentsRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QStringList lines = linesAt(box.width());
    const QColor ink = palette().color(QPalette::WindowText);
    // Each line in its box, the words in its middle.
    const double step = lineBox();
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    double y = box.top();
    for (int i = 0; i < lines.size(); ++i) {
        QRectF row(box.left(), y, box.width(), step);
        if (i == 0 && _icon) {
            const double side = QFontInfo(font()).pixelSize() * 1.05;
            const double textWidth = fontMetrics().horizontalAdvance(lines[0]);
            // The icon goes with the first line's words wherever they stand.
            double start = rtl ? box.right() - side : box.left();
            // Icon, gap and words are centred as one block. In a 200 px box with a 13 px icon and
            // 100 px of words, the icon starts at (200 - 100 - 13 - 5) / 2 = 41 and the words at
            // 59. Right to left, the words start at 41 and the icon at 146.
            if (along & Qt::AlignHCenter)
                start = box.left() + (box.width() - textWidth - side - kIconGap) / 2 + (rtl ? textWidth + kIconGap : 0);
            QColor iconInk = ink;
            if (_danger)
                if (const brisomar::TokensPtr t = tokensAt(this))
                    iconInk = kit::app_colors::danger(*t);
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(*_icon, iconInk, 2, false, false, rtl);
            p.save();
            p.translate(start, y + (step - side) / 2);
            plan.painter.paint(p, QSizeF(side, side));
            p.restore();
            row = rtl ? row.adjusted(0, 0, -(side + kIconGap), 0) : row.adjusted(side + kIconGap, 0, 0, 0);
            if (along & Qt::AlignHCenter)
                row = QRectF(rtl ? start - kIconGap - textWidth : start + side + kIconGap, y, textWidth + 1, step);
        }
        p.setPen(ink);
        p.setFont(font());
        p.drawText(row, int(along | Qt::AlignVCenter) | Qt::TextSingleLine, lines[i]);
        y += step;
    }
}

// The widget comes back without a parent, so the caller has to put it in a layout or give it one.
// A started recording has its icon in the danger colour, a stopped one in the text's.
ClampedText *noteWords(const QString &text, const QString &size, const QString &ink, int maxLines) {
    const auto recording = plugin_note_card::recordingWordsOf(text);
    auto *words = new ClampedText(recording ? recording->words : text, size, ink, 400, maxLines);
    if (recording) {
        words->setObjectName(recording->started ? QStringLiteral("note-icon-started")
                                                : QStringLiteral("note-icon-stopped"));
        words->setLeadingIcon(recording->icon, recording->started);
    }
    return words;
}

PluginNote::PluginNote(const QString &text, QWidget *parent)
    : ClampedText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 6, parent) {
    setObjectName(QStringLiteral("plugin-note"));
    setLineHeight(1.4);
    // Spacing step 4 at the sides, step 1 above and step 2 below.
    setContentsMargins(16, 4, 16, 8);
}

namespace {

// The card's round icon ground.
class CardDisc : public QWidget {
public:
    // The card is a plain pointer: the disc becomes the card's child when it is added to the row,
    // and asks the card for its colours at each paint.
    CardDisc(stelvane::icons::LucideIcon icon, PluginChatCardView *card) : _icon(std::move(icon)), _card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_card->discColor());
        p.drawEllipse(rect());
        const double side = 18;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(_icon, _card->glyphColor(), 2, false, false,
                                                                 layoutDirection() == Qt::RightToLeft);
        p.translate((width() - side) / 2, (height() - side) / 2);
        plan.painter.paint(p, QSizeF(side, side));
    }

private:
    stelvane::icons::LucideIcon _icon;
    PluginChatCardView *_card;
};

// The facts in a wrapping row: 12 between facts, 4 between runs.
class FactsFlow : public QWidget {
public:
    FactsFlow() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *c : facts())
            w += (w ? 12 : 0) + c->sizeHint().width();
        return {w, place(std::max(width(), 1), false)};
    }
    QSize minimumSizeHint() const override { return {0, place(std::max(width(), 1), false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override {
        // No layout manages the facts, so a changed size hint is noticed through this event. The
        // facts are moved at the present width, then the parent is told that the height may
        // differ.
        if (e->type() == QEvent::LayoutRequest) {
            place(width(), true);
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    QList<QWidget *> facts() const {
        QList<QWidget *> out;
        for (QObject *o : children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
                out << w;
        return out;
    }
    // Measures and, when move is set, also places, so the height told to the parent fits the rows
    // made. At a width of 200 with facts of 90, 90 and 60, all 16 high, the second ends at 192 and
    // stays; the third would end at 264, so it wraps to y = 20 and the height is 36. Right to
    // left, the first lands at x = 110.
    int place(int w, bool move) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *c : facts()) {
            // A fact wider than the whole row is held to the row's width, so it gets a row to
            // itself and its text is elided.
            const QSize s(std::min(c->sizeHint().width(), std::max(w, 1)), c->sizeHint().height());
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 4;
                line = 0;
            }
            if (move)
                c->setGeometry(rtl ? w - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + 12;
            line = std::max(line, s.height());
        }
        return line == 0 ? 0 : y + line;
    }
};

stelvane::icons::LucideIcon iconOf(const QString &name) {
    return stelvane::icons::iconNamed(name).value_or(lucide::puzzle);
}

} // namespace

PluginChatCardView::PluginChatCardView(PluginChatCard card, std::shared_ptr<QuorvelPlugin> plugin, double width,
                                       std::optional<QColor> ground, std::optional<QColor> ink, QWidget *parent)
    : QWidget(parent), _card(std::move(card)), _plugin(std::move(plugin)), _ground(ground), _ink(ink) {
    setObjectName(QStringLiteral("plugin-card-") + (_plugin ? _plugin->id() : QString()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The given width is a ceiling, and the Maximum policy keeps a short card at its own hint
    // instead of stretching it.
    setMaximumWidth(int(width));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    _disc = new CardDisc(iconOf(_card.icon), this);
    _disc->setObjectName(QStringLiteral("plugin-card-disc"));
    row->addWidget(_disc, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    auto *title = new ClampedText(_card.title, QStringLiteral("md"), QStringLiteral("app-ink"), 600, 3);
    title->setObjectName(QStringLiteral("plugin-card-title"));
    title->setLineHeight(1.3);
    // A given ink doesn't follow the theme, so setting it once is enough for the title. The muted
    // texts and icons get theirs in restyle.
    if (_ink)
        title->setInk(_ink);
    column->addWidget(title);
    if (!_card.detail.isEmpty()) {
        column->addSpacing(2);
        auto *detail = new ClampedText(_card.detail, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 4);
        detail->setObjectName(QStringLiteral("plugin-card-detail"));
        detail->setLineHeight(1.35);
        column->addWidget(detail);
        _muted << detail;
    }
    if (!_card.facts.isEmpty()) {
        column->addSpacing(8);
        auto *facts = new FactsFlow;
        facts->setObjectName(QStringLiteral("plugin-card-facts"));
        for (const auto &[iconName, words] : std::as_const(_card.facts)) {
            auto *box = new QWidget(facts);
            auto *fact = new QHBoxLayout(box);
            fact->setContentsMargins(0, 0, 0, 0);
            fact->setSpacing(4);
            auto *icon = new brisomar::AppIcon(iconOf(iconName), 14);
            icon->setWash(false);
            fact->addWidget(icon, 0, Qt::AlignVCenter);
            auto *text = new ClampedText(words, QStringLiteral("xs"), QStringLiteral("app-ink-2"), 500, 1);
            text->setObjectName(QStringLiteral("plugin-card-fact"));
            fact->addWidget(text, 0, Qt::AlignVCenter);
            _muted << text;
            _factIcons << icon;
        }
        column->addWidget(facts);
    }
    // This has to come after the parts are made: it sizes _disc and walks _muted and _factIcons.
    restyle();
}

// A given ink is thinned to 70% of its own alpha, so 0.8 becomes 0.56. Without one the theme's
// token is used, or the palette outside a theme.
QColor PluginChatCardView::mutedInk() const {
    if (_ink) {
        QColor c = *_ink;
        c.setAlphaF(c.alphaF() * 0.7);
        return c;
    }
    const brisomar::TokensPtr t = tokensAt(this);
    return t ? t->color(QStringLiteral("app-ink-2")) : palette().color(QPalette::WindowText);
}

QColor PluginChatCardView::discColor() const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return Qt::gray;
    // Checked before the hue, so on an alert card the danger colour wins over the plug-in's own. A
    // card without a plug-in takes the rose hue.
    if (_card.alert)
        return kit::app_colors::danger(*t);
    // The plug-in hue's tag colour.
    return plugins_screens::PluginHues::of(*t, _plugin ? _plugin->hue() : QStringLiteral("rose")).tag();
}

QColor PluginChatCardView::glyphColor() const {
    // White on the danger disc and on the tag colour, as the hue's tags are inked.
    return Qt::white;
}

// The layout's hint may be wider than the card is allowed to be. The height is asked for again at
// the capped width, where wrapping can need more lines, and the larger one counts.
QSize PluginChatCardView::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    const int w = std::min(natural.width(), maximumWidth());
    return {w, hasHeightForWidth() ? std::max(natural.height(), heightForWidth(w)) : natural.height()};
}

void PluginChatCardView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fitHeight();
}

// Setting the minimum can bring on another resize, but at an unchanged width the needed height is
// the same, so the comparison ends the round.
void PluginChatCardView::fitHeight() {
    if (!layout() || !layout()->hasHeightForWidth())
        return;
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

bool PluginChatCardView::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
        restyle();
    // Words that grew or shrank at the same width (a new text size) ask
    // for their height again: the card follows them down as well as up.
    if (e->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void PluginChatCardView::restyle() {
    const brisomar::TokensPtr t = tokensAt(this);
    const double rem = t ? kit::settings_kit::rem(*t) : 16;
    _disc->setFixedSize(int(std::round(2.25 * rem)), int(std::round(2.25 * rem)));
    const QColor muted = mutedInk();
    // Without a given ink the texts are left to their own token, while the icons get the muted
    // colour set outright.
    for (QWidget *w : std::as_const(_muted))
        if (auto *text = dynamic_cast<ClampedText *>(w))
            text->setInk(_ink ? std::optional<QColor>(muted) : std::nullopt);
    for (QWidget *w : std::as_const(_factIcons))
        static_cast<brisomar::AppIcon *>(w)->setColor(muted);
    update();
}

void PluginChatCardView::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = 0.9 * kit::settings_kit::rem(*t);
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(_ground.value_or(t->color(QStringLiteral("app-paper-2"))));
    // The half-pixel inset keeps the 1 px frame inside the widget and centred on its pixels, so it
    // isn't smeared over two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace hangout_screen
} // namespace quorvel
