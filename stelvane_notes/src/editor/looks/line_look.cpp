/*
 * Paints a run's marks layer by layer, shares pixel jobs among threads, and works out a run's
 * metrics and font. The paint passes go through the layers in list order and do nothing for a run
 * without boxes. Layers queue jobs in prepareOver, start hands them to one pool shared by the
 * process, and finish must return before over draws from the results.
 */
#include "stelvane_notes/src/editor/looks/line_look.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <latch>

namespace stelvane::notes::looks {

void MarkPaint::paintBehind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const {
    if (boxes.isEmpty())
        return;
    for (const auto &layer : _layers)
        layer->behind(canvas, boxes, run);
}

void MarkPaint::paintOver(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const {
    if (boxes.isEmpty())
        return;
    for (const auto &layer : _layers)
        layer->over(canvas, boxes, run);
}

void MarkPaint::prepareOver(const QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run,
                            PaintWork &work) const {
    if (boxes.isEmpty())
        return;
    for (const auto &layer : _layers)
        layer->prepareOver(canvas, boxes, run, work);
}

namespace {

struct WorkPool {
    QThreadPool pool;
    int threads = std::max(1, QThread::idealThreadCount());
    WorkPool() { pool.setMaxThreadCount(threads); }
};

WorkPool &workPool() {
    static WorkPool p;
    return p;
}

} // namespace

void PaintWork::setThreads(int threads) {
    workPool().threads = std::max(0, threads);
    workPool().pool.setMaxThreadCount(std::max(1, threads));
}

int PaintWork::threads() { return workPool().threads; }

// The atomic counter gives a job's index to one thread alone; it runs past the end, so finish sets
// it back to 0.
void PaintWork::take() {
    for (size_t i = _next++; i < _jobs.size(); i = _next++)
        _jobs[i]();
}

// The calling thread counts as one of the workers: 4 threads and 3 jobs make 2 helpers. With 1
// thread there are none, and finish runs the jobs in order.
void PaintWork::start() {
    if (_helpers)
        return;
    // The jobs are taken in turn by the pool's threads and, at finish, this one.
    const int helpers = std::min<int>(workPool().threads, int(_jobs.size())) - 1;
    if (helpers <= 0)
        return;
    _helpers = std::make_unique<std::latch>(helpers);
    for (int t = 0; t < helpers; ++t)
        workPool().pool.start([this] {
            take();
            _helpers->count_down();
        });
}

void PaintWork::finish() {
    take();
    if (_helpers) {
        // Helpers still read _jobs and _next through this, so both are reset after the wait.
        _helpers->wait();
        _helpers.reset();
    }
    _jobs.clear();
    _next = 0;
}

std::shared_ptr<const MarkPaint> MarkPaint::add(const std::shared_ptr<const MarkPaint> &paint,
                                                std::shared_ptr<const PaintLayer> layer) {
    QList<std::shared_ptr<const PaintLayer>> layers = paint ? paint->_layers : QList<std::shared_ptr<const PaintLayer>>{};
    layers.append(std::move(layer));
    return std::make_shared<const MarkPaint>(std::move(layers));
}

bool MarkPaint::drawsWords() const {
    for (const auto &layer : _layers)
        if (layer->drawsWords())
            return true;
    return false;
}

std::shared_ptr<const RunLook> RunLook::make(WordsStyle style, double size, double lineHeight) {
    auto run = std::make_shared<RunLook>();
    style.fontSize = size;
    run->style = std::move(style);
    run->size = size;
    const FaceMetrics m = FaceMetrics::of(run->style);
    run->textAscent = std::round(m.ascent * size);
    run->textDescent = std::round(m.descent * size);
    const double height = layoutUnitFloor(size * lineHeight);
    const double lead = (height - (m.ascent + m.descent) * size) / 2;
    // The descent is what the ascent leaves of the height, so the two add up to it whatever the
    // rounding.
    run->lineAscent = layoutUnit(m.ascent * size + lead);
    run->lineDescent = height - run->lineAscent;
    return run;
}

// Size, tracking and strike must be set before the first call, as the kept font does not follow
// later changes.
QFont RunLook::font() const {
    if (_font.font)
        return *_font.font;
    QFont f = style.font(size);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    f.setStrikeOut(strike);
    _font.font = f;
    return f;
}

} // namespace stelvane::notes::looks
