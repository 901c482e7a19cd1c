/*
 * Turns a message's text into the words its reader sees and shows them in a widget whose links,
 * mentions and spoilers answer to taps. LinkedReading finds the spans in the source text,
 * ShownReading drops the markup and maps those spans onto pieces of the shown words, and
 * LinkedText lays the pieces out, paints them and resolves taps. Offsets in pieces, selection and
 * hit tests count in the shown text; those in the reading's lists count in the source text.
 * Layouts are cached per width with their colours in them, so a change of words, look or revealed
 * spoilers must pass through relayOut before the next paint.
 */
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/message_text/pixel_emoji.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "quorvel_messaging/circles/blend.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include "stelvane_base/words.h"

#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

// The order matters: mentions are checked first, links are then filtered against them, and the
// markup is parsed last because it is told where both stand.
LinkedReading LinkedReading::of(const QString &text, const std::vector<Mention> &mentions) {
    LinkedReading r;
    r.mentions = Mention::checked(mentions, text);
    for (const MessageLink &l : MessageLink::find(text)) {
        const bool inMention = std::any_of(r.mentions.begin(), r.mentions.end(), [&](const Mention &m) {
            // Both spans are half-open, so touching is no overlap: a mention at 5 to 9 drops a
            // link at 8 to 20 but keeps one that starts at 9.
            return l.start < m.start + m.length && m.start < l.end;
        });
        if (!inMention)
            r.links.append(l);
    }
    // The parser takes spans with an end, not a length: start 5, length 4 goes in as 5 to 9.
    QList<TextSpan> keep;
    for (const Mention &m : r.mentions)
        keep.append({m.start, m.start + m.length});
    r.format = MessageFormat::parse(text, keep, MessageLink::spans(r.links));
    return r;
}

namespace linked_text {

// The parameters are taken by value so the coroutine owns them across its suspensions, when the
// caller's own may be gone. A URL is offered to the invitation flow first and to the opener
// second; an exception from either counts as not opened.
QCoro::Task<void> openLink(LinkOpenDeps deps, QString url, QPointer<QObject> alive) {
    bool opened = false;
    try {
        if (deps.blendInvite) {
            auto asking = deps.blendInvite(url);
            // True means the invitation flow took the link, so neither the opener nor the failure
            // message follows.
            if (co_await std::move(asking))
                co_return;
        }
        if (deps.open) {
            auto opening = deps.open(url);
            opened = co_await std::move(opening);
        }
    } catch (const std::exception &) {
        opened = false; // told below, as any link that did not open
    }
    // The pointer is tested after the awaits because the widget may have been destroyed meanwhile;
    // it is then null and the failure goes untold.
    if (!opened && alive && deps.failed)
        deps.failed(stelvane::words::t(QStringLiteral("Couldn't open that link")));
}

} // namespace linked_text

