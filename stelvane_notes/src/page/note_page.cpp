/*
 * Runs one note's page: an editor, a format bar that comes and goes, and a loading strip on top. A
 * change of read-only builds a new editor, while other changes reach the living one as
 * transactions or a new look. The configuration's text is what the owner last handed in and does
 * not follow typing; takeText relies on that to tell an owner's edit from an old text handed back.
 * placeBar divides the height between editor and bar, and margins tells the editor how much of its
 * lower edge to keep clear when scrolling.
 */
#include "stelvane_notes/src/page/note_page.h"

#include "brisomar/src/components/progress.h"

#include "stelvane_notes/src/editor/items/box_taps.h"
#include "stelvane_notes/src/editor/items/items.h"
#include "stelvane_notes/src/editor/media/short_links.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"
#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/placeholder.h"
#include "stelvane_notes/src/editor/looks/face_metrics.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace stelvane::notes::page {

// Strips the common start, then the common end, and returns the stretch between as a replacement
// in a. Equal texts give an empty change at the end.
TextChange leastChange(const QString &a, const QString &b) {
    const int lengthA = int(a.size()), lengthB = int(b.size());
    int p = 0;
    while (p < lengthA && p < lengthB && a[p] == b[p])
        ++p;
    int endA = lengthA, endB = lengthB;
    // The end may not run back into the start already matched. From "aa" to "aaa" the start takes
    // both letters, leaving an insert of "a" at 2.
    while (p < endA && p < endB && a[endA - 1] == b[endB - 1]) {
        --endA;
        --endB;
    }
    // Off the middle of a pair: the start back onto its high half, both ends
    // forward past its low half (the units there are equal on both sides).
    if (p > 0 && a[p - 1].isHighSurrogate() &&
        ((p < lengthA && a[p].isLowSurrogate()) || (p < lengthB && b[p].isLowSurrogate())))
        --p;
    if (endA < lengthA && endB < lengthB && a[endA].isLowSurrogate() &&
        ((endA > 0 && a[endA - 1].isHighSurrogate()) || (endB > 0 && b[endB - 1].isHighSurrogate()))) {
        ++endA;
        ++endB;
    }
    return TextChange{p, endA, b.mid(p, endB - p)};
}

// The text is brought in line without an undo step, so undo does not take back what came from
// outside. Changing only the differing stretch lets a cursor elsewhere keep its place in the
// words.
TransactionSpec syncChange(const QString &from, const QString &to) {
    const TextChange c = leastChange(from, to);
    TransactionSpec desc;
    desc.changes = Change{c.from, c.to, c.insert};
    desc.annotations.push_back(Transaction::addToHistory().of(false));
    desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("sync")));
    return desc;
}

double keyboardOverlap(const std::optional<QRectF> &viewport, double screenHeight, double insetBottom) {
    if (!viewport || insetBottom <= 0)
        return 0;
    // With a screen of 800 and an inset of 300, a viewport ending at 800 is covered by 300, one
    // ending at 600 by 100, and one ending at 450 by nothing.
    return std::max(0.0, viewport->bottom() - (screenHeight - insetBottom));
}

std::optional<ScrollInsets> editorMargins(double overlap, double bottomReserve, std::optional<double> viewportHeight) {
    double bottom = overlap;
    if (bottomReserve > 0) {
        if (viewportHeight && *viewportHeight - overlap > 0)
            bottom += std::min(bottomReserve, std::max(0.0, (*viewportHeight - overlap) / 3));
        else
            bottom += bottomReserve;
    }
    if (bottom <= 0)
        return std::nullopt;
    ScrollInsets out;
    out.bottom = bottom;
    return out;
}

// The English wording is itself the key. saidOf puts just these phrases to the translator, so a
// new one has to be listed here to be translated.
const QStringList &NotePage::phraseList() {
    static const QStringList list = band::formatBarPhrases() + QStringList{
        QStringLiteral("Selection deleted"),
        QStringLiteral("Note"),
        QStringLiteral("Formula"),
        QStringLiteral("This formula could not be drawn: $"),
        QStringLiteral("Footnote $"),
        QStringLiteral("Nothing written under [^$] yet."),
        QStringLiteral("front matter"),
        QStringLiteral("heading level $"),
    };
    return list;
}

