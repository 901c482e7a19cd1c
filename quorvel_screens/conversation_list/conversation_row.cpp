/*
 * Draws one conversation as a list row in one of three looks and turns clicks, keys and menu
 * requests into the two callbacks it was given. present() stores the props, then the place
 * functions position the child widgets (face, check, plate, note preview, pixel line), while
 * paintEvent draws the rest by hand. Both sides take their sizes from metrics(), so child
 * positions and painted text must keep the same arithmetic. Theme, direction, font and size
 * changes run the place functions again. Where a child stands in for painted text, the painter
 * leaves that text out.
 */
#include "quorvel_screens/conversation_list/conversation_row.h"

#include "quorvel_screens/kit/unread_badge.h"

#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/words.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace quorvel::conversation_list {

namespace lucide = stelvane::icons::lucide;

namespace {

// The retro row reads its preview without the marks that set it apart.
QString retroPreview(const QString &preview) {
    // U+2068 and U+2069 are the Unicode marks that isolate a run's direction. They go only as a
    // pair round the whole preview; the size test also keeps front() and back() off an empty
    // string.
    if (preview.size() >= 2 && preview.front() == QChar(0x2068) && preview.back() == QChar(0x2069))
        return preview.mid(1, preview.size() - 2);
    return preview;
}

constexpr int kLongPressMs = 500;

// The icon's painter draws from the origin, so the box's corner is moved there first; save and
// restore keep that shift from the caller's later drawing.
void paintRowIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box,
                  double stroke = 2) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, stroke, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// An unknown kind gets the headphones. paintTitleLine keeps the address of the result in its list
// of marks, so each branch must return a lasting object, not a temporary.
const stelvane::icons::LucideIcon &kindIcon(const QString &kind) {
    if (kind == u"text")
        return lucide::messageSquare;
    if (kind == u"files")
        return lucide::folder;
    if (kind == u"open")
        return lucide::compass;
    return lucide::headphones;
}

// For colour tokens a theme may leave out: raw() tells whether the name is defined before its
// colour is asked for.
QColor tokenOr(const brisomar::Tokens &t, const QString &name, const QString &fallback) {
    if (t.raw(name))
        return t.color(name);
    return t.color(fallback);
}

// Up to `lines` lines of text in width, the last cut with an ellipsis.
QList<QString> wrapLines(const QString &text, const QFont &font, double width, int lines) {
    QList<QString> out;
    if (text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the row, such as a long link, breaks inside itself instead of running past
    // the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    // Lays out the whole text, not just the lines wanted, because the loop below must know whether
    // more text follows the last line it may show.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF fm(font);
    for (int i = 0; i < ranges.size() && i < lines; ++i) {
        // The last allowed line takes all the remaining text and elides it. With five laid-out
        // lines and two allowed, the second output is the text from line two onward, cut to width;
        // with exactly two, it is left whole.
        if (i == lines - 1 && i < ranges.size() - 1)
            out << fm.elidedText(text.mid(ranges[i].first), Qt::ElideRight, width);
        else
            out << text.mid(ranges[i].first, ranges[i].second).trimmed();
    }
    return out;
}

} // namespace

// Sizes are given before the user's text scale, which is applied here. Measuring and painting must
// both take their fonts from this method or text will not fit its box.
QFont ConversationRowView::rowFont(const brisomar::Tokens &t, double size) const {
    return kit::pageText(t, size * stelvane::view::textScaleAt(this)).font();
}

ConversationRowView::ConversationRowView(QWidget *parent) : QWidget(parent), _longPress(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the row as the pointer enters or leaves, which the ruled look's hover
    // ground needs.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        // The button is still down when the timer fires. Both flags keep the release that follows
        // from counting as a tap as well.
        _menuFired = true;
        _pressed = false;
        update();
        if (_onMenu)
            _onMenu();
    });
    // 48 is only a starting size: placeFace makes the avatar again once the metrics ask for
    // another. It lets the mouse through so that a press on the face reaches the row.
    _face = new kit::Avatar({}, 48, this);
    _face->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The note's preview reads the row's states: gone before them.
ConversationRowView::~ConversationRowView() { delete _note.data(); }

// Checked in order: no theme gives cards, a bevelled theme gives retro whatever its "app-rows"
// says, and only then does "rule" choose the ruled look. Any other value, or none, gives cards.
RowStyle ConversationRowView::styleOf(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!t)
        return RowStyle::cards;
    if (kit::settings_kit::bevel(*t))
        return RowStyle::retro;
    return t->raw(QStringLiteral("app-rows")).value_or(QString()).trimmed() == u"rule" ? RowStyle::ruled
                                                                                       : RowStyle::cards;
}

void ConversationRowView::present(RowProps props, std::function<void()> onTap, std::function<void()> onMenu) {
    _onTap = std::move(onTap);
    _onMenu = std::move(onMenu);
    // Must be worked out before the new props are moved into _props below, since afterwards there
    // is no old value to compare with.
    const bool faceChanged = props.faces != _props.faces || props.facePhotos != _props.facePhotos ||
                             props.faceId != _props.faceId || props.style != _props.style;
    const bool sizeChanged = props.style != _props.style || props.preview != _props.preview ||
                             props.unread != _props.unread || props.draft != _props.draft ||
                             props.summary != _props.summary;
    _props = std::move(props);
    setObjectName(QStringLiteral("conversation-row-") + _props.key);
    setAccessibleName(_props.spoken());
    if (faceChanged && _face) {
        QList<kit::FacePerson> people;
        // value(i) gives an empty photo where facePhotos has no entry for that face.
        for (qsizetype i = 0; i < _props.faces.size(); ++i)
            people.append({_props.faceId, _props.faces[i], _props.facePhotos.value(i)});
        _face->setPeople(people);
    }
    placeFace();
    placeCheck();
    // The plate comes before the note because its height can raise the title line in metrics(),
    // and the note is placed below that line.
    placePlate();
    placeNote();
    placePixelLine();
    if (sizeChanged || bool(_note) != bool(notesShown()))
        updateGeometry();
    update();
}

