/*
 * Draws the card for one Notion link and keeps it in step with the reader that fetches it.
 * notionCardsUnder makes a card for each link found in a text. show() takes a kept card or starts
 * read(), and both ways lead to rebuild(), which empties the body and lays out what _card and
 * _error call for: still reading, failed, or a page or board. The small widgets at the top measure
 * themselves, because their words wrap or are cut at the width they are given. Mouse and keyboard
 * both end in press(), which hands a URL to the caller's function.
 */
#include "quorvel_screens/assistant/notion_link_card.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/circles/circles.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

constexpr int kColumnWidth = 168;

// Plain text keeps markup in a title or value from being interpreted; it is shown as typed. Words
// that are not elided wrap, so callers that need a single unbroken line, such as the counts, turn
// wrapping off again.
kit::ThemeText *cardWords(const QString &text, const char *size, const char *ink, int weight = 400, bool elided = false) {
    auto *t = new kit::ThemeText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    t->setTextFormat(Qt::PlainText);
    if (elided)
        t->setElided(true);
    else
        t->setWordWrap(true);
    return t;
}

// Wrapped words kept to a number of whole lines at the current text size.
// At most `lines` lines at its width, the last one cut with an ellipsis;
// cut again when its width, the look or the text size changes.
class LinesText : public kit::ThemeText {
public:
    LinesText(const QString &text, const char *size, const char *ink, int weight, int lines)
        : kit::ThemeText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight), _full(text),
          _lines(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // The shown text may be cut, so the accessible name keeps the full words.
        setAccessibleName(text);
    }

protected:
    bool event(QEvent *e) override {
        // The base class goes first, so that clamp() measures with the font the event has just
        // brought.
        const bool result = kit::ThemeText::event(e);
        if (kit::isStyleEvent(e) || e->type() == QEvent::FontChange)
            clamp();
        return result;
    }
    void resizeEvent(QResizeEvent *e) override {
        kit::ThemeText::resizeEvent(e);
        // Only a new width matters. clamp() may change the text and with it the height, and
        // answering height changes too would set off needless further passes.
        if (e->size().width() != e->oldSize().width())
            clamp();
    }

private:
    // Works from _full each time, never from the text on show, so words that were cut come back
    // when the label grows wider.
    void clamp() {
        // Before the first layout there may be no room at all; the resize that brings a width
        // calls this again.
        const int width = contentsRect().width();
        if (width <= 0)
            return;
        QTextLayout layout(_full, font());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        int count = 0, lastStart = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Remembers where the last allowed line begins, while the loop runs on to learn
            // whether more lines follow. With _lines at 2 and text that wraps to five lines, count
            // ends at 5 and lastStart is the start of the second line.
            if (++count == _lines)
                lastStart = line.textStart();
        }
        layout.endLayout();
        QString shown = _full;
        if (count > _lines) {
            // Everything from the last allowed line to the end is elided as one line, so the
            // ellipsis falls at the right edge. Line breaks become spaces first, or the cut line
            // could break again and exceed the limit.
            QString last = _full.mid(lastStart);
            last.replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown = _full.left(lastStart) + fontMetrics().elidedText(last, Qt::ElideRight, width);
        }
        // Setting the same text again would ask for another layout for nothing.
        if (shown != text())
            setText(shown);
    }

    QString _full;
    int _lines;
};