NotePage::NotePage(Config config, Services services, QWidget *parent)
    : QWidget(parent), _config(std::move(config)), _services(std::move(services)) {
    // Made once and handed to each editor in turn, so it outlives a rebuild.
    if (!_services.linewise)
        _services.linewise = std::make_shared<view::LinewiseCopy>();
    // Has to stand before makeEditor, which builds the phrases extension from it.
    _said = saidOf(_config);
    if (_services.keyboard)
        connect(_services.keyboard, &KeyboardInsets::changed, this, [this] {
            // A keyboard that opens or closes keeps the caret in sight.
            placeBar();
            if (_editor && _editor->hasFocus()) {
                // Sent after placeBar, so the scroll works with the editor's new height and
                // margins.
                TransactionSpec desc;
                desc.effects.push_back(
                    EditorViewLike::scrollIntoView(_editor->view().state()->selection().main().head()));
                _editor->view().dispatch(desc);
            }
        });
    makeEditor(_config.text);
    placeLoading();
}

Phrases NotePage::saidOf(const Config &config) const {
    Phrases out;
    for (const QString &phrase : phraseList())
        out.insert(phrase, config.translate ? config.translate(phrase) : phrase);
    return out;
}

QString NotePage::hint() const {
    return _config.placeholder.isEmpty() ? QStringLiteral("Write something.") : _config.placeholder;
}

double NotePage::overlap() const {
    if (!_editor || !window())
        return 0;
    const double inset = _services.keyboard ? _services.keyboard->bottom() : 0;
    // Measured in the window's coordinates, with the window's lower edge taken as the edge the
    // keyboard rises from.
    const QPoint top = mapTo(window(), QPoint(0, 0));
    return keyboardOverlap(QRectF(top, size()), window()->height(), inset);
}

// Chooses the bar by keyboard and width: a strip on a narrow page with the keyboard open, a pill
// on a page of 600 or more with it closed, and none otherwise or when read-only. It can be called
// at any time, as it keeps a bar that still fits and only moves it.
void NotePage::placeBar() {
    const bool keyboardOpen = _services.keyboard && _services.keyboard->bottom() > 0;
    const bool wanted = _editor && !_config.readOnly;
    const bool wide = width() >= 600;
    std::optional<band::FormatBarLook> look;
    if (wanted && keyboardOpen && !wide)
        look = band::FormatBarLook::strip;
    else if (wanted && !keyboardOpen && wide)
        look = band::FormatBarLook::pill;
    if (_bar && (!look || _bar->look() != *look || _bar->parent() != this)) {
        // The pointer reads null after this, which is what lets the test below make the new bar.
        delete _bar.data();
    }
    const double hidden = overlap();
    if (look && !_bar) {
        band::FormatBar::Services services;
        services.clock = _services.clock;
        services.haptic = _services.haptic;
        const auto translate = _config.translate;
        _bar = new band::FormatBar(_editor, *look, [translate](const QString &p) { return translate ? translate(p) : p; },
                                   services, this);
    }
    int editorBottom = height();
    if (_bar) {
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
        _bar->adjustSize();
        const QSize hint = _bar->sizeHint();
        if (*look == band::FormatBarLook::strip) {
            const int h = hint.height();
            // The strip stands right on the keyboard and the editor ends where it begins: a page
            // of 800 with 300 hidden and a strip of 44 puts both at 456.
            const int top = int(std::lround(height() - hidden)) - h;
            _bar->setGeometry(0, top, width(), h);
            editorBottom = top;
        } else {
            const int margin = tokens ? int(std::lround(tokens->space(4))) : 16;
            // The pill floats in the lower corner at the reading direction's end, over an editor
            // that keeps its full height.
            const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - margin - hint.width();
            _bar->setGeometry(x, height() - margin - hint.height(), hint.width(), hint.height());
        }
        _bar->show();
        _bar->raise();
    }
    if (_editor) {
        _editor->setGeometry(0, 0, width(), std::max(0, editorBottom));
        // Page-wise motion leaves out what the keyboard hides.
        _editor->setCovered(_bar && _bar->look() == band::FormatBarLook::strip ? 0 : hidden);
    }
}