void ConversationRowView::setNotePreviews(std::shared_ptr<stelvane::notes::view::PreviewStates> states) {
    if (states == _previews)
        return;
    // The note was built on a reference to the old states, so it must go before the shared pointer
    // that may be their last owner is replaced.
    delete _note.data();
    _previews = std::move(states);
    placeNote();
    placePixelLine();
    updateGeometry();
}

stelvane::notes::view::MarkdownPreview *ConversationRowView::notePreview() const { return _note; }

void ConversationRowView::setPixelEmoji(std::shared_ptr<PixelEmojiCache> cache) {
    if (cache == _pixelEmoji)
        return;
    // The line was built from the old cache, so it is deleted first; clearing the key as well
    // leaves nothing of it to match.
    delete _pixelLine.data();
    _pixelKey.clear();
    _pixelEmoji = std::move(cache);
    placePixelLine();
}

PixelTextLine *ConversationRowView::pixelLine() const { return _pixelLine; }

// The retro row's plain preview, its emoji cut out and drawn as pixel art;
// a draft, a message not sent and a summary keep their painted lines.
void ConversationRowView::placePixelLine() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // One missing condition is enough to fall back to painted text. A row that stops qualifying,
    // for example because a draft began, deletes its line here and repaints.
    const bool wanted = t && _pixelEmoji && _props.style == RowStyle::retro && pixelEmojiOn(*t) && !_props.draft &&
                        !_props.notSent && !_props.summary && !_props.preview.isEmpty();
    if (!wanted) {
        if (_pixelLine) {
            delete _pixelLine.data();
            _pixelKey.clear();
            update();
        }
        return;
    }
    const Metrics m = metrics();
    const double start = m.pad + m.face + t->space(2);
    const double w = std::max(1.0, width() - start - m.pad);
    const double scale = stelvane::view::textScaleAt(this);
    // The preview is cut to one line with an ellipsis before its emoji are split out, so the child
    // widget gets text already shortened by the plain font's measure.
    const QList<QString> lines = wrapLines(retroPreview(_props.preview), rowFont(*t, 15), w, 1);
    const QString shown = lines.value(0);
    brisomar::TextStyle base = kit::pageText(*t, 15);
    base.color = _props.selected ? tokenOr(*t, QStringLiteral("app-on-highlight"), QStringLiteral("app-paper"))
                                 : t->color(QStringLiteral("app-ink-3"));
    // Holds what the line was built from: text, colour, scale and the theme's address. U+0001
    // stands between the parts so that the end of one can't be read as the start of the next.
    const QString key = shown + QChar(0x0001) + base.color->name(QColor::HexArgb) + QChar(0x0001) +
                        QString::number(scale) + QChar(0x0001) + QString::number(quintptr(t.get()));
    // present() runs often with little changed; an equal key keeps the widget and only its
    // geometry is set again.
    if (!_pixelLine || key != _pixelKey) {
        delete _pixelLine.data();
        TextPiece words;
        words.text = shown;
        _pixelLine = new PixelTextLine(pixelEmojiSpans({words}, base), base, *_pixelEmoji, scale, this);
        _pixelLine->setObjectName(QStringLiteral("conversation-row-pixel-preview"));
        _pixelLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        _pixelKey = key;
    }
    // The same centring as in paintEvent: title line, a gap of 0.15 rem, then the preview. A
    // change in one place must be made in the other, or the line leaves its place under the title.
    const double textH = m.titleH + 0.15 * m.rem + m.previewLine;
    const double top = (height() - textH) / 2 + m.titleH + 0.15 * m.rem;
    const double x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    // As tall as its words need, centred on the preview's line.
    const double h = std::max(m.previewLine, double(_pixelLine->sizeHint().height()));
    _pixelLine->setGeometry(QRectF(x, top + (m.previewLine - h) / 2, w, h).toAlignedRect());
    _pixelLine->show();
    update();
}

// True when a note should show, which is not yet proof that the child exists: placeNote also needs
// a theme, so users of _note test both.
bool ConversationRowView::notesShown() const {
    return _previews && !_props.note.isEmpty() && _props.style != RowStyle::retro;
}

// What is left beside the face, less the badge's room when unread. With pad 12, face 48, gap 12
// and rem 16, a width of 360 leaves 276 for a read row and 246 for an unread one. Never below 1,
// so that the note can be measured in a row not yet laid out.
double ConversationRowView::noteWidth(int width, const Metrics &m) const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ConversationRowView *>(this));
    const double gap = t ? t->space(3) : 12;
    return std::max(1.0, width - 2 * m.pad - m.face - gap - (_props.unread ? 1.375 * m.rem + 8 : 0));
}

// The one source for the height under the title: heightForWidth, paintEvent and placePlate all
// centre their block by it.
double ConversationRowView::previewHeight(int width, const Metrics &m) const {
    if (_note && notesShown())
        return _note->heightForWidth(int(noteWidth(width, m)));
    return previewLines(width) * m.previewLine;
}

