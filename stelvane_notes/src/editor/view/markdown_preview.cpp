/*
 * Draws a short piece of markdown as a still picture, using the editor's own view and line painter
 * without any editing. make() joins a cached state, a new view and its look; build() then lays
 * entries out top to bottom for one width and stops once they run past the clip. heightForWidth(),
 * resizeEvent() and paintEvent() go through build(), which returns early while width, look and
 * view are unchanged. A new text or look sets _builtWidth to -1, so the next of these calls lays
 * out again.
 */
#include "stelvane_notes/src/editor/view/markdown_preview.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/src/editor/view/blocks.h"
#include "stelvane_view/semantics.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace stelvane::notes::view {

StateRef PreviewStates::of(const QString &markdown, const std::vector<syntax::BrenikFormat> &formats,
                           const std::vector<Extension> &extensions) {
    for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
        if (it->markdown != markdown || it->extensions != extensions || it->formats != formats)
            continue;
        StateRef state = it->state;
        // base() of a reverse iterator points one past its element, so base() of the next one is
        // the element itself. splice() moves that node to the back without copying it, which marks
        // it as the newest.
        _kept.splice(_kept.end(), _kept, std::next(it).base());
        return state;
    }
    StateRef state = EditorState::create(markdown, noteExtensions(formats, extensions, true, NoteView::formatted));
    _kept.push_back({markdown, formats, extensions, state});
    if (_kept.size() > kLimit)
        _kept.pop_front();
    return state;
}

MarkdownPreview::MarkdownPreview(const QString &markdown, PreviewStates &states, looks::LookEnv env, Options options,
                                 QWidget *parent)
    : QWidget(parent), _states(states), _env(std::move(env)), _options(std::move(options)), _markdown(markdown) {
    // The caller labels the preview: it and what it draws are left out of accessibility.
    stelvane::view::Semantics hidden;
    hidden.hidden = true;
    stelvane::view::setSemantics(*this, hidden);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    make();
    // New system fonts: the look and the list markers are measured again.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
        setEnv(_env);
        _view->fontsChanged();
    });
}

MarkdownPreview::~MarkdownPreview() {
    // The laid-out lines and block widgets came from the view's decorations, so they go before the
    // view is torn down.
    _lines.clear();
    if (_view)
        _view->destroy();
}

void MarkdownPreview::make() {
    _lines.clear();
    if (_view)
        _view->destroy();
    _view = std::make_unique<EditorView>(_states.of(_markdown, _options.formats, _options.extensions), _frames,
                                         EditorView::Options{true});
    _view->setLook(std::make_shared<looks::Look>(_env, looks::sheetsOf(*_view->state(), {looks::_peek()})));
    _builtWidth = -1;
    updateGeometry();
    update();
}

void MarkdownPreview::setMarkdown(const QString &markdown) {
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    make();
}

void MarkdownPreview::setEnv(looks::LookEnv env) {
    // Unlike make(), this keeps the view and its state and swaps only the look. An equal env isn't
    // skipped: the font handler passes the current one to get a new Look.
    _env = std::move(env);
    _view->setLook(std::make_shared<looks::Look>(_env, looks::sheetsOf(*_view->state(), {looks::_peek()})));
    _builtWidth = -1;
    updateGeometry();
    update();
}

// With _env.size 15 and the default 4.2 lines the limit is 1.6 * 15 * 4.2 = 100.8 and the fade is
// 27; content fades once it's taller than 101.8.
double MarkdownPreview::maxHeight() const { return 1.6 * _env.size * _options.lines; }
double MarkdownPreview::fadeLength() const { return 1.8 * _env.size; }
bool MarkdownPreview::fades() const { return _contentHeight > maxHeight() + 1; }