double NotePage::bottomReserve() const {
    const bool keyboardOpen = _services.keyboard && _services.keyboard->bottom() > 0;
    const bool barWanted = _editor && !_config.readOnly;
    return keyboardOpen && barWanted ? 44 : 0;
}

std::optional<ScrollInsets> NotePage::margins() const {
    double overlap = 0;
    std::optional<double> height;
    if (_editor) {
        const double inset = _services.keyboard ? _services.keyboard->bottom() : 0;
        // The editor's own frame counts here, not the page's. Once a strip has shortened the
        // editor, the overlap is 0 and just the reserve remains.
        const QRect frame = _editor->viewport()->rect();
        const QPoint top = _editor->viewport()->mapTo(window(), frame.topLeft());
        const double screenHeight = window()->height();
        overlap = keyboardOverlap(QRectF(top, frame.size()), screenHeight, inset);
        height = frame.height();
    }
    return editorMargins(overlap, bottomReserve(), height);
}

Extension noteMaths() {
    // One value for every page and preview, so previews of one note find the
    // state kept for it (kept states match their extensions by identity).
    // Never freed: facets' statics release into it at exit.
    static const Extension *const kept = new Extension(maths::inlineMathsMarks());
    return *kept;
}

namespace {

// The page's spacing step 3 above the editor's own room over the first
// line: both scroll away with the text.
looks::LookEnv pageEnv(looks::LookEnv env) {
    // The result goes to the editor alone. The services keep the plain look, or each rebuild would
    // add the step once more.
    if (env.tokens)
        env.contentTop = looks::layoutUnitFloor(env.contentTop + env.tokens->space(3));
    return env;
}

} // namespace

// Replaces the editor with a new one holding the given text, which on a rebuild is what the old
// editor showed, unsaved typing included. The callbacks hold a guarded pointer, so one that fires
// after the page is gone does nothing.
void NotePage::makeEditor(const QString &text) {
    const QPointer<NotePage> self(this);
    view::EditorHost::Options options;
    options.readOnly = _config.readOnly;
    options.formats = view::noteFormats();
    options.env = pageEnv(_services.env);
    options.clipboard = _services.clipboard;
    options.linewise = _services.linewise;
    options.clock = _services.clock;
    options.controller = _controller;
    options.showKeyboard = _services.showKeyboard;
    options.haptic = _services.haptic;
    // Phrases and placeholder sit in compartments, so setConfig can swap them without building a
    // new editor.
    options.extensions = {
        _phrases->of(EditorState::phrases().of(_said)),
        _placeholder->of(view::placeholder(hint())),
        noteMaths(),
        marks::markExtensions(),
        items::itemExtensions(),
        media::shortLinks([self](const QString &url) {
            if (self && self->_config.openLink)
                self->_config.openLink(url);
        }),
        tables::drawnTables(),
        items::linkTapOpener().of(items::LinkOpener([self](const QString &url) {
            if (self && self->_config.openLink)
                self->_config.openLink(url);
        })),
        EditorViewLike::updateListener().of(UpdateListener([self](const ViewUpdate &update) {
            if (self && update.docChanged() && self->_config.onChanged)
                self->_config.onChanged(update.state->doc()->toString());
        })),
        EditorViewLike::scrollMargins().of(ScrollMarginsFn([self](const EditorViewLike &) {
            return self ? self->margins() : std::nullopt;
        })),
    };
    // The bar was built on the old editor and has to go before it; placeBar makes another for the
    // new one.
    delete _bar.data();
    // A new editor for one that had the keys keeps them.
    const bool focused = _editor && _editor->hasFocus();
    delete _editor.data();
    // Remembered to notice a showText during the building. The given text would not do for that,
    // since on a rebuild it may rightly differ from the configuration's.
    const QString shown = _config.text;
    _editor = new view::EditorHost(text, std::move(options), this);
    _editor->setGeometry(rect());
    _editor->show();
    if (focused)
        _editor->setFocus(Qt::OtherFocusReason);
    placeBar();
    // A text that came in while the editor was being made is not lost.
    if (_config.text != shown && _editor->text() != _config.text)
        showText(_config.text);
}