void ConversationRowView::placeNote() {
    namespace notes_view = stelvane::notes::view;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme there is no look to build the note from, so it is dropped and made again
    // when a theme arrives.
    if (!notesShown() || !t) {
        delete _note.data();
        return;
    }
    const double ratio = devicePixelRatioF();
    const double textScale = stelvane::view::textScaleAt(this);
    if (!_note) {
        notes_view::MarkdownPreview::Options options;
        options.extensions = {stelvane::notes::page::noteMaths()};
        _note = new notes_view::MarkdownPreview(_props.note, *_previews, stelvane::notes::looks::peekEnv(t, ratio, textScale),
                                                std::move(options), this);
        _note->setObjectName(QStringLiteral("notes-peek"));
    } else {
        _note->setMarkdown(_props.note);
        // The environment is renewed only when the theme, the pixel ratio or the text scale
        // differs from the one last used; a change of words alone goes through setMarkdown.
        if (t != _noteTokens || ratio != _noteRatio || textScale != _noteScale)
            _note->setEnv(stelvane::notes::looks::peekEnv(t, ratio, textScale));
    }
    _noteTokens = t;
    _noteRatio = ratio;
    _noteScale = textScale;
    const Metrics m = metrics();
    const double w = noteWidth(width(), m);
    // Measured at the whole-pixel width, as previewHeight does, so the wrapping matches the height
    // the row asked for.
    const double h = _note->heightForWidth(int(w));
    const double textH = m.titleH + 0.15 * m.rem + h;
    const double top = (height() - textH) / 2 + m.titleH + 0.15 * m.rem;
    const double start = m.pad + m.face + t->space(3);
    const double x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    _note->setGeometry(QRectF(x, top, w, h).toAlignedRect());
    _note->show();
}

plates::NameTag *ConversationRowView::plate() const { return _plate; }

// A plate id without a known style counts as no plate, and the name is painted as plain text.
bool ConversationRowView::plated() const {
    return !_props.plate.isEmpty() && plates::nameplateStyle(_props.plate) != nullptr;
}

// onPlate says which text is meant, not whether a plate shows: placePlate passes true for the tag,
// while titleBox and the painter pass false for the plain title. On a retro row, a plate that
// stands out takes 16 down to 11.52 before text scaling.
QFont ConversationRowView::titleFontOf(const brisomar::Tokens &t, bool onPlate) const {
    const bool retro = _props.style == RowStyle::retro;
    const double size = retro ? 16 : t.fontSize(QStringLiteral("md"));
    // A plate that stands out keeps the row near its height with a smaller name.
    const bool small = onPlate && plates::NameTag::standsOutOf(_props.plate);
    QFont f = rowFont(t, small ? size * 0.72 : size);
    f.setWeight(_props.unread ? QFont::Bold : (retro ? QFont::Normal : QFont::DemiBold));
    return f;
}

// Measures what paintTitleLine draws at the end and must change with it. A call wins over the
// time: with a count 8 px wide it takes 7 + 4 + 12 + 3 + 8 = 34, or 23 on the retro look, which
// has no dot. Nothing to show gives 0, and titleBox then adds no gap.
double ConversationRowView::titleEndWidth(const brisomar::Tokens &t) const {
    const bool retro = _props.style == RowStyle::retro;
    QFont small = rowFont(t, retro ? 12 : t.fontSize(QStringLiteral("xs")));
    if (_props.unread)
        small.setWeight(QFont::DemiBold);
    if (_props.inVoice > 0) {
        small.setWeight(retro ? QFont::Bold : QFont::DemiBold);
        return (retro ? 0 : 7 + 4) + 12 + 3 + QFontMetricsF(small).horizontalAdvance(QString::number(_props.inVoice));
    }
    if (!_props.time.isEmpty())
        return QFontMetricsF(small).horizontalAdvance(_props.time) + 1;
    return 0;
}

// The end block and the marks get their width first and the title takes what it needs of the rest.
// With 276 px of text width, an end of 34 and one mark of 17, the title may use 276 - 34 - 17 - 8
// = 217. Placing the plate and painting the title both use this box.
QRectF ConversationRowView::titleBox(const brisomar::Tokens &t, const Metrics &m, double top, double marksW) const {
    const bool retro = _props.style == RowStyle::retro;
    const double gap = retro ? t.space(2) : t.space(3);
    const double textStart = m.pad + m.face + gap;
    const double textWidth = width() - textStart - m.pad;
    const double endW = titleEndWidth(t);
    double room = std::max(0.0, textWidth - endW - marksW - (endW > 0 ? 8 : 0));
    double start = textStart;
    double w = 0;
    if (_plate && _plateFits) {
        // The plate's left ornament reaches into the gap beside the face.
        const double shift = layoutDirection() == Qt::RightToLeft ? 0 : std::max(0.0, std::min(_plateReach, gap - 2));
        start -= shift;
        room += shift;
        w = std::min(room, double(_plate->sizeHint().width()));
    } else {
        QString title = _props.title;
        if (retro)
            title += _props.retroMarker();
        const QFontMetricsF fm(titleFontOf(t, false));
        // Measures the text as it will be elided, plus 1 px against rounding, so the marks follow
        // the visible end of a short title.
        w = std::min(room, fm.horizontalAdvance(fm.elidedText(title, Qt::ElideRight, room)) + 1);
    }
    const double x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    return {x, top, w, m.titleH};
}