// A fact: its label, two spaces, the value, on its colour's wash.
class FactChip : public QWidget {
public:
    explicit FactChip(const NotionFact &fact) : _fact(fact) {
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(8, 3, 8, 3);
        lay->setSpacing(6);
        // The two spaces between label and value, kept on the right side in
        // either direction; one line, a long one cut with an ellipsis.
        _label = cardWords(fact.label, "xs", "app-ink-3", 400, true);
        _value = cardWords(fact.value, "xs", "app-ink", 500, true);
        // The label stands whole up to half the chip; the value takes what
        // it leaves.
        _label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Half of 260 is 130, so a very long label leaves the value room to be read.
        _label->setMaximumWidth(kMostWide / 2);
        lay->addWidget(_label);
        lay->addWidget(_value, 1);
        setMaximumWidth(kMostWide);
    }
    // The whole line's width, at most the chip's; measured from the words
    // themselves, as the theme gives them their font.
    QSize sizeHint() const override {
        const QMargins m = layout()->contentsMargins();
        const QSize label = _label->sizeHint().boundedTo(_label->maximumSize()), value = _value->sizeHint();
        const int wide = m.left() + label.width() + layout()->spacing() + value.width() + m.right();
        return {std::min(wide, kMostWide), m.top() + std::max(label.height(), value.height()) + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground;
        // A coloured fact gets its colour at 16 percent, so that the words stay readable on it;
        // one without a colour takes the theme's paper.
        if (_fact.color) {
            ground = NotionLinkCard::colorOf(_fact.color);
            ground.setAlphaF(0.16f);
        } else if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            ground = t->color(QStringLiteral("app-paper"));
        }
        // Half a rem, by the look's radius scale: square where it squares corners.
        double corner = 8;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            corner = t->radius(QStringLiteral("md"));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        if (corner > 0)
            p.drawRoundedRect(QRectF(rect()), corner, corner);
        else
            p.drawRect(QRectF(rect()));
    }

private:
    static constexpr int kMostWide = 260;
    NotionFact _fact;
    QLabel *_label = nullptr;
    QLabel *_value = nullptr;
};

// Chips in rows, wrapping to the next row when the width runs out.
class ChipFlow : public QWidget {
public:
    static constexpr int kGap = 6;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget *c : chips()) {
            w += c->sizeHint().width() + kGap;
            h = std::max(h, c->sizeHint().height());
        }
        return {w, h};
    }
    // A width of zero would put each chip on a row of its own and ask for far too much height, so
    // 200 stands in until there is a real one.
    QSize minimumSizeHint() const override { return {0, place(width() > 0 ? width() : 200, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override {
        // Without a layout here, a chip whose size hint changed reaches this widget as a
        // LayoutRequest. The new height has to be reported and the chips moved by hand, as the
        // width may stay the same and bring no resize.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place(width(), true);
        }
        return QWidget::event(e);
    }

private:
    QList<QWidget *> chips() const { return findChildren<QWidget *>(Qt::FindDirectChildrenOnly); }
    // Measuring and moving share this one pass, so the reported height agrees with where the chips
    // land. At width 200, chips 90, 80 and 60 wide and 20 high start at x 0 and 96; the third
    // would end at 182 + 60 = 242, so it goes to y 26 and the result is 46.
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *c : chips()) {
            QSize hint = c->sizeHint();
            // A chip wider than the whole flow is narrowed to fit, but never below one pixel.
            hint.setWidth(std::min(hint.width(), std::max(width, 1)));
            // The test for x keeps the first chip of a row where it is; without it a chip could
            // wrap away from an empty row.
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            if (move)
                c->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 20), QRect(QPoint(x, y), hint)));
            x += hint.width() + kGap;
            line = std::max(line, hint.height());
        }
        return y + line;
    }
};

// The columns' strip, as tall as its tallest column and the bar beneath.
class ColumnStrip : public QScrollArea {
public:
    // Measured again whenever a column lays out anew (its words reached their theme).
    void follow(QWidget *strip) {
        strip->installEventFilter(this);
        for (QWidget *column : strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            column->installEventFilter(this);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), tallest()}; }
    QSize minimumSizeHint() const override { return {0, tallest()}; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event is only observed; the scroll area still gets it for its own work on the strip.
        return QScrollArea::eventFilter(watched, e);
    }

