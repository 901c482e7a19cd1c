/*
 * Draws one chat message as a single wrapped run of name, words and notes, and turns clicks back
 * into the part they hit. setFields takes in new data, reads the words again when needed, then
 * refreshes the spoken name, cursor, plate and size. Sizing, painting, plate placing and hit tests
 * each build their Layout through layoutFor, so they share the same boxes and text offsets. Those
 * offsets count on the order in which shownText joins its parts. A tap on a covered spoiler adds
 * it to _revealed, which changes the drawing, the spoken name and what the next tap there does.
 */
#include "quorvel_screens/conversation/pieces/message_line.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/page_text.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel::conversation {

namespace message_line {

namespace {
int graphemes(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0 && finder.position() > 0)
        ++n;
    return n;
}
} // namespace

// Gathers at most 17 character ends, enough to know the name is too long without walking all of
// it. With 16 ends the name stays whole; with 17 it is cut at ends[14], the end of the 15th
// character, so no emoji or accented letter is split.
QString lineName(const QString &name) {
    const QString trimmed = name.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    QList<qsizetype> ends;
    while (finder.toNextBoundary() >= 0 && ends.size() < 17)
        ends.append(finder.position());
    if (ends.size() < 17)
        return trimmed;
    return trimmed.left(ends[14]) + QStringLiteral("…");
}

QString hiddenBlocks(const QString &text) { return QString(std::clamp(graphemes(text), 3, 48), QChar(0x2592)); }

// layoutFor finds where the notes start by subtracting this string's length, and the edit note's
// hit range counts its two brackets and leading space. A change to the wording here has to be
// carried over to both.
QString trailingNotes(const std::optional<QString> &edited, const std::optional<QString> &status, bool failed) {
    QString out;
    if (edited)
        out += QStringLiteral(" (") + edited->toLower() + QLatin1Char(')');
    // The status keeps its own direction: "9:41 AM" after Arabic words
    // would read "AM 9:41" without its isolate.
    if (status && !failed)
        out += QStringLiteral("  ") + QChar(0x2068) + QString(*status).replace(QLatin1Char(' '), QChar(0x00A0)) +
               QChar(0x2069);
    return out;
}

QString failedLine(const QString &status) { return QStringLiteral("*** ") + status + QStringLiteral(" ***"); }

// Two thumbs and a heart give two distinct emoji out of three reactions: the pill shows both and
// then "3", and the label reads "3 reactions: " before them. With no repeats among them the number
// is left off.
std::optional<ReactionPill> reactionPill(const QStringList &reactions) {
    if (reactions.isEmpty())
        return std::nullopt;
    QStringList distinct;
    for (const QString &r : reactions)
        if (!distinct.contains(r))
            distinct << r;
    ReactionPill pill;
    const qsizetype total = reactions.size();
    pill.label = QString::number(total) + (total == 1 ? QStringLiteral(" reaction: ") : QStringLiteral(" reactions: ")) +
                 distinct.join(QLatin1Char(' '));
    pill.shown = distinct.mid(0, 4).join(QLatin1Char(' '));
    if (distinct.size() < total)
        pill.shown += QLatin1Char(' ') + QString::number(total);
    return pill;
}

// In "at 0x3C44 ok", taken whole, the figure is found at 3 and runs up to 9, which gives the
// ranges 0 to 3 plain, 3 to 9 typed and 9 to 12 plain. The ranges come out in order and without
// overlap.
QList<QTextLayout::FormatRange> wordRanges(const QString &text, int from, int length, const QTextCharFormat &format) {
    QList<QTextLayout::FormatRange> out;
    const int end = std::min(int(text.size()), from + length);
    // Past the range's end this reads a space, so the scan below stops there without a bounds
    // check of its own.
    const auto hex = [&](int i) {
        const char16_t c = i < end ? text[i].unicode() : u' ';
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    QTextCharFormat typed = format;
    typed.setFontStyleStrategy(QFont::PreferNoShaping);
    int plain = from;
    for (int i = from; i + 2 < end; ++i) {
        if (text[i] != u'0' || (text[i + 1] != u'x' && text[i + 1] != u'X') || !hex(i + 2))
            continue;
        // A figure must begin its word: the "0x3" inside "10x3" is left alone.
        if (i > from && text[i - 1].isLetterOrNumber())
            continue;
        int j = i + 2;
        while (hex(j))
            ++j;
        if (i > plain)
            out.append({plain, i - plain, format});
        out.append({i, j - i, typed});
        plain = j;
        // The loop's own step then lands on j, the first character after the figure.
        i = j - 1;
    }
    if (end > plain)
        out.append({plain, end - plain, format});
    return out;
}

} // namespace message_line