// Runs in two steps: makes the tag if its inputs changed, then decides whether the row is wide
// enough to show it. A plate that doesn't fit is hidden, not deleted, so a wider row can show it
// again without a rebuild.
void ConversationRowView::placePlate() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || !plated()) {
        delete _plate;
        _plateKey.clear();
        return;
    }
    const QFont font = titleFontOf(*t, true);
    const QColor ink = t->color(QStringLiteral("app-ink"));
    // A tag takes its words, plate and text style when it is made, so a change in one of them
    // calls for a new tag.
    const QString key = _props.title + QLatin1Char('\n') + _props.plate + QLatin1Char('\n') + font.toString() +
                        QLatin1Char('\n') + ink.name(QColor::HexArgb);
    if (!_plate || key != _plateKey) {
        delete _plate;
        _plate = new plates::NameTag(_props.title, _props.plate, plates::NameTextStyle::of(font, ink), this);
        _plate->setObjectName(QStringLiteral("conversation-row-plate"));
        _plate->setAttribute(Qt::WA_TransparentForMouseEvents);
        _plateKey = key;
        _plate->show();
    }
    const double fontSize = plates::NameTextStyle::of(font).sizeOr14();
    _plateReach = _plate->leftReach();
    // Too narrow a row for the plate and a few letters: the name shows plain.
    const double marksW = markCount() * ((_props.style == RowStyle::retro ? 12 : 13) + 4);
    // Set before measuring because metrics() and titleBox() read it: with false they would measure
    // the plain title and not the plate.
    _plateFits = true;
    Metrics m = metrics();
    const double room = titleBox(*t, m, 0, marksW).width();
    // The plate needs its full width or its minimum plus two font sizes, whichever is less. A full
    // width of 90, a minimum of 40 and a font of 14 ask for 68.
    const double least = std::min(double(_plate->sizeHint().width()), _plate->minimumSizeHint().width() + 2 * fontSize);
    // A row with no width yet has nothing to judge by, so the plate counts as fitting until
    // resizeEvent asks again.
    _plateFits = width() <= 0 || room >= least;
    _plate->setVisible(_plateFits);
    if (!_plateFits)
        return;
    m = metrics();
    const double textH = m.titleH + 0.15 * m.rem + previewHeight(width(), m);
    const QRectF box = titleBox(*t, m, (height() - textH) / 2, marksW);
    // The tag keeps its own height and is centred on the title line, which metrics() has made at
    // least that tall.
    const double h = _plate->sizeHint().height();
    _plate->setGeometry(QRectF(box.x(), box.center().y() - h / 2, box.width(), h).toAlignedRect());
}

// Must count the same marks paintTitleLine draws: placePlate reserves their room from this number
// before anything is painted.
int ConversationRowView::markCount() const {
    return int(!_props.badge.isEmpty()) + int(_props.encrypted) + int(_props.pinned) + int(_props.muted) +
           int(_props.blocked);
}

// The factory is kept, not just one mark, because placeFace may replace the avatar and then needs
// a new mark for it.
void ConversationRowView::setFaceMark(std::function<QWidget *()> make) {
    _makeMark = std::move(make);
    if (_face)
        _face->setMark(_makeMark ? _makeMark() : nullptr);
}

// Functions can't be compared, so the key stands for what the builder would make. With an equal
// key the face already built stays, and the new builder is used only at the next rebuild; a caller
// must change the key when the picture should change.
void ConversationRowView::setFaceBuilder(std::function<QWidget *(double size)> make, const QString &key) {
    const bool changed = bool(make) != bool(_makeFace) || key != _faceKey;
    _makeFace = std::move(make);
    _faceKey = key;
    if (changed) {
        delete _builtFace;
        placeFace();
    }
}

// With a builder set this can be null: before a theme is there, or when the builder returned
// nothing.
QWidget *ConversationRowView::face() const {
    if (_makeFace)
        return _builtFace;
    return _face;
}

ConversationRowView::Metrics ConversationRowView::metrics() const {
    Metrics m;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ConversationRowView *>(this));
    // Without a theme the default measures stand, so size questions still get an answer before the
    // row is placed in a themed window.
    if (!t)
        return m;
    m.rem = kit::settings_kit::rem(*t);
    const bool retro = _props.style == RowStyle::retro;
    m.face = retro ? 24 : 3 * m.rem;
    m.pad = retro ? t->space(1) : t->space(3);
    const QFont title = rowFont(*t, retro ? 16 : t->fontSize(QStringLiteral("md")));
    const QFont preview = rowFont(*t, retro ? 15 : t->fontSize(QStringLiteral("sm")));
    m.titleH = std::ceil(QFontMetricsF(title).height());
    // Reads _plateFits, so a plate that was turned down no longer makes the row taller.
    if (_plate && _plateFits)
        m.titleH = std::max(m.titleH, double(_plate->sizeHint().height()));
    // Scales the font's height up to the look's line spacing and rounds up to whole pixels: 17 in
    // a card gives 17 * 1.35 / 1.2 = 19.125, so 20.
    m.previewLine = std::ceil(QFontMetricsF(preview).height() * (retro ? 1.3 : 1.35) / 1.2);
    m.lines = retro ? 1 : 2;
    return m;
}

int ConversationRowView::previewLines(int width) const {
    const Metrics m = metrics();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ConversationRowView *>(this));
    // The retro look has a single preview line, so nothing needs measuring.
    if (!t || m.lines < 2)
        return 1;
    const double gap = t->space(3);
    // The badge's room at the end, as the paint keeps it.
    const double room = width - 2 * m.pad - m.face - gap - (_props.unread ? 1.375 * m.rem + 8 : 0) -
                        (_props.draft ? 48 : 0) - (_props.notSent ? 18 : 0) - (_props.summary ? 17 : 0);
    const QFont preview = rowFont(*t, t->fontSize(QStringLiteral("sm")));
    // An empty preview wraps to no lines but still counts as one, so rows keep their height when
    // the text is missing.
    return std::clamp(int(wrapLines(_props.preview, preview, std::max(0.0, room), m.lines).size()), 1, m.lines);
}