private:
    // Columns have a fixed width, so their height is asked for at exactly that width, wrapped
    // titles included.
    int tallest() const {
        int h = 0;
        if (QWidget *strip = widget())
            for (QWidget *column : strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (column->layout())
                    h = std::max(h, column->layout()->totalHeightForWidth(kColumnWidth));
        const QScrollBar *bar = horizontalScrollBar();
        // Room for the bar is kept even while it is hidden, so the card does not change height
        // when the bar appears. A tallest column of 120 and a bar of 14 give 120 + 14 + 4 = 138.
        return h + std::max(bar->sizeHint().height(), bar->isVisible() ? bar->height() : 0) + 4;
    }
};

// A dot of a column's colour.
class ColumnDot : public QWidget {
public:
    explicit ColumnDot(QColor c) : _c(c) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_c);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _c;
};

// The muted page or board mark of a card without an emoji.
class CardMark : public kit::Restyled<brisomar::AppIcon> {
public:
    explicit CardMark(const stelvane::icons::LucideIcon &icon) : Restyled(icon, 16) {}

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        setColor(t.color(QStringLiteral("app-ink-3")));
    }
};

QWidget *columnOf(const NotionColumn &column) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("notion-column-") + column.name);
    w->setFixedWidth(kColumnWidth);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new ColumnDot(NotionLinkCard::colorOf(column.color)), 0, Qt::AlignVCenter);
    head->addWidget(cardWords(column.name, "sm", "app-ink", 600, true), 1);
    // The number covers all the column's rows, not just those listed below it.
    auto *number = cardWords(QString::number(column.rows.size()), "sm", "app-ink-3");
    number->setWordWrap(false);
    head->addWidget(number);
    lay->addLayout(head);
    // At most four rows are listed. Seven rows show four and the words \"and 3 more\"; exactly
    // four show no such line.
    for (int i = 0; i < column.rows.size() && i < 4; ++i) {
        const NotionRow &row = column.rows[i];
        QString line = row.title;
        if (row.icon)
            line = *row.icon + QLatin1Char(' ') + row.title;
        lay->addWidget(new LinesText(line, "sm", "app-ink", 400, 2));
    }
    if (column.rows.size() > 4)
        lay->addWidget(cardWords(QStringLiteral("and %1 more").arg(column.rows.size() - 4), "xs", "app-ink-3"));
    // Takes up spare height, so the rows stay together at the top.
    lay->addStretch(1);
    return w;
}

} // namespace

NotionLinkCard::NotionLinkCard(std::shared_ptr<Notion> reader, NotionLink link, int maxWidth, Open open, QWidget *parent)
    : QWidget(parent), _reader(std::move(reader)), _link(std::move(link)), _maxWidth(maxWidth), _open(std::move(open)) {
    setObjectName(QStringLiteral("notion-card"));
    setMaximumWidth(maxWidth);
    // Focus comes by Tab and not by a click, while the hover attribute brings the enter and leave
    // events that event() handles.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _body = new QVBoxLayout(this);
    // The top margin includes the gap above the frame, and event() must keep the two in step: a
    // gap of 6 gives a margin of 16.
    _body->setContentsMargins(12, _gap + 10, 12, 10);
    _body->setSpacing(8);
    // Overloads named show in this class hide QWidget::show(), so this call fills the card and
    // does not make it visible.
    show(_reader, _link);
}

NotionLinkCard::~NotionLinkCard() = default;

// An absent name and one that is not in the table both give the grey at the end, so a colour is
// returned in either case.
QColor NotionLinkCard::colorOf(const std::optional<QString> &name) {
    static const std::map<QString, QColor> table = {
        {QStringLiteral("blue"), QColor(0x3b82f6)},   {QStringLiteral("green"), QColor(0x22a565)},
        {QStringLiteral("yellow"), QColor(0xd9a514)}, {QStringLiteral("orange"), QColor(0xe08a1e)},
        {QStringLiteral("red"), QColor(0xd9534f)},    {QStringLiteral("purple"), QColor(0x8a5cf6)},
        {QStringLiteral("pink"), QColor(0xd6579b)},   {QStringLiteral("brown"), QColor(0x9a6b4f)},
    };
    if (name)
        if (auto it = table.find(*name); it != table.end())
            return it->second;
    return QColor(0x8a8a8a);
}