namespace {
brisomar::TokensPtr lineTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }
// The look's own token when it sets one, else the other (a token), else fallback.
QColor lineColor(const QWidget *w, const QString &name, const QString &otherwise, QColor fallback) {
    if (const brisomar::TokensPtr t = lineTokens(w)) {
        if (t->raw(name))
            return t->color(name);
        if (!otherwise.isEmpty())
            return t->color(otherwise);
    }
    return fallback;
}
} // namespace

// One layout of the line for one width, built when needed and not kept between calls. The boxes
// are in the widget's coordinates, already mirrored for right-to-left, except tagBox. notesStart
// stays -1 when there are no notes or the line is hidden, and the edit note's hit tests check for
// that.
struct MessageLine::Layout {
    std::shared_ptr<QTextLayout> first;
    QRectF firstBox, pill, failed;
    QRectF tagBox; // in the first element's box
    std::optional<message_line::ReactionPill> pillWords;
    int height = 0;
    int nameEnd = 0, notesStart = -1; // in the laid-out text
};

MessageLine::MessageLine(MessageLineFields fields, QWidget *parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
    // Without tracking, move events come only while a button is held, and pointAt could not change
    // the cursor on hover.
    setMouseTracking(true);
    _read = ShownReading::of(QString(), {});
    setFields(std::move(fields));
}

MessageLine::MessageLine(QString name, QDateTime at, QString text, bool mine, QWidget *parent)
    : MessageLine(MessageLineFields{.name = std::move(name),
                                    .mine = mine,
                                    .text = std::move(text),
                                    .status = at.time().toString(QStringLiteral("HH:mm"))},
                  parent) {}

MessageLine::~MessageLine() = default;

namespace {
std::vector<Mention> lineMentions(const MessageLineFields &f) {
    std::vector<Mention> out;
    for (const MessageLineFields::Mention &m : f.mentions)
        out.push_back(Mention{m.offset, m.length, m.id});
    return out;
}

// Takes both ends of both lists, so lists of different lengths compare as unequal instead of being
// read past the shorter one.
bool sameMentions(const std::vector<MessageLineFields::Mention> &a, const std::vector<MessageLineFields::Mention> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.offset == y.offset && x.length == y.length && x.id == y.id;
    });
}
} // namespace