// The taller of face and text decides. With title 20, rem 16, preview lines of 18, face 48 and pad
// 12, two lines give 58.4 + 24, rounded up to 83; one line gives 40.4, so the face wins and the
// row is 72.
int ConversationRowView::heightForWidth(int width) const {
    const Metrics m = metrics();
    const double text = m.titleH + 0.15 * m.rem + previewHeight(width, m);
    return int(std::ceil(std::max(m.face, text) + 2 * m.pad));
}

QSize ConversationRowView::sizeHint() const { return {320, heightForWidth(320)}; }

void ConversationRowView::placeFace() {
    const Metrics m = metrics();
    // Half a pixel of tolerance keeps rounding in the measures from rebuilding the avatar at each
    // call.
    if (!_face || std::abs(_face->faceSize() - m.face) > 0.5) {
        // The face is made at its size: a new look makes it again.
        delete _face;
        QList<kit::FacePerson> people;
        for (qsizetype i = 0; i < _props.faces.size(); ++i)
            people.append({_props.faceId, _props.faces[i], _props.facePhotos.value(i)});
        _face = new kit::Avatar(people, m.face, this);
        _face->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_makeMark)
            _face->setMark(_makeMark());
    }
    // A built face takes its look when made: made only under a theme.
    const bool themed = brisomar::BrisomarTheme::maybeOf(this) != nullptr;
    // A builder that returned nothing is asked again at the next call, since only an existing face
    // of the right size ends the attempts.
    if (_makeFace && themed && (!_builtFace || std::abs(_builtSize - m.face) > 0.5)) {
        delete _builtFace;
        _builtFace = _makeFace(m.face);
        _builtSize = m.face;
        if (_builtFace) {
            _builtFace->setParent(this);
            _builtFace->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // While selecting, the check takes the face's place. The face is hidden, not deleted, and
    // comes back when selecting ends.
    const bool show = !_props.selecting;
    QWidget *face = _makeFace ? _builtFace.data() : static_cast<QWidget *>(_face.data());
    // The plain avatar stays alive behind a built face, ready for when the builder is taken away.
    _face->setVisible(show && !_makeFace);
    if (!face)
        return;
    face->setVisible(show);
    if (!show)
        return;
    const double x = layoutDirection() == Qt::RightToLeft ? width() - m.pad - m.face : m.pad;
    const double y = (height() - m.face) / 2;
    face->setGeometry(QRectF(x, y, m.face, m.face).toAlignedRect());
}

void ConversationRowView::placeCheck() {
    // Only the retro look uses a real check box; the other looks have theirs painted by
    // paintCheck.
    const bool wanted = _props.selecting && _props.style == RowStyle::retro;
    if (!wanted) {
        delete _check;
        return;
    }
    if (!_check) {
        _check = new brisomar::DialupCheck(false, this);
        _check->setObjectName(QStringLiteral("conversation-row-check"));
        // The click goes through to the row, whose tap handler answers for it; the box only shows
        // the state it is given.
        _check->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _check->setValue(_props.selected);
    _check->setSemanticLabel(_props.title);
    const Metrics m = metrics();
    const double x = layoutDirection() == Qt::RightToLeft ? width() - m.pad - m.face : m.pad;
    const QSize size = _check->size();
    // Centred in the slot the face leaves free, so the text doesn't move when selecting starts.
    _check->move(int(std::lround(x + (m.face - size.width()) / 2)), int(std::lround((height() - size.height()) / 2.0)));
    _check->show();
}

brisomar::DialupCheck *ConversationRowView::retroCheck() const { return _check; }

void ConversationRowView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // No layout manages the children, so a new size means placing each of them by hand.
    placeFace();
    placeCheck();
    placePlate();
    placeNote();
    placePixelLine();
}

bool ConversationRowView::event(QEvent *e) {
    // A change of theme scope can alter fonts, spacing and look at once, so everything built from
    // the theme is placed or made again before the repaint.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // A new scope is a new look for a built face: make it again.
        if (_makeFace)
            delete _builtFace;
        placePlate();
        placeNote();
    placePixelLine();
        updateGeometry();
        placeFace();
        placeCheck();
        update();
    }
    return QWidget::event(e);
}

void ConversationRowView::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // Direction mirrors the x positions, a new parent can bring another theme, and a new font
    // changes the measures: the children's old geometry can be wrong after each of them.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::ParentChange ||
        e->type() == QEvent::FontChange) {
        placePlate();
        placeNote();
    placePixelLine();
        updateGeometry();
        placeFace();
        placeCheck();
    }
}

// The row's inks; on the retro look's highlight all read in its own ink.
struct ConversationRowView::Inks {
    // ink is for the title and for unread text, ink2 for the preview, ink3 for the time and the
    // quiet marks, danger for failures, drafts and blocking, and online for the call.
    QColor ink, ink2, ink3, danger, online;
};

