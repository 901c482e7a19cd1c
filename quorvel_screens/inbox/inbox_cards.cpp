/*
 * Draws the cards attached to an inbox message. inboxCards() makes one InboxCardView per card, and
 * each view builds its widgets once, top to bottom: the text before the box, then inside it the
 * author, title, text, fields, buttons and footer, leaving out what the card doesn't have. The
 * box, buttons and title underline paint themselves, and the button lines do their own wrapping.
 * Presses come back to the view, through tapButton() for buttons and eventFilter() for a linked
 * title, and go on to the callbacks in CardActions. linkCardsOf() stands apart and makes cards for
 * links found in plain words.
 */
#include "quorvel_screens/inbox/inbox_cards.h"

#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

// Two short fields that follow one another share a row; any other field has its own. Pairing goes
// from the front, so short, short, short, long gives {0, 1}, {2}, {3}. The order is kept, and a
// short field is not paired across a long one.
QList<QList<int>> fieldRows(const QList<InboxCardField> &fields) {
    QList<QList<int>> rows;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isShort && i + 1 < fields.size() && fields[i + 1].isShort) {
            rows.append(QList<int>{i, i + 1});
            ++i;
        } else {
            rows.append(QList<int>{i});
        }
    }
    return rows;
}

// Empty when the card has neither a footer nor a time; buildContent() then adds no footer line.
QString cardFooter(const InboxCard &card) {
    QStringList parts;
    if (!card.footer.isEmpty())
        parts << card.footer;
    if (card.at)
        parts << kit::common::messageWhen(*card.at);
    return parts.join(QStringLiteral("  ·  "));
}

// An address with the assistant scheme, in upper or lower case, is not opened as a link. It goes
// to the assistant on the one network tested here and does nothing on the others.
CardTap cardButtonTap(const QString &url, const QString &networkId) {
    if (url.startsWith(QLatin1String(kAssistantScheme), Qt::CaseInsensitive))
        return networkId == QLatin1String("claude") ? CardTap::assistant : CardTap::nothing;
    return CardTap::open;
}