// A count that is only a lower bound gets a plus and the plural: 1 gives \"1 page\", but 1 with
// more to come gives \"1+ pages\"; 0 gives \"0 pages\".
QString NotionLinkCard::countWords(const NotionCard &card) {
    const int n = card.count();
    QString words = QString::number(n);
    if (card.more)
        words += QLatin1Char('+');
    words += (n == 1 && !card.more) ? QStringLiteral(" page") : QStringLiteral(" pages");
    return words;
}

QString NotionLinkCard::label() const {
    if (!_card)
        return QStringLiteral("Notion link");
    return QStringLiteral("Notion: ") + _card->title + QStringLiteral(". Open in Notion");
}

void NotionLinkCard::show(std::shared_ptr<Notion> reader, NotionLink link) {
    _reader = std::move(reader);
    _link = std::move(link);
    // The error belongs to the earlier reader or link and must go before rebuild(), which would
    // otherwise show it for the new one.
    _error.reset();
    _card = _reader ? _reader->kept(_link) : std::nullopt;
    rebuild();
    // A kept card is shown at once and not fetched again. Otherwise the body shows that it is
    // reading, and read() stores its outcome and rebuilds by itself, so nothing here waits for the
    // task.
    if (!_card && _reader) {
        auto reading = read(_reader, _link);
        Q_UNUSED(reading);
    }
}

void NotionLinkCard::followReader(Circles *circles, std::function<std::shared_ptr<Notion>()> readerNow) {
    if (!circles || !readerNow)
        return;
    // With the card as context object, the connection ends when the card is destroyed, so the
    // lambda never runs on a dead card.
    connect(circles, &Circles::changed, this, [this, readerNow] {
        std::shared_ptr<Notion> now = readerNow();
        if (!now) {
            hide(); // the token was taken away, or Notion switched off
            return;
        }
        // A card without a parent is left hidden, since making it visible would open it as a
        // window of its own. setVisible is used because this class's show() means something else.
        if (isHidden() && parentWidget())
            setVisible(true);
        // The same reader again means nothing new to read, so the card keeps what it shows.
        if (now != _reader)
            show(std::move(now), _link);
    });
}

// Reader and link are taken by value: the coroutine needs its own copies after the wait, when
// _reader and _link may have changed.
QCoro::Task<void> NotionLinkCard::read(std::shared_ptr<Notion> reader, NotionLink link) {
    // The card can be destroyed during the wait, so no member may be touched after it until self
    // has been tested.
    QPointer<NotionLinkCard> self(this);
    std::optional<NotionCard> got;
    std::optional<NotionError> failed;
    try {
        auto reading = reader->card(link);
        got = co_await std::move(reading);
    } catch (const NotionError &e) {
        failed = e;
    } catch (const std::exception &e) {
        // Any other failure is shown as Notion's own, never a card left reading.
        failed = NotionError(NotionProblem::other, QString::fromUtf8(e.what()));
    }
    // An answer that comes too late is dropped. If show() switched to another reader or link
    // during the wait, a read of its own or a kept card has taken over, and the old answer must
    // not overwrite it.
    if (!self || self->_link.id != link.id || self->_reader != reader)
        co_return;
    if (got) {
        _card = got;
        _error.reset();
    } else {
        _error = failed;
    }
    rebuild();
}