void ConversationRowView::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tp = brisomar::BrisomarTheme::maybeOf(this);
    // Every colour comes from the theme, so without one nothing is painted.
    if (!tp)
        return;
    const brisomar::Tokens &t = *tp;
    const Metrics m = metrics();
    const bool retro = _props.style == RowStyle::retro;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Only the retro look fills a chosen row with a strong highlight, so only there do the
    // coloured inks give way to one that reads on it.
    const bool onHighlight = retro && _props.selected;
    Inks inks;
    inks.ink = onHighlight ? tokenOr(t, QStringLiteral("app-on-highlight"), QStringLiteral("app-paper"))
                           : t.color(QStringLiteral("app-ink"));
    inks.ink2 = onHighlight ? inks.ink : t.color(QString::fromLatin1(retro ? "app-ink-3" : "app-ink-2"));
    inks.ink3 = onHighlight ? inks.ink : t.color(QStringLiteral("app-ink-3"));
    inks.danger = onHighlight ? inks.ink : kit::app_colors::danger(t);
    inks.online = onHighlight ? inks.ink : kit::app_colors::online(t);

    // The ground goes first because it fills the row; text and marks are laid over it.
    paintGround(p, t, m, inks.ink);
    if (_props.selecting && !retro)
        paintCheck(p, t, m); // the retro look's check is its own box
    const double gap = retro ? t.space(2) : t.space(3);
    const double textH = m.titleH + 0.15 * m.rem + previewHeight(width(), m);
    double y = (height() - textH) / 2;
    paintTitleLine(p, t, m, inks, gap, y);
    y += m.titleH + 0.15 * m.rem;
    paintPreview(p, t, m, inks, gap, y);
    // Focus alone isn't enough: _focusShown holds whether the ring is due, as focusInEvent worked
    // it out.
    if (hasFocus() && _focusShown)
        paintFocus(p, t, m);
}

void ConversationRowView::paintGround(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QColor &ink) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_props.style == RowStyle::cards) {
        QPainterPath path;
        path.addRoundedRect(box, m.rem, m.rem);
        // The chosen card stands on a deeper ground with a bar at its start
        // edge: an outline round it would read as the keyboard's ring.
        p.fillPath(path, t.color(QString::fromLatin1(_pressed || _props.selected ? "app-paper-3" : "app-paper-2")));
        if (_props.selected) {
            p.save();
            // Clipped to the card's shape so that the straight bar follows the rounded corners.
            p.setClipPath(path);
            p.fillRect(QRectF(rtl ? box.right() - 3 : box.left(), box.top(), 3, box.height()), ink);
            p.restore();
        } else if (backgrounds::lookRim(t)) {
            // A look that draws rims rims the cards too, 2 px inside the box.
            p.strokePath(path, QPen(t.color(QStringLiteral("brisomar-border-subtle")), 2));
        }
    } else if (_props.style == RowStyle::ruled) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 0.75 * m.rem, 0.75 * m.rem);
        p.setClipPath(path);
        // Chosen or pressed comes before hover, and a theme without a hover colour shows no hover
        // at all.
        if (_props.selected || _pressed)
            p.fillRect(rect(), t.color(QStringLiteral("app-paper-2")));
        else if (_hovered && t.raw(QStringLiteral("brisomar-hover")))
            p.fillRect(rect(), t.color(QStringLiteral("brisomar-hover")));
        if (_props.selected)
            p.fillRect(QRectF(rtl ? width() - 3 : 0, 0, 3, height()), ink);
        // The clip must end here, or the title, the preview and the focus ring would be cut at the
        // rounded corners too.
        p.setClipping(false);
    } else {
        if (_props.selected)
            p.fillRect(rect(), tokenOr(t, QStringLiteral("app-highlight"), QStringLiteral("app-ink")));
        else if (_pressed)
            p.fillRect(rect(), t.color(QStringLiteral("app-paper-3")));
        // Drawn after the fill so that the line between rows stays visible on a highlighted one.
        p.fillRect(QRectF(0, height() - 1, width(), 1), t.color(QStringLiteral("app-rule")));
    }
}

