#pragma once

#include "stelvane_notes/src/editor/looks/face_metrics.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <vector>


class QPainter;

namespace stelvane::notes::looks {

struct RunLook;
struct Props;

// One styled element: a line or a run of text, by its classes and attributes.
struct LookElement {
    QStringList classes;
    QMap<QString, QString> attrs;

    QString key() const;
    bool has(const QString &name) const { return classes.contains(name); }
    static QStringList _split(const QString &text);
    // A custom px length of the "style" attribute ("--hang: 12px").
    std::optional<double> styleLength(const QString &name) const;
};

// Pixel work that paints ask for before they draw (a bend, a blur), done
// together across the cores. Each job reads only what it was given and
// writes only its own result, so the pictures do not depend on the number
// of threads or their order.
class PaintWork {
public:
    PaintWork() = default;
    PaintWork(const PaintWork &) = delete;
    PaintWork &operator=(const PaintWork &) = delete;
    ~PaintWork() { finish(); }
    void add(std::function<void()> job) { _jobs.push_back(std::move(job)); }
    bool empty() const { return _jobs.empty(); }
    // Hands the jobs to the pool's threads, for the calling thread to paint
    // something else meanwhile; no job may be added after.
    void start();
    // Takes the jobs still waiting and returns when all are done.
    void finish();
    void run() {
        start();
        finish();
    }
    // How many threads run the jobs (1: in order on the calling thread); 0
    // asks for no work ahead, so every paint does its own.
    static void setThreads(int threads);
    static int threads();

private:
    void take();
    std::vector<std::function<void()>> _jobs;
    std::atomic<size_t> _next{0};
    std::unique_ptr<std::latch> _helpers; // counts the pool's threads down
};

// A layer of a mark's paint, behind or over the run's words.
class PaintLayer {
public:
    virtual ~PaintLayer() = default;
    virtual void behind(QPainter &, const QList<QRectF> &, const RunLook &) const {}
    virtual void over(QPainter &, const QList<QRectF> &, const RunLook &) const {}
    // Asks ahead for the work that over() will draw from, with the same canvas state.
    virtual void prepareOver(const QPainter &, const QList<QRectF> &, const RunLook &, PaintWork &) const {}
    // Draws the run's words itself (the run is transparent in the body).
    virtual bool drawsWords() const { return false; }
};

// What paints a run's marks: its layers in order.
class MarkPaint {
public:
    explicit MarkPaint(QList<std::shared_ptr<const PaintLayer>> layers) : _layers(std::move(layers)) {}
    void paintBehind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const;
    void paintOver(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const;
    void prepareOver(const QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run, PaintWork &work) const;
    bool drawsWords() const;
    double wordsOpacity() const { return 1.0; }
    // The paint with one more layer on top (a new paint; none gives one of the layer).
    static std::shared_ptr<const MarkPaint> add(const std::shared_ptr<const MarkPaint> &paint,
                                                std::shared_ptr<const PaintLayer> layer);
    const QList<std::shared_ptr<const PaintLayer>> &layers() const { return _layers; }

private:
    QList<std::shared_ptr<const PaintLayer>> _layers;
};

// The look of a run of text inside a line.
struct RunLook {
    WordsStyle style;
    double size = 16;     // font size in logical pixels
    QColor color;
    double tracking = 0;  // letter spacing in logical pixels
    bool strike = false;
    double textAscent = 0, textDescent = 0; // whole pixels
    double lineAscent = 0, lineDescent = 0; // the run's line box around its baseline
    double shift = 0;                       // raise of the baseline
    QList<QColor> backgrounds;              // outermost first
    std::shared_ptr<const MarkPaint> paint;
    std::shared_ptr<const Props> props; // what nested runs inherit from

    // A run of the style at a size with the line height as a factor of it.
    static std::shared_ptr<const RunLook> make(WordsStyle style, double size, double lineHeight = 1.5);
    // Made on first use and kept; a copy starts without it, as its fields may change.
    QFont font() const;

private:
    struct FontCache {
        std::optional<QFont> font;
        FontCache() = default;
        FontCache(const FontCache &) {}
        FontCache &operator=(const FontCache &) {
            font.reset();
            return *this;
        }
    };
    mutable FontCache _font;
};
using RunLookRef = std::shared_ptr<const RunLook>;

// The look of one line: its box around the text and its base run.
struct LineLook {
    RunLookRef run;
    double marginLeft = 0, marginRight = 0;
    double borderLeft = 0;
    std::optional<QColor> borderLeftColor;
    double padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    double marginTop = 0, marginBottom = 0; // whole device pixels
    std::optional<QColor> background;
    double barWidth = 0;
    std::optional<QColor> barColor;
    // Elliptical inner radii (the margins taken off).
    QSizeF radiusTopLeft, radiusTopRight, radiusBottomLeft, radiusBottomRight;
    double hang = 0;
    int tabSize = 4;
    LookElement element; // "cm-line" and the line's classes

    double insetX() const { return marginLeft + marginRight + borderLeft + padLeft + padRight; }
    bool hasRadius() const {
        return !radiusTopLeft.isEmpty() || !radiusTopRight.isEmpty() || !radiusBottomLeft.isEmpty() ||
               !radiusBottomRight.isEmpty();
    }
};
using LineLookRef = std::shared_ptr<const LineLook>;

} // namespace stelvane::notes::looks