namespace {

// A card's button: its text on paper with a rim.
class CardButton : public QAbstractButton {
public:
    explicit CardButton(const QString &text) {
        setText(text);
        setObjectName(QStringLiteral("card-button"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // The button takes focus by Tab and not by a click, so a click doesn't bring up the accent
        // rim.
        setFocusPolicy(Qt::TabFocus);
        // Makes the button repaint as the pointer enters or leaves, which paintEvent() needs for
        // its hover colour.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(wordsFont());
        // Leaves 12 px at each side and 4 px above and below: words 60 wide and 16 high give a
        // button of 84 by 24.
        return {fm.horizontalAdvance(text()) + 24, fm.height() + 8};
    }

protected:
    bool event(QEvent *e) override {
        // The words follow the text size: the hint is measured again.
        if (kit::isStyleEvent(e))
            updateGeometry();
        return QAbstractButton::event(e);
    }
    // Small, medium weight, at the app's text size.
    QFont wordsFont() const {
        QFont f = conversation::pieces_look::textFont(this, QStringLiteral("sm"));
        f.setWeight(QFont::Medium);
        return f;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(wordsFont());
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor paper = t ? t->color(underMouse() || isDown() ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper"))
                               : QColor(Qt::white);
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::lightGray);
        const QColor ink = t ? t->color(QStringLiteral("app-ink")) : QColor(Qt::black);
        const QColor accent = t ? t->color(QStringLiteral("app-accent")) : QColor(Qt::blue);
        // Half a pixel in from the edge, the 1 px rim covers whole pixels and isn't smeared over
        // two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocus() ? accent : rule, hasFocus() ? 2 : 1));
        p.setBrush(paper);
        p.drawRoundedRect(box, 8, 8);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

// The box: paper, a rim, and the strip on the start side.
class CardBox : public QWidget {
public:
    std::optional<QColor> strip;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor paper = t ? t->color(QStringLiteral("app-paper-2")) : QColor(0xF1F2F4);
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::lightGray);
        const QColor none = t ? t->color(QStringLiteral("app-ink-4")) : QColor(Qt::gray);
        // With 1rem at 16 px this gives 10, the same as the fallback without tokens.
        const double radius = t ? 0.625 * t->lenOf(QStringLiteral("1rem")) : 10;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(QPen(rule, 1));
        p.setBrush(paper);
        p.drawPath(path);
        // The clip cuts the strip to the rounded corners. It is set after the box is drawn, so
        // that the rim isn't cut by it.
        p.setClipPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The strip is 4 px wide, on the right in a right-to-left layout; a card without a colour
        // gets the muted ink. The box's content margin counts on this width.
        p.fillRect(rtl ? QRectF(width() - 4, 0, 4, height()) : QRectF(0, 0, 4, height()), strip.value_or(none));
    }
};

// The card's buttons, in lines that wrap, gap apart both ways; lines start
// at the start side.
class CardButtonLines : public QWidget {
public:
    explicit CardButtonLines(int gap) : _gap(gap) {
        setObjectName(QStringLiteral("card-buttons"));
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    // The wish is to have all buttons on one line: widths 60 and 80 with a gap of 4 ask for 144.
    // With no buttons the width is 0, and arrange() is still given at least 1.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *b : buttons())
            w += b->sizeHint().width() + (w ? _gap : 0);
        return {w, arrange(std::max(1, w), false)};
    }
    // The narrowest useful width is that of the widest button, with the height the lines take when
    // wrapped at that width.
    QSize minimumSizeHint() const override {
        int w = 0;
        for (QWidget *b : buttons())
            w = std::max(w, b->sizeHint().width());
        return {w, arrange(std::max(1, w), false)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    bool event(QEvent *e) override {
        // No Qt layout manages the buttons, so this does its work: it places them again when one
        // is added, when one asks for a new size, or when the direction turns.
        if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::ChildAdded ||
            e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange(width(), true);
        }
        return QWidget::event(e);
    }

private:
    // Found in the order they were added, which is also the order on screen.
    QList<QWidget *> buttons() const { return findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly); }
    // Walks the buttons once, and places them only if apply is set, so the measured height and the
    // real placing can't differ. At width 200 with gap 4, buttons of 90, 80 and 60, each 24 high,
    // go to x 0 and 94, and the third starts a new line at y 28, as 178 + 60 is over 200; the
    // result is 52. Right to left, the first would stand at x 110.
    int arrange(int width, bool apply) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *b : buttons()) {
            const QSize h = b->sizeHint();
            // The first button of a line doesn't wrap, however wide it is; it is narrowed to the
            // room instead. Without the test for x, a button too wide would leave an empty line
            // above it.
            if (x > 0 && x + h.width() > width) {
                x = 0;
                y += line + _gap;
                line = 0;
            }
            const int w = std::min(h.width(), width);
            if (apply)
                b->setGeometry(rtl ? width - x - w : x, y, w, h.height());
            x += w + _gap;
            line = std::max(line, h.height());
        }
        return y + line;
    }
    int _gap;
};

// A linked title's underline, under each line of its words in its ink: at
// full strength while the pointer is over the title, at half otherwise.
class TitleUnderline : public QWidget {
public:
    // The underline is a child of the label and so goes with it. It watches two widgets: the label
    // for its size and the whole title for the pointer. It lets the mouse through, so presses
    // still reach the title.
    explicit TitleUnderline(InboxText *title) : QWidget(title->label()), _title(title) {
        setObjectName(QStringLiteral("inbox-card-underline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setAttribute(Qt::WA_Hover);
        title->installEventFilter(this);
        title->label()->installEventFilter(this);
        setGeometry(title->label()->rect());
        show();
    }
    bool hovered() const { return _hover; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _title->label() && e->type() == QEvent::Resize)
            setGeometry(_title->label()->rect());
        if (watched == _title && (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)) {
            _hover = e->type() == QEvent::HoverEnter;
            update();
        }
        // Events are just observed here and go on to their widget.
        return false;
    }
    void paintEvent(QPaintEvent *) override {
        const QLabel *l = _title->label();
        const QRect room = l->contentsRect();
        // The label doesn't tell where its lines break, so the words are laid out here once more.
        // Font, wrapping, alignment, direction and width must match the label's, or the lines
        // would be drawn beside the words.
        QTextLayout layout(l->text(), l->font());
        QTextOption option(QStyle::visualAlignment(l->layoutDirection(), Qt::Alignment(l->alignment() & Qt::AlignHorizontal_Mask)));
        option.setWrapMode(l->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        option.setTextDirection(l->layoutDirection());
        layout.setTextOption(option);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        // The label stands its words in its middle, top to bottom.
        const double top = room.top() + (l->alignment() & Qt::AlignTop ? 0 : std::max(0.0, (room.height() - height) / 2));
        const QFontMetricsF fm(l->font());
        QColor ink = l->palette().color(QPalette::WindowText);
        // Scales the ink's own alpha and doesn't replace it: an ink at 0.8 is drawn at 0.4 when
        // not hovered.
        ink.setAlphaF(ink.alphaF() * (_hover ? 1.0f : 0.5f));
        QPainter p(this);
        p.setPen(QPen(ink, std::max(1.0, fm.lineWidth())));
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // The width of the words themselves, not of the whole line, so a short last line gets
            // a short underline.
            const QRectF words = line.naturalTextRect();
            // The line's top plus its ascent is the baseline, and the font says how far below it
            // the underline belongs.
            const double y = top + line.y() + line.ascent() + fm.underlinePos();
            p.drawLine(QPointF(room.left() + words.left(), y), QPointF(room.left() + words.right(), y));
        }
    }

private:
    InboxText *_title;
    bool _hover = false;
};

InboxText *cardText(const QString &text, const char *size, const char *ink, int weight, bool wrap = true) {
    auto *t = new InboxText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    t->label()->setWordWrap(wrap);
    return t;
}

} // namespace

InboxCardView::InboxCardView(InboxCard card, CardActions actions, int maxWidth, QWidget *parent)
    : QWidget(parent), _card(std::move(card)), _actions(std::move(actions)), _maxWidth(maxWidth) {
    setObjectName(QStringLiteral("inbox-card"));
    setMaximumWidth(_maxWidth);
    build();
}

void InboxCardView::build() {
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    // The steps are read once, while building; the fallbacks are 4, 8 and 12.
    const int step1 = t ? int(t->space(1)) : 4, step2 = t ? int(t->space(2)) : 8, step3 = t ? int(t->space(3)) : 12;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(step1);
    if (!_card.pretext.isEmpty())
        col->addWidget(cardText(_card.pretext, "sm", "app-ink", 400));
    auto *box = new CardBox;
    box->setObjectName(QStringLiteral("inbox-card-box"));
    if (_card.color)
        box->strip = QColor::fromRgba(*_card.color);
    auto *in = new QVBoxLayout(box);
    in->setContentsMargins(4 + step3, step2, step3, step2 + 2); // the strip is 4 wide
    in->setSpacing(0);
    buildContent(*in, step1, step2, step3);
    col->addWidget(box);
}

// The layout's own spacing is 0, so each part adds its gap by hand, and a part that is missing
// leaves no gap behind.
void InboxCardView::buildContent(QVBoxLayout &in, int step1, int step2, int step3) {
    if (!_card.author.isEmpty()) {
        in.addWidget(cardText(_card.author, "xs", "app-ink-3", 600));
        in.addSpacing(step1);
    }
    if (!_card.title.isEmpty()) {
        auto *title = cardText(_card.title, "sm", "app-ink", 600);
        title->setObjectName(QStringLiteral("inbox-card-title"));
        if (_card.link) {
            new TitleUnderline(title);
            title->setCursor(Qt::PointingHandCursor);
            // Qt asks the filter installed last first, so the view sees the title's events before
            // the underline does. It swallows just the mouse release, and the hover events still
            // get through to the underline.
            title->installEventFilter(this);
            // eventFilter() knows a linked title by this property and reads the address from it.
            title->setProperty("cardLink", *_card.link);
        }
        in.addWidget(title);
        if (!_card.text.isEmpty() || !_card.fields.isEmpty())
            in.addSpacing(step1);
    }
    if (!_card.text.isEmpty())
        in.addWidget(cardText(_card.text, "sm", "app-ink", 400));
    bool firstRow = true;
    for (const QList<int> &row : fieldRows(_card.fields)) {
        // The first row adds a gap only below a text. Without one, the title has already added its
        // own, or nothing stands above but the author's.
        if (!firstRow || !_card.text.isEmpty())
            in.addSpacing(step2);
        firstRow = false;
        auto *line = new QHBoxLayout;
        line->setSpacing(step3);
        for (int i : row) {
            const InboxCardField &f = _card.fields[i];
            auto *cell = new QVBoxLayout;
            cell->setSpacing(0);
            if (!f.title.isEmpty())
                cell->addWidget(cardText(f.title, "xs", "app-ink-3", 600));
            if (!f.value.isEmpty())
                cell->addWidget(cardText(f.value, "sm", "app-ink", 400));
            // Equal stretch gives two paired fields half the row each, and a lone field the full
            // width.
            line->addLayout(cell, 1);
        }
        in.addLayout(line);
    }
    if (!_card.buttons.isEmpty()) {
        in.addSpacing(step2);
        auto *buttons = new CardButtonLines(step1);
        for (int i = 0; i < _card.buttons.size(); ++i) {
            auto *b = new CardButton(_card.buttons[i].text);
            // Becoming a child is enough to be placed, since CardButtonLines lays out its direct
            // children.
            b->setParent(buttons);
            // The press carries the button's index, and tapButton() looks up the address in _card,
            // which stays unchanged after the build.
            connect(b, &QAbstractButton::clicked, this, [this, i] { tapButton(i); });
        }
        in.addWidget(buttons);
    }
    if (const QString foot = cardFooter(_card); !foot.isEmpty()) {
        in.addSpacing(step2);
        in.addWidget(cardText(foot, "xs", "app-ink-3", 400));
    }
}

// An index out of range is ignored, and so is a press whose callback isn't set. The address
// decides the way through cardButtonTap().
void InboxCardView::tapButton(int index) {
    if (index < 0 || index >= _card.buttons.size())
        return;
    const QString url = _card.buttons[index].url;
    switch (cardButtonTap(url, _actions.networkId)) {
    case CardTap::assistant:
        if (_actions.assistantAct)
            _actions.assistantAct(url);
        return;
    case CardTap::nothing:
        return;
    case CardTap::open:
        if (_actions.links.open) {
            // The view is passed as a guarded pointer, because opening can go on after the view is
            // gone.
            auto t = conversation::linked_text::openLink(_actions.links, url, QPointer<QObject>(this));
            Q_UNUSED(t);
        }
        return;
    }
}

bool InboxCardView::eventFilter(QObject *watched, QEvent *e) {
    // Without an open callback the release isn't taken and goes its normal way, with no haptic.
    // Otherwise it ends here, so nothing else handles the same press.
    if (e->type() == QEvent::MouseButtonRelease && watched->property("cardLink").isValid() && _actions.links.open) {
        brisomar::haptic(brisomar::HapticKind::light);
        auto t = conversation::linked_text::openLink(_actions.links, watched->property("cardLink").toString(),
                                                     QPointer<QObject>(this));
        Q_UNUSED(t);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// The cards come without a parent, so the caller has to place them in a widget or delete them. The
// index goes into the name because a message may have several: the first two of message 42 are
// "card-42-0" and "card-42-1".
QList<QWidget *> inboxCards(const InboxMessage &message, CardActions actions) {
    QList<QWidget *> out;
    for (int i = 0; i < message.cards.size(); ++i) {
        auto *v = new InboxCardView(message.cards[i], actions);
        v->setObjectName(QStringLiteral("card-%1-%2").arg(message.id).arg(i));
        out << v;
    }
    return out;
}

// Without a registry or a store the result is an empty function, so test it before calling.
// Otherwise it keeps both as bare pointers, and they must outlive it.
LinkCardsOf linkCardsOf(PluginRegistry *registry, PluginStore *store) {
    if (!registry || !store)
        return {};
    return [registry, store](QWidget *context, const QString &words) {
        conversation::link_cards::LinkCardContext links = conversation::link_cards::pluginCards(registry, store, context);
        links.bareLinks = true; // "www.…" as the words write it gets its card too
        return conversation::link_cards::linkCardsUnder(links, words);
    };
}

} // namespace quorvel::inbox_screens