// The leading check circle while selecting.
void ConversationRowView::paintCheck(QPainter &p, const brisomar::Tokens &t, const Metrics &m) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double faceX = rtl ? width() - m.pad - m.face : m.pad;
    const QRectF face(faceX, (height() - m.face) / 2, m.face, m.face);
    // Sits in the face's slot, 2 px in from each side. A face of 48 gives a ring of 44, and the
    // tick takes min(22, 26.4) = 22.
    const QRectF ring = face.adjusted(2, 2, -2, -2);
    if (_props.selected) {
        const QColor chosen = kit::app_colors::chosen(t);
        p.setPen(QPen(chosen, 2));
        p.setBrush(chosen);
        p.drawEllipse(ring);
        const double s = std::min(22.0, ring.width() * 0.6);
        paintRowIcon(p, lucide::check, Qt::white, QRectF(ring.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), 2.6);
    } else {
        p.setPen(QPen(t.color(QStringLiteral("app-ink-4")), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
    }
}

// The title line: the title or its plate, its marks, and the call or the time at its end.
void ConversationRowView::paintTitleLine(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const Inks &inks,
                                         double gap, double y) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool retro = _props.style == RowStyle::retro;
    const QColor &ink = inks.ink, &ink2 = inks.ink2, &ink3 = inks.ink3, &danger = inks.danger, &online = inks.online;
    const double textStart = m.pad + m.face + gap;
    const double textWidth = width() - textStart - m.pad;
    // Positions are worked out from the start edge and mirrored here: in a 360 px row a start of
    // 72 and a width of 100 give x = 72, or 188 from right to left. Code that advances x or mx
    // therefore needs no second case.
    auto xAt = [&](double start, double w) { return rtl ? width() - start - w : start; };

    const QFont titleFont = titleFontOf(t, false);
    QFont smallFont = rowFont(t, retro ? 12 : t.fontSize(QStringLiteral("xs")));
    if (_props.unread)
        smallFont.setWeight(QFont::DemiBold);

    // End of the title line: the call or the time.
    double endW = 0;
    const double iconS = 12;
    if (_props.inVoice > 0) {
        QFont f = smallFont;
        f.setWeight(retro ? QFont::Bold : QFont::DemiBold);
        const QString n = QString::number(_props.inVoice);
        const double nw = QFontMetricsF(f).horizontalAdvance(n);
        endW = (retro ? 0 : 7 + 4) + iconS + 3 + nw;
        // Starts at the block's leading edge and moves on past each piece; the widths must add up
        // to endW, or the count would leave the pad at the end.
        double x = textStart + textWidth - endW;
        p.setPen(Qt::NoPen);
        p.setBrush(online);
        if (!retro) {
            p.drawEllipse(QRectF(xAt(x, 7), y + m.titleH / 2 - 3.5, 7, 7));
            x += 11;
        }
        paintRowIcon(p, lucide::headphones, online, QRectF(xAt(x, iconS), y + (m.titleH - iconS) / 2, iconS, iconS));
        x += iconS + 3;
        p.setFont(f);
        p.setPen(online);
        p.drawText(QRectF(xAt(x, nw + 1), y, nw + 1, m.titleH), Qt::AlignVCenter | Qt::AlignLeft, n);
    } else if (!_props.time.isEmpty()) {
        endW = QFontMetricsF(smallFont).horizontalAdvance(_props.time) + 1;
        p.setFont(smallFont);
        p.setPen(_props.unread && !retro ? ink : ink3);
        p.drawText(QRectF(xAt(textStart + textWidth - endW, endW), y, endW, m.titleH),
                   Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), _props.time);
    }

    // Marks after the title.
    QList<std::pair<const stelvane::icons::LucideIcon *, QColor>> marks;
    if (!_props.badge.isEmpty())
        marks.append({&kindIcon(_props.badge), _props.inVoice > 0 ? ink : ink2});
    if (_props.encrypted)
        marks.append({&lucide::lock, ink3});
    if (_props.pinned)
        marks.append({&lucide::pin, ink3});
    if (_props.muted)
        marks.append({&lucide::bellOff, ink3});
    if (_props.blocked)
        marks.append({&lucide::ban, danger});
    const double markS = retro ? 12 : 13;
    // Has to equal the width placePlate works out from markCount(), or the plate and the painted
    // marks would disagree about the title's room.
    const double marksW = marks.size() * (markS + 4);
    // The title, or its plate (a child of its own) in the same box.
    const QRectF titleAt = titleBox(t, m, y, marksW);
    // A plate that fits is a child widget and shows the name itself; painting it here as well
    // would double it.
    if (!_plate || !_plateFits) {
        QString title = _props.title;
        if (retro)
            title += _props.retroMarker();
        p.setFont(titleFont);
        p.setPen(ink);
        p.drawText(titleAt, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleAt.width()));
    }
    // The marks follow the title's own width, so they stand close to a short name and not at the
    // row's end.
    double mx = textStart + titleAt.width() + 4;
    for (const auto &[icon, colour] : marks) {
        paintRowIcon(p, *icon, colour, QRectF(xAt(mx, markS), y + (m.titleH - markS) / 2, markS, markS));
        mx += markS + 4;
    }
}

// The preview's lines with what leads them (not sent, "Draft:", the summary mark), then the unread badge.
void ConversationRowView::paintPreview(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const Inks &inks,
                                       double gap, double y) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool retro = _props.style == RowStyle::retro;
    const QColor &ink = inks.ink, &ink2 = inks.ink2, &danger = inks.danger;
    const double textStart = m.pad + m.face + gap;
    const double textWidth = width() - textStart - m.pad;
    auto xAt = [&](double start, double w) { return rtl ? width() - start - w : start; };
    QFont previewFont = rowFont(t, retro ? 15 : t.fontSize(QStringLiteral("sm")));
    if (_props.unread && !retro)
        previewFont.setWeight(QFont::Medium);
    // Built anew at each paint, since its size depends on the count and the text scale, and the
    // first line's width depends on that size.
    const kit::UnreadBadge badge{_props.count, kit::app_colors::unread(t), std::nullopt, false, _props.mentions,
                                 stelvane::view::textScaleAt(this)};
    const QSizeF badgeSize = badge.size(t);
    // The retro look has no badge, so its preview keeps the full width.
    const double badgeW = _props.unread && !retro ? badgeSize.width() : 0;
    double px = textStart;
    double previewRoom = textWidth - (badgeW > 0 ? badgeW + 8 : 0);
    // A note shows its own preview (a child); the badge still follows.
    const bool noteShown = _note && notesShown();
    if (_props.notSent && !noteShown) {
        paintRowIcon(p, lucide::circleAlert, danger, QRectF(xAt(px, 14), y + (m.previewLine - 14) / 2, 14, 14));
        px += 18;
        previewRoom -= 18;
    }
    // For a note the text is empty, which makes wrapLines return no lines below; the rest of the
    // method still runs for the badge.
    QString preview = noteShown ? QString() : retro ? retroPreview(_props.preview) : _props.preview;
    if (_props.draft && !noteShown) {
        QFont f = previewFont;
        f.setWeight(QFont::Medium);
        // The word is trimmed after translation and the space added by measure, so the gap stays
        // on the right side in both directions.
        const QString lead = stelvane::words::t(QStringLiteral("Draft: ")).trimmed();
        const QFontMetricsF lfm(f);
        const double lw = lfm.horizontalAdvance(lead) + 1;
        const double space = lfm.horizontalAdvance(QLatin1Char(' '));
        p.setFont(f);
        p.setPen(danger);
        p.drawText(QRectF(xAt(px, lw), y, lw, m.previewLine), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   lead);
        px += lw + space;
        previewRoom -= lw + space;
    }
    // A draft hides the summary mark, as the text shown is then the user's own.
    if (_props.summary && !_props.draft && !noteShown) {
        if (retro) {
            // Here the mark is part of the text, so it is wrapped and elided with it and needs no
            // room of its own.
            preview = QStringLiteral("\u00bb ") + preview;
            previewFont.setItalic(true);
        } else {
            paintRowIcon(p, lucide::sparkles, ink2, QRectF(xAt(px, 13), y + (m.previewLine - 13) / 2, 13, 13));
            px += 17;
            previewRoom -= 17;
        }
    }
    // Set after the icon and the "Draft:" lead, which change the pen. On the retro look a failed
    // message colours the whole preview; the other looks leave that to the icon.
    if (retro && _props.notSent && !_props.draft)
        p.setPen(danger);
    else
        p.setPen(_props.unread && !retro ? ink : ink2);
    p.setFont(previewFont);
    // With a pixel line present its child shows the words, so no text is painted under it.
    const QList<QString> lines = _pixelLine ? QList<QString>()
                                            : wrapLines(preview, previewFont, std::max(0.0, previewRoom), m.lines);
    for (int i = 0; i < lines.size(); ++i) {
        // Only the first line starts after the icon or lead; the second goes back to the start of
        // the text column.
        const double lx = i == 0 ? px : textStart;
        const double lw = i == 0 ? previewRoom : textWidth - (badgeW > 0 ? badgeW + 8 : 0);
        p.drawText(QRectF(xAt(lx, lw), y + i * m.previewLine, lw, m.previewLine),
                   Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), lines[i]);
    }
    if (badgeW > 0) {
        // The pill stands at the top of the preview, the dot in the middle of its first line.
        const double bx = textStart + textWidth - badgeW;
        const double by = badge.pill() ? y : y + (m.previewLine - badgeSize.height()) / 2;
        badge.paint(p, t, QRectF(xAt(bx, badgeW), by, badgeW, badgeSize.height()));
    }
}