LinkedText::LinkedText(LinkOpenDeps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps)) {
    // Without tracking, moves would arrive only while a button is held, and the pointing hand
    // would not show on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // sizePolicy() returns a copy, so the height-for-width flag takes effect only once the copy is
    // set back.
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void LinkedText::setText(const QString &text, std::vector<Mention> mentions, MentionAction onMention) {
    // Mentions are compared by place and id, in order; the same ones in another order count as
    // changed.
    const bool sameMentions =
        mentions.size() == _mentionsIn.size() &&
        std::equal(mentions.begin(), mentions.end(), _mentionsIn.begin(), [](const Mention &a, const Mention &b) {
            return a.start == b.start && a.length == b.length && a.id == b.id;
        });
    // The zero count makes the first call read even when the text is empty and equals the initial
    // one. Swapping one mention action for another keeps the reading and the revealed spoilers, as
    // only its presence is compared.
    const bool again = _readings == 0 || text != _text || !sameMentions || bool(onMention) != bool(_onMention);
    _text = text;
    _mentionsIn = std::move(mentions);
    _onMention = std::move(onMention);
    if (again)
        read();
}

// Builds the shown words run by run and records in shownAt where each source offset lands in them.
// That map then carries the links and mentions, found in the source text, over to the pieces.
ShownReading ShownReading::of(const QString &text, const std::vector<Mention> &mentions) {
    ShownReading out;
    out.reading = LinkedReading::of(text, mentions);
    // One entry more than there are characters, since a span's end may equal the text's length.
    std::vector<int> shownAt(text.size() + 1, 0);
    for (const FormatRun &run : out.reading.format.runs) {
        if (run.bar || run.item) {
            // A quote's "> " shows as a bar; a list item's mark as its bullet
            // or number, indented by its level.
            QString mark = QStringLiteral("▍ ");
            if (run.item) {
                // The mark is indented by one em space per level, followed by a thin space, the
                // bullet or number, and an en space. It seldom has the length of its source
                // characters.
                const auto [shown, level] = MessageFormat::itemMark(text.mid(run.start, run.end - run.start));
                mark = QString(level, QChar(0x2003)) + QChar(0x2009) + shown + QChar(0x2002);
            }
            // Every source offset of the replaced mark points at the start of what stands in its
            // place. The entry at run.end is written too, and a run starting there writes it
            // again.
            for (int i = run.start; i <= run.end && i < int(shownAt.size()); ++i)
                shownAt[i] = int(out.shown.size());
            ShownPiece piece{int(out.shown.size()), int(out.shown.size() + mark.size()), 0, -1, -1, -1, run.bar, run.item};
            out.shown += mark;
            out.pieces.push_back(piece);
            continue;
        }
        // A marker run adds nothing, so its offsets collapse to one point. With a marker at 0 to
        // 2, words at 2 to 6 and a marker at 6 to 8, offsets 0 to 2 map to 0, offsets 2 to 6 to 0
        // to 4, and 6 to 8 to 4.
        for (int i = run.start; i <= run.end && i < int(shownAt.size()); ++i)
            shownAt[i] = int(out.shown.size()) + (run.marker ? 0 : i - run.start);
        if (run.marker)
            continue;
        // A masked link's label opens its target (an index into the links).
        const int link = run.link >= 0 && run.link < int(out.reading.links.size()) ? run.link : -1;
        ShownPiece piece{int(out.shown.size()), int(out.shown.size()) + run.end - run.start, run.style, link, -1, run.spoiler};
        piece.masked = link >= 0;
        out.shown += text.mid(run.start, run.end - run.start);
        out.pieces.push_back(piece);
    }
    // With no runs the text is shown as it stands, in one piece and with each offset mapped to
    // itself.
    if (out.reading.format.runs.isEmpty()) {
        out.shown = text;
        out.pieces.push_back(ShownPiece{0, int(text.size()), 0, -1, -1, -1});
        for (int i = 0; i <= int(text.size()); ++i)
            shownAt[i] = i;
    }
    // Links and mentions, mapped onto the shown text, split the pieces.
    auto mark = [&](int from, int to, int ShownPiece::*field, int index) {
        // Cuts the pieces at both ends of the range and sets the field on what lies inside.
        // Marking 3 to 6 in a piece 0 to 10 gives 0 to 3, 3 to 6 with the index, and 6 to 10; each
        // part keeps the styles and other fields of the whole. A range hidden inside a marker maps
        // to one point on a piece border and changes nothing. Mentions, unlike links, are marked
        // inside code too.
        const int a = shownAt[std::clamp(from, 0, int(text.size()))];
        const int b = shownAt[std::clamp(to, 0, int(text.size()))];
        std::vector<ShownPiece> split;
        for (const ShownPiece &p : out.pieces) {
            // An address inside code stays code, not a link.
            const bool code = field == &ShownPiece::link && (p.style & (MessageFormat::Code | MessageFormat::CodeBlock));
            if (p.end <= a || p.start >= b || code) {
                split.push_back(p);
                continue;
            }
            if (p.start < a) {
                ShownPiece before = p;
                before.end = a;
                split.push_back(before);
            }
            ShownPiece mid = p;
            mid.start = std::max(p.start, a);
            mid.end = std::min(p.end, b);
            mid.*field = index;
            split.push_back(mid);
            if (p.end > b) {
                ShownPiece after = p;
                after.start = b;
                split.push_back(after);
            }
        }
        out.pieces = std::move(split);
    };
    // The index stored in a piece is the place in reading.links, which tapAt uses to find the URL;
    // that list must keep its order from here on.
    for (int i = 0; i < out.reading.links.size(); ++i)
        mark(out.reading.links[i].start, out.reading.links[i].end, &ShownPiece::link, i);
    for (int i = 0; i < int(out.reading.mentions.size()); ++i)
        mark(out.reading.mentions[i].start, out.reading.mentions[i].start + out.reading.mentions[i].length, &ShownPiece::mention, i);
    // Comes last because it changes the length of the shown words, after which shownAt no longer
    // fits them.
    nameBlendLinks(out, text);
    return out;
}

// A found link that is a whole blend invitation reads as one: "Invite into"
// and the blend's name stand in its place; a markup link keeps its label.
void ShownReading::nameBlendLinks(ShownReading &out, const QString &text) {
    // One slot per link, by the index the pieces carry; an empty slot is a link that is no
    // invitation. When none is, the words and pieces are left untouched.
    std::vector<std::optional<QString>> labels(size_t(out.reading.links.size()));
    bool any = false;
    for (int i = 0; i < out.reading.links.size(); ++i)
        if (const std::optional<BlendInvite> invite = BlendInvite::parse(out.reading.links[i].url)) {
            labels[size_t(i)] = LinkedText::tr("Invite into %1").arg(invite->name);
            any = true;
        }
    if (!any)
        return;
    QString shown;
    std::vector<ShownPiece> named;
    const std::vector<ShownPiece> &pieces = out.pieces;
    for (size_t i = 0; i < pieces.size();) {
        const ShownPiece &p = pieces[i];
        size_t j = i + 1;
        if (p.link >= 0 && !p.masked && labels[size_t(p.link)]) {
            // Styles or a mention can have cut one address into several pieces; they are gathered
            // so that the label replaces them together.
            while (j < pieces.size() && pieces[j].link == p.link && !pieces[j].masked)
                ++j;
            const MessageLink &l = out.reading.links[p.link];
            // The label goes in only where the whole address is shown exactly as it was written.
            // If markup inside it was hidden, or part of it belongs to another piece, the words
            // stay.
            if (out.shown.mid(p.start, pieces[j - 1].end - p.start) == text.mid(l.start, l.end - l.start)) {
                // The label takes the style, mention and spoiler of the address's first piece, so
                // an invitation under a spoiler stays covered.
                ShownPiece label = p;
                label.start = int(shown.size());
                shown += *labels[size_t(p.link)];
                label.end = int(shown.size());
                named.push_back(label);
                i = j;
                continue;
            }
            // No label: this piece is copied alone, and the next turn looks at the following one
            // afresh.
            j = i + 1;
        }
        // Copied pieces move to their new place: if an address at 4 to 40 became a label at 4 to
        // 24, a piece at 40 to 45 now stands at 24 to 29.
        ShownPiece same = p;
        same.start = int(shown.size());
        shown += out.shown.mid(p.start, p.end - p.start);
        same.end = int(shown.size());
        named.push_back(same);
        i = j;
    }
    out.shown = shown;
    out.pieces = std::move(named);
}

// Rebuilds what depends on the words. The old layouts are dropped before updateGeometry, as a size
// asked for in between would be answered from them.
void LinkedText::read() {
    ++_readings;
    _selFrom = _selTo = 0; // the list shows its selection again on the new words
    // Spoilers are known by their number within one reading, so old numbers would uncover the
    // wrong ones in new words.
    _revealed.clear();
    _read = ShownReading::of(_text, _mentionsIn);
    // Where the emoji stand, for the looks that draw them as pixel art.
    _emojiRuns.clear();
    TextPiece all;
    all.text = _read.shown;
    // The spans carry no offsets; adding up their lengths in order gives each emoji's place in the
    // shown text.
    int at = 0;
    for (const TextPiece &piece : pixelEmojiSpans({all}, {})) {
        const int n = int(piece.pixel ? piece.pixel->emoji.size() : piece.text.size());
        if (piece.pixel)
            _emojiRuns.push_back({at, at + n});
        at += n;
    }
    relayOut();
    updateGeometry();
    update();
    setAccessibleName(spokenText());
}

// A piece's end belongs to the next piece. An offset of -1, offsetAt's answer for no character,
// finds nothing.
const ShownPiece *ShownReading::pieceAt(int offset) const {
    for (const ShownPiece &p : pieces)
        if (offset >= p.start && offset < p.end)
            return &p;
    return nullptr;
}

QString ShownReading::spoken(const QSet<int> &revealed) const {
    QString out;
    for (size_t i = 0; i < pieces.size();) {
        const ShownPiece &p = pieces[i];
        // The pieces of one spoiler, mention or link read as one.
        size_t j = i + 1;
        // The covered spoiler is asked about first, so that a link or mention inside it is neither
        // split off nor read aloud. Plain pieces join nothing and are read one by one.
        auto same = [&](const ShownPiece &q) {
            if (p.spoiler >= 0 && !revealed.contains(p.spoiler))
                return q.spoiler == p.spoiler;
            if (p.mention >= 0)
                return q.mention == p.mention;
            if (p.link >= 0)
                return q.link == p.link;
            return false;
        };
        while (j < pieces.size() && same(pieces[j]))
            ++j;
        // Taken from the first piece's start to the last one's end. For a mention the first
        // character is left off below, after the spoken prefix.
        const QString words = shown.mid(p.start, pieces[j - 1].end - p.start);
        if (p.item) {
            const QString mark = words.trimmed();
            out += (mark == QStringLiteral("•") ? QCoreApplication::translate("quorvel::conversation::LinkedText", "Bullet")
                                                : mark) +
                   QLatin1Char(' ');
        } else if (p.bar)
            out += QString();
        else if (p.spoiler >= 0 && !revealed.contains(p.spoiler))
            out += QCoreApplication::translate("quorvel::conversation::LinkedText", "Spoiler, tap to reveal");
        else if (p.mention >= 0)
            out += QCoreApplication::translate("quorvel::conversation::LinkedText", "Mention: ") + words.mid(1);
        else if (p.link >= 0)
            out += QCoreApplication::translate("quorvel::conversation::LinkedText", "Link: ") + words;
        else
            out += words;
        i = j;
    }
    return out;
}

const LinkedText::Piece *LinkedText::pieceAt(int offset) const { return _read.pieceAt(offset); }

QString LinkedText::spokenText() const { return _read.spoken(_revealed); }

void LinkedText::tapAt(int offset) {
    const Piece *p = pieceAt(offset);
    if (!p)
        return;
    // The cover goes before what lies beneath: the first tap on a link inside a spoiler only
    // reveals it, and a second one opens it.
    if (p->spoiler >= 0 && !_revealed.contains(p->spoiler)) {
        _revealed.insert(p->spoiler);
        relayOut(); // its words lose their cover
        update();
        setAccessibleName(spokenText());
        return;
    }
    if (p->link >= 0) {
        // The task is not awaited; opening goes on by itself with its own copies of the
        // dependencies and the URL, and the guarded pointer tells it whether this widget still
        // exists.
        auto t = linked_text::openLink(_deps, _read.reading.links[p->link].url, QPointer<QObject>(this));
        Q_UNUSED(t);
        return;
    }
    if (p->mention >= 0 && _onMention)
        _onMention(_read.reading.mentions[p->mention]);
}

// Ranges overlap, and a later one wins for the properties it sets: over an emoji drawn as pixel
// art, the transparent foreground replaces the ink of its piece.
QTextCharFormat LinkedText::formatAt(int shownOffset) const {
    QTextCharFormat out;
    for (const QTextLayout::FormatRange &r : formats())
        if (shownOffset >= r.start && shownOffset < r.start + r.length)
            out.merge(r.format);
    return out;
}

QList<QTextLayout::FormatRange> ShownReading::formats(const QSet<int> &revealed, const QColor &ink,
                                                     const QColor &accent) const {
    QList<QTextLayout::FormatRange> ranges;
    for (const ShownPiece &p : pieces) {
        QTextCharFormat f;
        // The steps below overwrite one another, so their order is the precedence: a mention's
        // accent replaces a quote's faded ink, and a spoiler's cover replaces both and the ground
        // of code.
        f.setForeground(ink);
        if (p.style & MessageFormat::Bold)
            f.setFontWeight(700);
        if (p.style & MessageFormat::Italic)
            f.setFontItalic(true);
        if (p.style & MessageFormat::Strike)
            f.setFontStrikeOut(true);
        if (p.style & (MessageFormat::Code | MessageFormat::CodeBlock)) {
            f.setFontFamilies({QStringLiteral("JetBrains Mono Variable"), QStringLiteral("JetBrains Mono"),
                               QStringLiteral("monospace")});
            QColor ground = ink;
            ground.setAlphaF(0.1);
            f.setBackground(ground);
        }
        // A quoted line in the ink at 72 %.
        if (p.style & MessageFormat::Quote) {
            QColor quoted = ink;
            quoted.setAlphaF(0.72);
            f.setForeground(quoted);
        }
        // A link keeps the words' ink, underlined in it; a mention stands in
        // the accent.
        if (p.link >= 0) {
            f.setFontUnderline(true);
            f.setUnderlineColor(ink);
        }
        if (p.mention >= 0) {
            f.setForeground(accent);
            f.setFontWeight(600);
        }
        if (p.spoiler >= 0 && !revealed.contains(p.spoiler)) {
            // Words and ground in the same colour hide the text while it keeps its room, so
            // revealing it moves no line.
            f.setForeground(ink);
            f.setBackground(ink); // covered until tapped
        } else if (p.spoiler >= 0) {
            QColor wash = ink;
            wash.setAlphaF(0.1);
            f.setBackground(wash); // a revealed spoiler keeps a faint ground
        }
        if (p.bar) {
            QColor faint = ink;
            faint.setAlphaF(0.45);
            f.setForeground(faint);
            f.setFontWeight(700);
            f.setFontItalic(false);
        }
        ranges.append({p.start, p.end - p.start, f});
    }
    return ranges;
}

QList<QTextLayout::FormatRange> LinkedText::formats() const {
    // Null where no theme is in scope; the accent then comes from the palette, unless one was set
    // on this widget, which goes before both.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<LinkedText *>(this));
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor accent = _accent ? *_accent : t ? t->color(QStringLiteral("app-accent")) : palette().color(QPalette::Link);
    QList<QTextLayout::FormatRange> ranges = _read.formats(_revealed, ink, accent);
    // Emoji in colour: their graphemes take the emoji font first.
    ranges.append(pieces_look::emojiRanges(_read.shown, font().families()));
    // Emoji drawn as pixel art keep their room; the font's own are not drawn.
    if (pixelOn())
        for (const auto &[from, to] : _emojiRuns) {
            QTextCharFormat f;
            f.setForeground(Qt::transparent);
            ranges.append({from, to - from, f});
        }
    return ranges;
}

// Leaves the laying out to the next caller that asks for a width. References handed out by layOut
// are dead after this.
void LinkedText::relayOut() { _laid.clear(); }

// Lays the words out at a width, or returns the kept result. The reference points into _laid, so
// it holds only until relayOut or a call with a width not yet kept.
const LinkedText::Laid &LinkedText::layOut(int width) const {
    for (const Laid &l : _laid)
        if (l.width == width)
            return l;
    // The widest room and the bubble's own width are asked for in turn; a
    // third width pushes out the oldest.
    constexpr size_t kWidthsKept = 3;
    // With 420, 300 and 280 kept, asking for 260 drops 420. Being found again does not renew an
    // entry; the order is that of laying out.
    if (_laid.size() >= kWidthsKept)
        _laid.erase(_laid.begin());
    ++_layouts;
    Laid laid;
    laid.width = width;
    // A text layout breaks lines only at the line separator; the shown
    // text keeps its line breaks for copying, the same length either way.
    QString lines = _read.shown;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.layout = std::make_unique<QTextLayout>(lines, font());
    // The shaped glyphs stay with the lines: painting them again shapes nothing.
    laid.layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The words keep their own direction; the row mirrors around them.
    option.setTextDirection(_read.shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // The absolute flag keeps Qt from mirroring left and right for right-to-left words, so the
    // app's direction alone picks the side.
    if (_atWidgetStart)
        option.setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    laid.layout->setTextOption(option);
    // Colours and covers are fixed here, which is why a new accent, palette or revealed spoiler
    // needs relayOut and not just a repaint.
    laid.layout->setFormats(formats());
    laid.layout->beginLayout();
    double y = 0;
    const double box = _lineHeight ? *_lineHeight * QFontInfo(font()).pixelSize() : 0;
    while (true) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        // A widget not yet sized can ask for a width of 0; a line is still given one pixel.
        line.setLineWidth(std::max(1, width));
        const double tall = std::max(box, line.height());
        line.setPosition(QPointF(0, y + (tall - line.height()) / 2));
        y += tall;
    }
    laid.layout->endLayout();
    // Rounded up so that the last line is not cut by a fraction of a pixel.
    laid.height = int(std::ceil(y));
    _laid.push_back(std::move(laid));
    return _laid.back();
}

void LinkedText::setLineHeight(std::optional<double> share) {
    if (share == _lineHeight)
        return;
    _lineHeight = share;
    relayOut();
    updateGeometry();
    update();
}

// Lines only shift sideways within the same width, so the geometry stays as it was, unlike after
// setLineHeight.
void LinkedText::setAtWidgetStart(bool on) {
    if (on == _atWidgetStart)
        return;
    _atWidgetStart = on;
    relayOut();
    update();
}

void LinkedText::setAccent(std::optional<QColor> accent) {
    if (accent == _accent)
        return;
    _accent = accent;
    relayOut();
    update();
}

void LinkedText::setTextScale(double scale) {
    if (scale == _scale)
        return;
    _scale = scale;
    // A widget already shown or polished gets its font worked out again at once through event();
    // any other picks up the scale at its first polish or show.
    if (isVisible() || testAttribute(Qt::WA_WState_Polished)) {
        QEvent polish(QEvent::Polish);
        event(&polish);
    }
}

// Wraps at the widest room, then measures the lines: with 300 allowed and lines of 210.3 and 180,
// the answer is 211. It does not exceed the room given.
int LinkedText::idealWidth(int most) const {
    const QTextLayout &laid = *layOut(most).layout;
    double widest = 0;
    for (int i = 0; i < laid.lineCount(); ++i)
        widest = std::max(widest, laid.lineAt(i).naturalTextWidth());
    return std::min(most, int(std::ceil(widest)));
}

int LinkedText::heightForWidth(int width) const { return layOut(width).height; }

// The words' unwrapped width plus 2 pixels, at most 420, with the height they need when wrapped at
// that width.
QSize LinkedText::sizeHint() const {
    const QFontMetrics fm(font());
    const int natural = std::min(fm.horizontalAdvance(_read.shown) + 2, 420);
    return {natural, heightForWidth(natural)};
}

QSize LinkedText::minimumSizeHint() const { return {40, QFontMetrics(font()).height()}; }

// Lays the words out for the new width ahead of painting, which then finds them kept.
void LinkedText::resizeEvent(QResizeEvent *) { layOut(width()); }

bool LinkedText::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        // Starts from the theme's font each time, not the widget's current one, so repeated
        // polishing does not scale twice: 15 pixels at 0.88 gives 13. A font sized in points
        // reports a pixel size of -1 and is left unscaled.
        QFont f = pieces_look::textFont(this);
        if (_scale != 1 && f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * _scale))));
        // A font that changes relays the words (changeEvent).
        setFont(f);
    } else if (e->type() == brisomar::TokensChangedEvent::eventType()) {
        // The theme changed: its text size and accent with it.
        QEvent polish(QEvent::Polish);
        event(&polish);
        // Needed even if the font came out the same, since no font change is then reported and the
        // kept layouts still hold the old accent.
        relayOut();
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

// The ink comes from the palette and the side of the lines may come from the layout direction, so
// both outdate the layouts just as a font does.
void LinkedText::changeEvent(QEvent *e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange ||
        e->type() == QEvent::LayoutDirectionChange) {
        relayOut();
        updateGeometry();
    }
    QWidget::changeEvent(e);
}

