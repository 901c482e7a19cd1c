#include "stelvane_notes/src/editor/view/markdown_preview.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace stelvane::notes::view {

Extension readOnlyExtensions(bool readOnly) {
    return extensionList({EditorState::readOnlyFacet().of(readOnly), EditorViewLike::editable().of(!readOnly)});
}

Extension noteExtensions(const std::vector<Extension> &extensions, bool readOnly, bool formatted) {
    std::vector<Extension> all{noteViewExtensions(false), extendedMarkdown()};
    all.insert(all.end(), extensions.begin(), extensions.end());
    all.push_back(readOnlyExtensions(readOnly));
    if (formatted)
        all.push_back(styledMarkup()->extension());
    return std::make_shared<ExtensionList>(std::move(all));
}

StateRef PreviewStates::of(const QString &markdown, const std::vector<Extension> &extensions) {
    for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
        if (it->markdown != markdown || it->extensions != extensions)
            continue;
        StateRef state = it->state;
        _kept.splice(_kept.end(), _kept, std::next(it).base());
        return state;
    }
    StateRef state = EditorState::create(markdown, noteExtensions(extensions, true, true));
    _kept.push_back({markdown, extensions, state});
    if (_kept.size() > kLimit)
        _kept.pop_front();
    return state;
}

MarkdownPreview::MarkdownPreview(const QString &markdown, PreviewStates &states, looks::LookEnv env, Options options,
                                 QWidget *parent)
    : QWidget(parent), _states(states), _env(std::move(env)), _options(std::move(options)), _markdown(markdown) {
    // The caller labels the preview; its lines are no accessible elements of their own.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    make();
}

MarkdownPreview::~MarkdownPreview() {
    _lines.clear();
    if (_view)
        _view->destroy();
}

void MarkdownPreview::make() {
    _lines.clear();
    if (_view)
        _view->destroy();
    _view = std::make_unique<EditorView>(_states.of(_markdown, _options.extensions), _frames,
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
    _env = std::move(env);
    _view->setLook(std::make_shared<looks::Look>(_env, looks::sheetsOf(*_view->state(), {looks::_peek()})));
    _builtWidth = -1;
    updateGeometry();
    update();
}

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
    double y = _env.contentTop;
    for (int n = 1; n <= doc.lines(); ++n) {
        // A block over later lines stands for them.
        if (view.blockStructure().entryOf(n) != n)
            continue;
        int end = doc.line(n).to;
        LineSpecRef shape = buildLineSpec(view, n, &end);
        if (!shape)
            continue;
        auto line = std::make_unique<RenderEditorLine>(doc.line(n).from, shape, selectionFor(view, doc.line(n).from, end));
        const double h = line->layout(width).height();
        _lines.push_back({n, y, std::move(line)});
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
    const_cast<MarkdownPreview *>(this)->build(std::max(1, width));
    return int(std::ceil(std::min(_contentHeight, maxHeight())));
}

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
            p.save();
            placed.line->paint(p, QPointF(0, placed.top), 1);
            p.restore();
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
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, size.height());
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