void MessageLine::setFields(MessageLineFields fields) {
    // The words are read again, and their spoilers covered again, only when
    // they or their mentions changed.
    const bool again = fields.text != _f.text || !sameMentions(fields.mentions, _f.mentions) || _read.pieces.empty();
    _f = std::move(fields);
    if (again) {
        _read = ShownReading::of(_f.text, lineMentions(_f));
        // The set holds spoiler numbers of the old text, which would uncover the wrong words in
        // the new one.
        _revealed.clear();
    }
    readAloud();
    setCursor(_f.hidden || (_f.failed && _f.onRetry) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    syncTag();
    updateGeometry();
    update();
}

void MessageLine::readAloud() {
    const QString name = message_line::lineName(_f.name);
    // Returns before the words are used, so a screen reader does not speak what the blocks
    // conceal.
    if (_f.hidden) {
        setAccessibleName(name + QStringLiteral(": hidden message, tap to reveal"));
        return;
    }
    // A covered spoiler is read as one; the isolates only order the drawn words.
    const QString notes = message_line::trailingNotes(_f.edited, _f.status, _f.failed);
    const QString said = _f.text.isEmpty() ? name + QLatin1Char(':') + notes
                                           : name + QStringLiteral(": ") + _read.spoken(_revealed) + notes;
    setAccessibleName(QString(said).remove(QChar(0x2068)).remove(QChar(0x2069)));
}

QColor MessageLine::inkOfLine() const {
    // The look's line colour for the words; a see-through one (a wash, as the
    // plain looks set it) would leave them unreadable, so the ink then.
    QColor ink = lineColor(this, _f.mine ? QStringLiteral("app-line-mine") : QStringLiteral("app-line-theirs"),
                           QStringLiteral("app-ink"), palette().color(QPalette::WindowText));
    if (ink.alpha() < 255)
        ink = lineColor(this, QStringLiteral("app-ink"), {}, palette().color(QPalette::WindowText));
    return ink;
}

// The key joins all that the plate is made from, so repeated calls with the same name, plate, font
// and ink keep the present widget. A new theme colour or text size changes the key and makes a new
// one.
void MessageLine::syncTag() {
    if (_f.plate.isEmpty() || !_f.nameTag) {
        delete _tag;
        _tagKey.clear();
        return;
    }
    const QString name = message_line::lineName(_f.name);
    const QFont font = sized(16, true);
    const QColor ink = _f.nameColor ? *_f.nameColor : inkOfLine();
    const QString key = name + QLatin1Char('\n') + _f.plate + QLatin1Char('\n') + font.toString() + ink.name(QColor::HexArgb);
    if (key == _tagKey)
        return;
    delete _tag;
    // Stored before the plate is made: when nameTag gives nothing, it is not asked again until one
    // of its inputs changes.
    _tagKey = key;
    QWidget *tag = _f.nameTag(name, _f.plate, font, ink);
    if (!tag)
        return;
    tag->setParent(this);
    tag->setObjectName(QStringLiteral("message-line-plate"));
    // Lets clicks on the plate reach the line beneath it.
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    _tag = tag;
    // layoutFor leaves room for the plate only once _tag is set, so the placing comes after the
    // assignment.
    placeTag();
    tag->show();
}

void MessageLine::placeTag() {
    if (!_tag)
        return;
    const Layout l = layoutFor(width());
    // tagBox is relative to the first element's box, hence the shift into the widget's
    // coordinates.
    _tag->setGeometry(l.tagBox.translated(l.firstBox.topLeft()).toAlignedRect());
}

void MessageLine::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeTag();
}

// Joins the parts in the order layoutFor counts them: name and colon, then words or blocks, then
// notes. The formats and hit tests rest on those lengths, so a change here needs the same change
// there.
QString MessageLine::shownText() const {
    const QString name = message_line::lineName(_f.name);
    if (_f.hidden)
        return name + QStringLiteral(": ") + message_line::hiddenBlocks(_f.text) + QStringLiteral("  Tap to reveal");
    const QString notes = message_line::trailingNotes(_f.edited, _f.status, _f.failed);
    if (_f.text.isEmpty())
        return name + QLatin1Char(':') + notes;
    return name + QStringLiteral(": ") + _read.shown + notes;
}

bool MessageLine::event(QEvent *e) {
    // The theme and text scale found through the parents may differ from those at construction, so
    // the font, plate and size are worked out again here.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        setFont(sized(16));
        syncTag();
        updateGeometry();
    }
    return QWidget::event(e);
}

// lineSize: the size × 0.88, grown with the text size setting.
QFont MessageLine::sized(double size, bool bold) const {
    QFont f = QWidget::font();
    f.setPixelSize(std::max(1, int(std::lround(size * 0.88 * pieces_look::scale(this)))));
    f.setBold(bold);
    return f;
}