// Makes the whole body anew from _card and _error, so both must be set before the call.
void NotionLinkCard::rebuild() {
    while (QLayoutItem *item = _body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so old widgets are hidden now or they would show
            // beside the new ones.
            w->hide();
            w->deleteLater();
        } else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    setAccessibleName(label());
    if (!_card && !_error) {
        auto *reading = cardWords(QStringLiteral("Reading Notion…"), "sm", "app-ink-3");
        reading->setObjectName(QStringLiteral("notion-reading"));
        _body->addWidget(reading);
        // Three grey lines in the shape of a card to come, swept like every
        // other skeleton of the app.
        auto *lines = kit::skeletonLines(this, QStringLiteral("Reading Notion…"), 3, 0.0, true);
        lines->setObjectName(QStringLiteral("notion-placeholder"));
        _body->addWidget(lines);
        return;
    }
    if (!_card) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new CardMark(lucide::fileText), 0, Qt::AlignTop);
        // _error is known to be set here, because having neither card nor error returned above.
        auto *words = cardWords(_error->words(), "sm", "app-ink-3");
        words->setObjectName(QStringLiteral("notion-problem"));
        row->addWidget(words, 1);
        _body->addLayout(row);
        return;
    }
    const NotionCard &c = *_card;
    // Whether columns are present decides, not whether there are any: an empty list is still a
    // board and gets the words for an empty one.
    const bool board = c.columns.has_value();
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    if (c.icon) {
        auto *emoji = cardWords(*c.icon, "sm", "app-ink");
        emoji->setWordWrap(false);
        head->addWidget(emoji, 0, Qt::AlignTop);
    }
    else
        head->addWidget(new CardMark(board ? lucide::squareKanban : lucide::fileText), 0, Qt::AlignTop);
    auto *title = new LinesText(c.title, "sm", "app-ink", 600, 2);
    title->setObjectName(QStringLiteral("notion-title"));
    head->addWidget(title, 1);
    if (board) {
        auto *count = cardWords(countWords(c), "sm", "app-ink-3");
        count->setWordWrap(false);
        count->setObjectName(QStringLiteral("notion-count"));
        head->addWidget(count, 0, Qt::AlignTop);
    }
    _body->addLayout(head);
    if (!board) {
        if (!c.facts.isEmpty()) {
            auto *chips = new ChipFlow;
            chips->setObjectName(QStringLiteral("notion-facts"));
            for (const NotionFact &f : c.facts)
                (new FactChip(f))->setParent(chips);
            QSizePolicy grow(QSizePolicy::Preferred, QSizePolicy::Preferred);
            // The layout asks for a height by width only when the size policy says so too.
            grow.setHeightForWidth(true);
            chips->setSizePolicy(grow);
            _body->addWidget(chips);
        }
        if (!c.text.isEmpty()) {
            auto *text = new LinesText(c.text, "sm", "app-ink", 400, 4);
            text->setObjectName(QStringLiteral("notion-text"));
            _body->addWidget(text);
        }
    } else if (c.columns->isEmpty()) {
        _body->addWidget(cardWords(QStringLiteral("Nothing in it yet"), "sm", "app-ink-3"));
    } else {
        auto *strip = new QWidget;
        auto *lay = new QHBoxLayout(strip);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(12);
        for (const NotionColumn &column : *c.columns)
            lay->addWidget(columnOf(column), 0, Qt::AlignTop);
        // Keeps the columns together at the leading edge when the strip is wider than they need.
        // Three columns take 3 * 168 + 2 * 12 = 528; in less room the strip scrolls.
        lay->addStretch(1);
        auto *scroll = new ColumnStrip;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(strip);
        // Must come after setWidget, which turns the background filling on; the card's own paper
        // would be covered otherwise.
        strip->setAutoFillBackground(false);
        scroll->follow(strip);
        _body->addWidget(scroll);
    }
    _body->addWidget(cardWords(QStringLiteral("Notion"), "sm", "app-ink-3"));
}

void NotionLinkCard::press() {
    brisomar::haptic(brisomar::HapticKind::light);
    if (!_open)
        return;
    // The card's URL is preferred once it has been read; while reading or after a failure the
    // link's own still opens.
    _open(_card ? _card->url : _link.url);
}

// Painting and mouse hits both use this area, so the gap above it neither is drawn on nor reacts
// to a press. At 100 high with a gap of 6, the frame runs from y 6 and is 94 high.
QRectF NotionLinkCard::frame() const {
    return QRectF(rect()).adjusted(0, _gap, 0, 0);
}