void LinkedText::paintEvent(QPaintEvent *) {
    const QTextLayout &laid = *layOut(width()).layout;
    QPainter p(this);
    QList<QTextLayout::FormatRange> chosen;
    // The selection is laid over at drawing time and is not part of the layout, so dragging it
    // costs a repaint and no new shaping.
    if (_selFrom < _selTo) {
        QTextCharFormat f;
        f.setBackground(selectionWash());
        chosen.append({_selFrom, _selTo - _selFrom, f});
    }
    laid.draw(&p, QPointF(0, 0), chosen);
    // After the text, whose own emoji glyphs are transparent, so the images fill the room left for
    // them.
    if (pixelOn())
        paintPixelEmoji(p, laid);
}

bool LinkedText::pixelOn() const {
    // The cheap tests go first, and paintPixelEmoji counts on them: it uses the image cache
    // without checking for null.
    if (!_deps.pixelEmoji || _emojiRuns.empty())
        return false;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<LinkedText *>(this));
    return t && pixelEmojiOn(*t);
}

std::vector<std::pair<int, int>> LinkedText::pixelRuns() const { return pixelOn() ? _emojiRuns : decltype(_emojiRuns)(); }

// Each run of emoji, line by line, drawn from its small image over the room
// the font gave it, in the middle of the line.
void LinkedText::paintPixelEmoji(QPainter &p, const QTextLayout &laid) const {
    // A spoiler not yet tapped keeps its emoji under the cover too.
    const auto covered = [this](int a, int b) {
        for (const Piece &piece : _read.pieces)
            if (piece.spoiler >= 0 && !_revealed.contains(piece.spoiler) && piece.start < b && piece.end > a)
                return true;
        return false;
    };
    brisomar::TextStyle style;
    style.fontSize = QFontInfo(font()).pixelSize();
    style.family = font().family();
    for (const auto &[from, to] : _emojiRuns)
        for (int i = 0; i < laid.lineCount(); ++i) {
            const QTextLine line = laid.lineAt(i);
            const int a = std::max(from, line.textStart());
            const int b = std::min(to, line.textStart() + line.textLength());
            if (a >= b || covered(a, b))
                continue;
            // In right-to-left text the later offset lies further left, so the rectangle takes the
            // smaller x and the absolute distance.
            const double x1 = line.cursorToX(a);
            const double x2 = line.cursorToX(b);
            const PixelEmoji emoji{_read.shown.mid(a, b - a), style};
            const double h = emoji.size(1).height();
            emoji.paint(p, QRectF(std::min(x1, x2), line.y() + (line.height() - h) / 2, std::abs(x2 - x1), h),
                        *_deps.pixelEmoji, 1);
        }
}