void MarkdownPreview::build(double width) {
    EditorView &view = *_view;
    const auto changes = view.takeChanges();
    const DirtyLines dirty = view.takeDirty();
    if (_builtWidth == width && !changes && dirty.isNone() && _builtLook == view.look())
        return;
    ++_builds;
    _builtWidth = width;
    _builtLook = view.look();
    _lines.clear();
    const Doc &doc = *view.state()->doc();
    const BlockStructure &structure = view.blockStructure();
    double y = _env.contentTop;
    for (int n = 1; n <= doc.lines(); ++n) {
        // A block over later lines stands for them.
        if (structure.entryOf(n) != n)
            continue;
        const auto infoAt = structure.entries.constFind(n);
        const EntryInfo *info = infoAt == structure.entries.cend() ? nullptr : &*infoAt;
        Placed placed;
        placed.number = n;
        placed.top = y;
        double h = 0;
        const auto addBlock = [&](const BlockSpec &block) {
            const EditorWidgetRef &desc = block.deco ? block.deco->widget : nullptr;
            QWidget *w = desc ? desc->build(this) : nullptr;
            if (!w)
                return;
            w->hide();
            dressBlockWidget(*w, _env);
            int bh = w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
            // A size hint of -1 (a widget without a layout) is raised to 0 or the minimum height.
            // The maximum is applied last and wins if the two conflict.
            bh = std::min(std::max({0, bh, w->minimumHeight()}), w->maximumHeight());
            w->resize(int(width), bh);
            DrawnBlock drawn(w);
            drawn.top = h;
            placed.blocks.push_back(std::move(drawn));
            h += bh;
        };
        if (info)
            for (const BlockSpec &b : info->before)
                addBlock(b);
        if (info && info->replace) {
            addBlock(*info->replace);
        } else {
            // buildLineSpec() moves end to the last line of an entry that spans several, so the
            // selection is cut at the entry's end, not the line's.
            int end = doc.line(n).to;
            if (LineSpecRef shape = buildLineSpec(view, n, &end)) {
                auto line =
                    std::make_unique<RenderEditorLine>(doc.line(n).from, shape, selectionFor(view, doc.line(n).from, end));
                placed.children = inlineChildren(*shape, _env, this, WidgetChild::Shows::drawn);
                // The line gets bare pointers; placed.children owns the objects and has to stay
                // with the line for as long as it's painted.
                std::vector<LineChild *> raw;
                for (const auto &child : placed.children)
                    raw.push_back(child.get());
                line->setChildren(std::move(raw));
                placed.lineTop = h;
                h += line->layout(width).height();
                placed.line = std::move(line);
            }
        }
        if (info)
            for (const BlockSpec &b : info->after)
                addBlock(b);
        if (!placed.line && placed.blocks.empty())
            continue;
        _lines.push_back(std::move(placed));
        y += h;
        // Lines past the clip are never seen.
        if (y > maxHeight() + fadeLength() + _env.contentTop)
            break;
    }
    _contentHeight = y + _env.room;
    if (_lines.size() && _lines.back().number < doc.lines())
        _contentHeight = std::max(_contentHeight, maxHeight() + 2);
}

int MarkdownPreview::heightForWidth(int width) const {
    // Qt asks for the height through a const method, but the answer needs a layout. The result
    // stays cached for a paint at the same width. A width of 0 is laid out as 1.
    const_cast<MarkdownPreview *>(this)->build(std::max(1, width));
    return int(std::ceil(std::min(_contentHeight, maxHeight())));
}

// On a widget of another width this replaces the layout with one for 320, and the next paint lays
// out again for width().
QSize MarkdownPreview::sizeHint() const { return {320, heightForWidth(320)}; }

void MarkdownPreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    build(event->size().width());
}

void MarkdownPreview::paintEvent(QPaintEvent *) {
    build(width());
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    const auto paintLines = [&](QPainter &p) {
        for (Placed &placed : _lines) {
            if (placed.top > size.height())
                break;
            for (const DrawnBlock &block : placed.blocks) {
                if (!block.widget)
                    continue;
                p.save();
                p.translate(0, placed.top + block.top);
                // The block widgets stay hidden and are painted from here. With DrawChildren alone
                // their window background is left out, so what lies behind the preview shows.
                block.widget->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
                p.restore();
            }
            if (placed.line) {
                p.save();
                placed.line->paint(p, QPointF(0, placed.top + placed.lineTop), 1);
                p.restore();
            }
        }
    };
    QPainter p(this);
    if (!fades()) {
        p.setClipRect(rect());
        paintLines(p);
        return;
    }
    // Taller than the clip: drawn through a mask that fades out over the last fade length.
    const qreal ratio = devicePixelRatioF();
    QImage layer(size * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        paintLines(lp);
        // DestinationIn keeps what is already painted, scaled by the alpha of what is drawn next,
        // so the gradient acts as the mask.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, size.height());
        // At height 100 with a fade of 27 this is about 0.73. A widget shorter than the fade gives
        // a negative value, clamped to 0, so it fades from its top edge.
        const double solid = std::clamp(1 - fadeLength() / size.height(), 0.0, 1.0);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(solid, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        // Above the fade the mask is opaque and changes nothing: only the band is filled.
        const double band = std::floor(solid * size.height());
        lp.fillRect(QRectF(0, band, size.width(), size.height() - band), mask);
    }
    p.drawImage(QPointF(0, 0), layer);
}

} // namespace stelvane::notes::view