// Lays the first element's lines out in a width and gives their height.
// The plate sits at the start of the first line, the words run on after it,
// both centred on one another.
double MessageLine::layLines(Layout &l, double inner, bool rtl) const {
    l.first->beginLayout();
    double y = 0;
    QSizeF tag;
    // The cap leaves the words 36 pixels beside the plate: 40 less the gap of 4 in lead.
    if (_tag)
        tag = QSizeF(std::min(double(_tag->sizeHint().width()), inner - 40), _tag->sizeHint().height());
    const double lead = _tag ? tag.width() + 4 : 0;
    for (QTextLine line = l.first->createLine(); line.isValid(); line = l.first->createLine()) {
        if (y == 0 && _tag) {
            line.setLineWidth(inner - lead);
            line.setPosition(QPointF(rtl ? 0 : lead, std::max(0.0, (tag.height() - line.height()) / 2)));
            l.tagBox = QRectF(rtl ? inner - tag.width() : 0, std::max(0.0, (line.height() - tag.height()) / 2),
                              tag.width(), tag.height());
            y += std::max(line.height() * 1.1, tag.height());
            continue;
        }
        line.setLineWidth(inner);
        line.setPosition(QPointF(0, y));
        y += line.height() * 1.1;
    }
    l.first->endLayout();
    // If the loop left the plate without a box, it still gets its place and its height counts.
    if (_tag && l.tagBox.isNull()) {
        l.tagBox = QRectF(rtl ? inner - tag.width() : 0, 0, tag.width(), tag.height());
        y = std::max(y, tag.height());
    }
    return y;
}