// Always answers with an offset, unlike offsetAt, so a drag outside the words still selects: above
// the first line gives 0, below the last the end of the text. Space between two lines counts to
// the lower one.
int LinkedText::selectableOffsetAt(QPointF at) const {
    const QTextLayout &laid = *layOut(width()).layout;
    const int lines = laid.lineCount();
    if (lines == 0 || at.y() < laid.lineAt(0).y())
        return 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = laid.lineAt(i);
        if (at.y() < line.y() + line.height())
            return line.xToCursor(at.x(), QTextLine::CursorBetweenCharacters);
    }
    return int(_read.shown.size());
}

void LinkedText::setSelectionWash(std::optional<QColor> wash) {
    if (wash == _wash)
        return;
    _wash = wash;
    update();
}

void LinkedText::showSelection(int from, int to, const QColor &colour) {
    from = std::clamp(from, 0, int(_read.shown.size()));
    // The end is held at or after the start, so a reversed pair such as 8 and 3 becomes 8 and 8,
    // an empty selection that paints nothing.
    to = std::clamp(to, from, int(_read.shown.size()));
    if (from == _selFrom && to == _selTo && colour == _selColour)
        return;
    _selFrom = from;
    _selTo = to;
    _selColour = colour;
    update();
}

// The character under a point, or -1 between lines, below them or past a line's words.
int LinkedText::offsetAt(QPointF at) const {
    const QTextLayout &laid = *layOut(width()).layout;
    for (int i = 0; i < laid.lineCount(); ++i) {
        const QTextLine line = laid.lineAt(i);
        if (at.y() >= line.y() && at.y() < line.y() + line.height()) {
            // Without this, xToCursor would answer with the line's nearest character, and a tap in
            // the empty space beside a link would open it.
            if (at.x() > line.naturalTextWidth() + line.x())
                return -1;
            return line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        }
    }
    return -1;
}

// Tests in the same order as tapAt, so the cursor promises what the tap does; the two must change
// together.
LinkedText::Target LinkedText::targetAt(QPointF at) const {
    const Piece *p = pieceAt(offsetAt(at));
    if (!p)
        return Target::none;
    if (p->spoiler >= 0 && !_revealed.contains(p->spoiler))
        return Target::spoiler;
    if (p->link >= 0)
        return Target::link;
    if (p->mention >= 0 && _onMention)
        return Target::mention;
    return Target::none;
}

void LinkedText::mouseMoveEvent(QMouseEvent *e) {
    setCursor(targetAt(e->position()) == Target::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(e);
}

void LinkedText::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    const int offset = offsetAt(e->position());
    // Other releases go to QWidget, which ignores them so that the parent can handle them.
    if (offset >= 0 && targetAt(e->position()) != Target::none)
        tapAt(offset);
    else
        QWidget::mouseReleaseEvent(e);
}

} // namespace quorvel::conversation