// Takes over the owner's text only if the owner changed it. With "a" handed in and "ab" typed, a
// configuration that still says "a" leaves the typing alone, one that says "ab" matches already,
// and one that says "x" replaces the note.
void NotePage::takeText(const QString &before) {
    if (!_editor || _config.text == before)
        return;
    const QString now = _editor->text();
    if (now == _config.text)
        return;
    // The owner's own edit: the whole note at once, undoable like typing.
    TransactionSpec desc;
    desc.changes = Change{0, int(now.size()), _config.text};
    _editor->view().dispatch(desc);
    _editor->layoutLines();
    _editor->viewport()->update();
}

void NotePage::showText(const QString &text) {
    // The owner's text from now on: a configuration handed back later
    // carries it, not the one the page opened with.
    _config.text = text;
    if (!_editor)
        return;
    const QString now = _editor->text();
    if (now == text)
        return;
    _editor->view().dispatch(syncChange(now, text));
    _editor->layoutLines();
    _editor->viewport()->update();
}

// The old hint and text are read before the move, since both come from the configuration being
// replaced. Read-only is fixed when an editor is made, so a change of it takes the rebuild path,
// where the new phrases must be in place first.
void NotePage::setConfig(Config config) {
    const bool rebuild = config.readOnly != _config.readOnly;
    const QString oldHint = hint();
    const QString oldText = _config.text;
    _config = std::move(config);
    if (rebuild) {
        _said = saidOf(_config);
        makeEditor(_editor ? _editor->text() : _config.text);
        takeText(oldText);
        placeLoading();
        return;
    }
    placeBar();
    placeLoading();
    std::vector<StateEffect> effects;
    const Phrases said = saidOf(_config);
    if (said != _said) {
        _said = said;
        effects.push_back(_phrases->reconfigure(EditorState::phrases().of(_said)));
    }
    if (hint() != oldHint)
        effects.push_back(_placeholder->reconfigure(view::placeholder(hint())));
    // Phrases and hint travel in one transaction, and none is sent when neither changed.
    if (!effects.empty()) {
        TransactionSpec desc;
        desc.effects = std::move(effects);
        _editor->view().dispatch(desc);
    }
    // Comes last, so the change listener it sets off already calls the new configuration's
    // onChanged.
    takeText(oldText);
}

void NotePage::setEnv(const looks::LookEnv &env) {
    // Kept as handed in for the next makeEditor, which adds the page's own room itself.
    _services.env = env;
    if (_editor)
        _editor->setEnv(pageEnv(env));
}

void NotePage::setLoading(bool loading) {
    _config.loading = loading;
    placeLoading();
}

QWidget *NotePage::loadingBar() const { return _loading; }

// Makes the strip on first need, moves it on later calls and deletes it once loading ends. It lies
// over the top of the editor and takes no height from it.
void NotePage::placeLoading() {
    if (!_config.loading) {
        delete _loading.data();
        return;
    }
    if (!_loading) {
        auto *bar = new brisomar::BrisomarProgressBar(this);
        bar->setObjectName(QStringLiteral("note-loading"));
        bar->setIndeterminate(true);
        bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
        const QString label = _config.translate ? _config.translate(QStringLiteral("Loading")) : QStringLiteral("Loading");
        bar->setLabel(label);
        bar->setAccessibleName(label);
        _loading = bar;
    }
    _loading->setGeometry(0, 0, width(), _loading->sizeHint().height());
    _loading->show();
    _loading->raise();
}

bool NotePage::event(QEvent *event) {
    // The bar asks again once its theme gave it its gaps.
    if (event->type() == QEvent::LayoutRequest && _bar)
        placeBar();
    return QWidget::event(event);
}

void NotePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Crossing a width of 600 can swap or drop the bar here. The loading strip follows, so it is
    // raised last and stays on top.
    placeBar();
    placeLoading();
}

} // namespace stelvane::notes::page