// Builds the text with its formats first, then stacks the boxes downwards with top as the running
// edge: words, pill, failed status. It works from left to right throughout and mirrors the
// finished boxes at the end.
MessageLine::Layout MessageLine::layoutFor(int width) const {
    Layout l;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double start = _f.mine ? 5 : 8, end = 8;
    // The floor of 40 keeps the width to wrap in positive when the widget is very narrow or not
    // yet sized.
    const double inner = std::max(40.0, width - start - end);
    const QString name = message_line::lineName(_f.name);
    const QString whole = shownText();
    // The colon has a space after it only when words or blocks follow: "Ann: hi" gives 5, "Ann:"
    // gives 4.
    const int nameLen = int(name.size()) + (_f.text.isEmpty() && !_f.hidden ? 1 : 2);
    // A plated name stands before the words in place of the name and colon.
    const int cut = _tag ? nameLen : 0;
    const QString shown = whole.mid(cut);
    l.first = std::make_shared<QTextLayout>(shown, sized(16));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The words keep their own direction; the line is mirrored around them.
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute stops Qt from swapping left and right for right-to-left words, so the side
    // follows the widget's direction alone.
    option.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    l.first->setTextOption(option);
    const QColor ink = inkOfLine();
    const QColor faint = lineColor(this, QStringLiteral("app-ink-3"), {}, QColor(0x8A8F98));
    // Where ranges overlap, those added later are merged over the earlier ones, so the base format
    // of the words comes before their markup, mentions and hex figures.
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat nameF;
    nameF.setFontWeight(700);
    nameF.setFontItalic(false);
    nameF.setForeground(_f.nameColor ? *_f.nameColor : ink);
    if (cut == 0)
        ranges.append({0, nameLen, nameF});
    l.nameEnd = nameLen - cut;
    const int at = nameLen - cut; // where the words begin
    QTextCharFormat textF;
    textF.setForeground(ink);
    textF.setFontItalic(_f.italic);
    QTextCharFormat noteF;
    noteF.setForeground(faint);
    noteF.setFont(sized(12), QTextCharFormat::FontPropertiesSpecifiedOnly);
    if (_f.hidden) {
        const int blocks = int(message_line::hiddenBlocks(_f.text).size());
        QTextCharFormat blockF;
        blockF.setForeground(lineColor(this, QStringLiteral("app-ink-4"), {}, QColor(0xC0C4CC)));
        ranges.append({at, blocks, blockF});
        ranges.append({at + blocks, int(shown.size()) - at - blocks, noteF});
    } else {
        const QString notes = message_line::trailingNotes(_f.edited, _f.status, _f.failed);
        // What is left once the name part and the notes are taken off; zero when the message has
        // no words.
        const int textLen = int(shown.size() - notes.size()) - at;
        if (textLen > 0) {
            // The words' markup as the bubbles draw it; mentions in the
            // caller's look; hex figures as typed.
            ranges.append({at, textLen, textF});
            const QColor accent = lineColor(this, QStringLiteral("app-accent"), {}, ink);
            for (QTextLayout::FormatRange r : _read.formats(_revealed, ink, accent)) {
                // The reading counts from the first word, the laid-out text from the name.
                r.start += at;
                ranges.append(r);
            }
            for (const ShownPiece &p : _read.pieces)
                if (p.mention >= 0 && !_f.mentionFormat.isEmpty())
                    ranges.append({at + p.start, p.end - p.start, _f.mentionFormat});
            // Called with an empty format, so just the hex ranges carry a font strategy; the plain
            // ones would add nothing and are dropped.
            for (const QTextLayout::FormatRange &r : message_line::wordRanges(shown, at, textLen, QTextCharFormat()))
                if (r.format.hasProperty(QTextFormat::FontStyleStrategy))
                    ranges.append(r);
        }
        if (!notes.isEmpty()) {
            l.notesStart = int(shown.size() - notes.size());
            ranges.append({l.notesStart, int(notes.size()), noteF});
        }
    }
    // Emoji in colour, whatever the line's font holds for them.
    ranges.append(pieces_look::emojiRanges(shown, l.first->font().families()));
    // Set before the lines are laid out, since bold and small type change the widths and so where
    // lines break.
    l.first->setFormats(ranges);
    const double y = layLines(l, inner, rtl);
    double top = 2;
    l.firstBox = QRectF(start, top, inner, y);
    top += y;
    if ((l.pillWords = message_line::reactionPill(_f.reactions))) {
        const QFontMetricsF fm(pieces_look::emojiFont(sized(14), sized(14).pixelSize()));
        const double w = fm.horizontalAdvance(l.pillWords->shown) + 12 + 2;
        l.pill = QRectF(start, top + 4, w, fm.height() * 1.1 + 2 + 2);
        top += 4 + l.pill.height() + 4;
    }
    // Without a status there is nothing to write, so the box stays empty; paintEvent relies on
    // that before it reads the status.
    if (_f.failed && _f.status) {
        const QFontMetricsF fm(sized(13));
        l.failed = QRectF(start, top + 2, inner, fm.height());
        top += 2 + fm.height();
    }
    l.height = int(std::ceil(top + 2));
    if (rtl) {
        const auto flip = [&](QRectF &r) {
            if (!r.isNull())
                r.moveLeft(width - r.right());
        };
        flip(l.firstBox);
        flip(l.pill);
        flip(l.failed);
    }
    return l;
}

int MessageLine::heightForWidth(int width) const { return layoutFor(width).height; }

QSize MessageLine::sizeHint() const { return {360, heightForWidth(360)}; }

QRect MessageLine::pillRect() const { return layoutFor(width()).pill.toAlignedRect(); }

// Finds the line by height, then the character in it. Lines are spaced 1.1 times their height
// apart, and a point in the gap between two gives -1, as does one outside the box.
int MessageLine::cursorAt(const Layout &l, QPointF at) const {
    if (!l.firstBox.contains(at))
        return -1;
    const QPointF in = at - l.firstBox.topLeft();
    for (int i = 0; i < l.first->lineCount(); ++i) {
        const QTextLine line = l.first->lineAt(i);
        if (in.y() >= line.y() && in.y() < line.y() + line.height()) {
            // Only on the drawn words, not the line's free end.
            const double from = line.cursorToX(line.textStart());
            const double to = line.cursorToX(line.textStart() + line.textLength());
            // In a right-to-left line the start lies to the right of the end, so the two are
            // ordered before comparing.
            if (in.x() < std::min(from, to) || in.x() >= std::max(from, to))
                return -1;
            return line.xToCursor(in.x(), QTextLine::CursorOnCharacter);
        }
    }
    return -1;
}