bool NotionLinkCard::event(QEvent *e) {
    // The gap above the frame: the look's smallest space and 2 pixels.
    if (kit::isStyleEvent(e))
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            const int gap = int(std::lround(t->space(1))) + 2;
            // Setting the margins starts a new layout, so this is done only when the gap really
            // changed. A space of 4 gives a gap of 6 and a top margin of 16.
            if (gap != _gap) {
                _gap = gap;
                const QMargins m = _body->contentsMargins();
                _body->setContentsMargins(m.left(), _gap + 10, m.right(), m.bottom());
                update();
            }
        }
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        _hover = e->type() == QEvent::HoverEnter;
        update();
    }
    // The ring shows for focus the keyboard brought.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *static_cast<QFocusEvent *>(e));
        update();
    }
    return QWidget::event(e);
}

void NotionLinkCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    QColor paper = t ? t->color(QStringLiteral("app-paper-2")) : QColor(Qt::white);
    if (_hover || _down)
        paper = paper.darker(_down ? 110 : 106);
    const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::lightGray);
    // A line one pixel wide is drawn centred on its path, so half a pixel inwards keeps it whole
    // inside the widget.
    const QRectF r = frame().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(rule, 1));
    p.setBrush(paper);
    p.drawRoundedRect(r, 13.6, 13.6);
    if (hasFocus() && _keyFocus) {
        const QColor ring = t ? t->color(QStringLiteral("app-accent")) : QColor(0x3b82f6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The ring is two pixels wide and lies one further in, so its outer edge follows the
        // border's path; the radius shrinks by the same one pixel to keep the curves parallel.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 12.6, 12.6);
    }
}

void NotionLinkCard::setDown(bool down) {
    if (down != _down) {
        _down = down;
        update();
    }
}

void NotionLinkCard::mousePressEvent(QMouseEvent *e) {
    // A press in the gap is passed on to the base class, as if the card were not there.
    if (e->button() == Qt::LeftButton && frame().contains(e->position())) {
        setDown(true);
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void NotionLinkCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && _down) {
        setDown(false);
        // Letting go outside the frame cancels the press. The pressed look is cleared first, and
        // no member is used after press(), which runs the caller's function.
        if (frame().contains(e->position()))
            press();
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void NotionLinkCard::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // A held key opens the page once; its repeats are swallowed without acting.
        if (!e->isAutoRepeat()) {
            setDown(true);
            press();
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void NotionLinkCard::keyReleaseEvent(QKeyEvent *e) {
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        setDown(false);
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void NotionLinkCard::focusOutEvent(QFocusEvent *e) {
    // If the focus leaves while a key is held, the release goes elsewhere, and the card would stay
    // drawn as pressed.
    setDown(false);
    QWidget::focusOutEvent(e);
}

QList<QWidget *> notionCardsUnder(const std::function<std::shared_ptr<Notion>(const VoiceChannel &)> &readerFor, const VoiceChannel &space,
                                  const QString &text, int maxWidth, NotionLinkCard::Open open, Circles *circles) {
    QList<QWidget *> out;
    // The cheap search comes first, so a text without such a link never asks for a reader.
    if (text.isEmpty() || !text.contains(QLatin1String("notion.")) || !readerFor)
        return out;
    auto reader = readerFor(space);
    if (!reader)
        return out;
    for (const NotionLink &link : NotionLink::allIn(text)) {
        // The cards have no parent yet, so whoever receives the list has to place or delete them.
        auto *card = new NotionLinkCard(reader, link, maxWidth, open);
        card->setProperty("key", QStringLiteral("notion-") + link.id);
        // The space is copied into the function, because the reference passed in may be gone when
        // the circles change. Without circles nothing is connected, and the card keeps its first
        // reader.
        card->followReader(circles, [readerFor, space] { return readerFor(space); });
        out << card;
    }
    return out;
}

} // namespace quorvel