void ConversationRowView::paintFocus(QPainter &p, const brisomar::Tokens &t, const Metrics &m) const {
    const bool retro = _props.style == RowStyle::retro;
    // In the focus ring's colour, not the ink of the open row's rim.
    QPen ring(t.color(QStringLiteral("brisomar-focus-ring")), 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // The ring follows the shape of the look's ground. On a selected card with rem 16 it lies 3 px
    // in and its corners get 16 - 3 + 1 = 14; on the retro look the sum is 0, a square ring.
    const double r = _props.style == RowStyle::cards ? m.rem : (retro ? 0 : 0.75 * m.rem);
    // Inside the open row's rim, so both show.
    const double in = _props.selected && _props.style == RowStyle::cards ? 3 : 1;
    p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), std::max(0.0, r - in + 1), std::max(0.0, r - in + 1));
}

void ConversationRowView::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        // Cleared at each press, so a menu opened by an earlier long press doesn't swallow this
        // tap.
        _menuFired = false;
        _longPress->start();
        update();
    }
    QWidget::mousePressEvent(e);
}

void ConversationRowView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && _pressed) {
        _pressed = false;
        // A release before the time is up ends the wait, so a short click doesn't open the menu
        // afterwards.
        _longPress->stop();
        update();
        // A release outside the row gives no tap, so a press can be called off by dragging away.
        if (!_menuFired && rect().contains(e->position().toPoint()) && _onTap) {
            // The tap may open a screen or rebuild the list and delete this row. The guard tells
            // whether the object still exists before the base class is called.
            QPointer<ConversationRowView> self(this);
            brisomar::haptic(brisomar::HapticKind::light);
            // Called through a copy because the tap may lead to present(), which replaces _onTap
            // while it is still running.
            auto tap = _onTap;
            tap();
            if (!self)
                return;
        }
    }
    QWidget::mouseReleaseEvent(e);
}

void ConversationRowView::contextMenuEvent(QContextMenuEvent *e) {
    // Accepted even without a menu, so the request isn't passed on to the list behind the row.
    e->accept();
    if (_onMenu) {
        auto menu = _onMenu;
        menu();
    }
}

void ConversationRowView::keyPressEvent(QKeyEvent *e) {
    // Returns straight after the call, without touching the row again, since the tap may have
    // deleted it. Without a tap handler the key goes on to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) {
        brisomar::haptic(brisomar::HapticKind::light);
        auto tap = _onTap;
        tap();
        return;
    }
    // The keyboard's two usual ways to a context menu, for those who can't press long or
    // right-click.
    if ((e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() & Qt::ShiftModifier)) && _onMenu) {
        auto menu = _onMenu;
        menu();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ConversationRowView::enterEvent(QEnterEvent *e) {
    _hovered = true;
    update();
    QWidget::enterEvent(e);
}

void ConversationRowView::leaveEvent(QEvent *e) {
    _hovered = false;
    // Leaving drops the press and its timer, so neither a tap nor the long-press menu comes of it.
    _pressed = false;
    _longPress->stop();
    update();
    QWidget::leaveEvent(e);
}

void ConversationRowView::focusInEvent(QFocusEvent *e) {
    // The window coming back keeps the ring as it was.
    _focusShown = stelvane::view::keyboardFocusAfter(_focusShown, *e);
    update();
    QWidget::focusInEvent(e);
}

void ConversationRowView::focusOutEvent(QFocusEvent *e) {
    // Switching to another window keeps the flag, so that the ring can return with the window;
    // moving focus elsewhere clears it.
    if (e->reason() != Qt::ActiveWindowFocusReason)
        _focusShown = false;
    update();
    QWidget::focusOutEvent(e);
}

void ConversationRowView::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A look or text size that came while hidden changed the height the
    // layout holds: ask again.
    updateGeometry();
}

} // namespace quorvel::conversation_list