const ShownPiece *MessageLine::wordsPieceAt(const Layout &l, int cursor) const {
    // nameEnd is 0 or more, so this also turns away the -1 that cursorAt gives for a miss.
    if (_f.hidden || _f.text.isEmpty() || cursor < l.nameEnd)
        return nullptr;
    const int offset = cursor - l.nameEnd;
    // Offsets past the words belong to the notes and have no piece.
    return offset < int(_read.shown.size()) ? _read.pieceAt(offset) : nullptr;
}

MessageLine::Target MessageLine::targetAt(QPointF at) const {
    const Layout l = layoutFor(width());
    const ShownPiece *p = wordsPieceAt(l, cursorAt(l, at));
    if (!p)
        return Target::none;
    // The cover comes before whatever lies under it, so a link inside a covered spoiler counts as
    // a spoiler until uncovered. mouseReleaseEvent tests in the same order, and the two must stay
    // in step for the cursor to match the tap.
    if (p->spoiler >= 0 && !_revealed.contains(p->spoiler))
        return Target::spoiler;
    if (p->link >= 0)
        return Target::link;
    if (p->mention >= 0 && _f.onMention)
        return Target::mention;
    return Target::none;
}

void MessageLine::pointAt(QPointF at) {
    const Layout l = layoutFor(width());
    const int c = cursorAt(l, at);
    const bool onName = c >= 0 && c < l.nameEnd && _f.onName && !_f.hidden;
    // For "edited" the note " (edited)" is 6 + 3 characters, so the range ends at notesStart + 9,
    // just after the closing bracket.
    const bool onEdit = _f.edited && _f.onEdited && l.notesStart >= 0 && c >= l.notesStart &&
                        c <= l.notesStart + int(_f.edited->size()) + 3;
    const bool presses = _f.hidden || (_f.failed && _f.onRetry) || onName || onEdit || targetAt(at) != Target::none;
    setCursor(presses ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MessageLine::mouseMoveEvent(QMouseEvent *e) {
    pointAt(e->position());
    QWidget::mouseMoveEvent(e);
}

// Paints from back to front: tint, bar, words, pill, failed status and the chosen frame last, so
// that nothing covers it.
void MessageLine::paintEvent(QPaintEvent *) {
    const Layout l = layoutFor(width());
    const brisomar::TokensPtr t = lineTokens(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    if (_f.faded)
        p.setOpacity(0.6);
    if (_f.failed) {
        QColor ground = lineColor(this, QStringLiteral("app-paper"), {}, Qt::white);
        const QColor danger = t ? kit::app_colors::danger(*t) : QColor(0xD64545);
        // Moves each channel 12% of the way from paper to danger. With the fallback colours, white
        // turns to about 0.98 red and 0.91 green and blue, pale enough to read the words on.
        ground = QColor::fromRgbF(ground.redF() + (danger.redF() - ground.redF()) * 0.12,
                                  ground.greenF() + (danger.greenF() - ground.greenF()) * 0.12,
                                  ground.blueF() + (danger.blueF() - ground.blueF()) * 0.12);
        p.fillRect(rect(), ground);
    }
    if (_f.mine) {
        const QColor bar = lineColor(this, QStringLiteral("app-name-mine"), QStringLiteral("app-ink"), palette().color(QPalette::WindowText));
        p.fillRect(rtl ? QRect(width() - 3, 0, 3, height()) : QRect(0, 0, 3, height()), bar);
    }
    l.first->draw(&p, l.firstBox.topLeft());
    if (l.pillWords) {
        // A raised bevel: light above and at the start, dark below and at the end.
        const QRectF r = l.pill;
        p.fillRect(r, lineColor(this, QStringLiteral("app-chrome"), QStringLiteral("app-paper-2"), QColor(0xE4E4E4)));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QPen(QColor(0x808080), 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setFont(pieces_look::emojiFont(sized(14), sized(14).pixelSize()));
        p.setPen(lineColor(this, QStringLiteral("app-on-chrome"), QStringLiteral("app-ink"), palette().color(QPalette::WindowText)));
        p.drawText(r, Qt::AlignCenter, l.pillWords->shown);
    }
    if (!l.failed.isEmpty()) {
        p.setFont(sized(13));
        p.setPen(t ? kit::app_colors::danger(*t) : QColor(0xD64545));
        p.drawText(l.failed, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                   message_line::failedLine(*_f.status));
    }
    if (_f.chosen) {
        // Undoes the fading, so a faded line still gets its frame at full strength.
        p.setOpacity(1);
        p.setPen(QPen(t ? kit::app_colors::chosen(*t) : QColor(0x4F5BD5), 1));
        p.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path; the half pixel inset keeps the whole stroke inside
        // the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void MessageLine::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton && _f.onMenu) {
        _f.onMenu(QRect(mapTo(window(), QPoint(0, 0)), size()));
        e->accept();
        return;
    }
    // Accepting the press also makes Qt send the matching release here, where taps are handled; an
    // ignored one would go on to the parent.
    e->accept(); // the line takes every hit within its box
}

// Tries the targets from the most particular to the whole line, and the first that matches ends
// the tap: pill, name, words, edit note, then reveal or retry. A hidden line passes over name,
// words and edit note, so unless the pill is hit, the tap reveals it.
void MessageLine::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    const Layout l = layoutFor(width());
    const QPointF at = e->position();
    if (l.pillWords && l.pill.contains(at)) {
        if (_f.onReactions)
            _f.onReactions();
        // Returns even with no handler, so a tap on the pill never sets off a reveal or a retry.
        return;
    }
    const int c = cursorAt(l, at);
    if (c >= 0 && c < l.nameEnd && _f.onName && !_f.hidden) {
        _f.onName();
        return;
    }
    if (const ShownPiece *p = wordsPieceAt(l, c)) {
        if (p->spoiler >= 0 && !_revealed.contains(p->spoiler)) {
            _revealed.insert(p->spoiler); // its words lose their cover
            // The spoken name held the spoiler as covered, so it is built again with the new set.
            readAloud();
            update();
            return;
        }
        if (p->link >= 0) {
            // The QPointer turns null if the line is destroyed, which a plain pointer would not
            // show.
            auto t = linked_text::openLink(_f.links, _read.reading.links[p->link].url, QPointer<QObject>(this));
            Q_UNUSED(t);
            return;
        }
        if (p->mention >= 0 && _f.onMention) {
            const Mention &m = _read.reading.mentions[size_t(p->mention)];
            // The words are cut from the text as given, not from the shown one, where markup
            // characters are left out and offsets differ.
            _f.onMention(m.id, _f.text.mid(m.start, m.length));
            return;
        }
    }
    if (_f.edited && _f.onEdited && l.notesStart >= 0 && l.firstBox.contains(at)) {
        // A tap on the edit note.
        const QPointF in = at - l.firstBox.topLeft();
        for (int i = 0; i < l.first->lineCount(); ++i) {
            const QTextLine line = l.first->lineAt(i);
            if (in.y() >= line.y() && in.y() < line.y() + line.height()) {
                // Unlike cursorAt, this takes the nearest gap between characters, so a tap beyond
                // the last character counts as the line's end.
                const int c = line.xToCursor(in.x());
                const int editEnd = l.notesStart + int(_f.edited->size()) + 3;
                if (c >= l.notesStart && c <= editEnd) {
                    _f.onEdited();
                    return;
                }
            }
        }
    }
    // Hidden is tested first: a line both hidden and failed reveals on a tap and does not retry.
    if (_f.hidden) {
        if (_f.onReveal)
            _f.onReveal();
    } else if (_f.failed && _f.onRetry) {
        _f.onRetry();
    }
}

} // namespace quorvel::conversation
