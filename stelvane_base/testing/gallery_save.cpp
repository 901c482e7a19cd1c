#include "stelvane_base/testing/gallery_save.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFrame>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cmath>
#include <vector>

namespace stelvane::testing {

namespace {

// The smallest target a pointer hits reliably (WCAG 2.5.8).
constexpr int kTarget = 24;
// The least contrast of a field's edge against its ground (WCAG 1.4.11).
constexpr double kEdgeContrast = 3.0;

constexpr int kRules = int(ShotRule::turnedUnlikeFresh) + 1;

std::vector<ShotException *> &exceptions() {
    static std::vector<ShotException *> list;
    return list;
}

// Counts the tests started, so that a test run again (--gtest_repeat) is a
// new run to what is kept per test.
class TestStarts : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { ++started; }
    static inline quint64 started = 0;
};

// The running test's run, or nothing outside a test.
std::optional<quint64> runningTest() {
    static const bool counting = [] {
        // The listeners own what is appended.
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts);
        return true;
    }();
    (void)counting;
    if (!::testing::UnitTest::GetInstance()->current_test_info())
        return std::nullopt;
    return TestStarts::started;
}

QString pathOf(const QWidget *w, const QWidget *drawn) {
    QStringList parts;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        QString part = QString::fromLatin1(p->metaObject()->className());
        if (!p->objectName().isEmpty())
            part += u'#' + p->objectName();
        parts.prepend(part);
        if (p == drawn)
            break;
    }
    return parts.join(u'/');
}

// The path's last widgets, enough to find it.
QString shortPath(const QString &path) {
    const QStringList parts = path.split(u'/');
    return parts.size() <= 5 ? path : QStringLiteral("…/") + parts.mid(parts.size() - 5).join(u'/');
}

// The part of w the picture shows, in the drawn widget's coordinates: its
// rectangle clipped by every ancestor; empty when hidden or faded out.
QRect shownRect(const QWidget *w, const QWidget *drawn) {
    if (w != drawn && !w->isVisibleTo(drawn))
        return {};
    QRect r = w->rect();
    const QWidget *p = w;
    QPoint off;
    while (p && p != drawn) {
        if (auto *fx = qobject_cast<QGraphicsOpacityEffect *>(p->graphicsEffect()); fx && fx->isEnabled() && fx->opacity() < 0.05)
            return {};
        off += p->pos();
        const QWidget *parent = p->parentWidget();
        if (!parent)
            return {};
        r = QRect(r.topLeft() + p->pos(), r.size()).intersected(parent->rect());
        p = parent;
    }
    return p == drawn ? r : QRect();
}

// Whether another widget (a sheet's scrim, a menu, a page slid over it)
// stands over the middle of what is shown of w.
bool covered(const QWidget *w, const QWidget *drawn, const QRect &shown) {
    const QWidget *hit = drawn->childAt(shown.center());
    if (!hit || hit == w || w->isAncestorOf(hit))
        return false;
    return !hit->isAncestorOf(w);
}

QString plainText(const QLabel *l) {
    QString t = l->text();
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t))) {
        QTextDocument d;
        d.setHtml(t);
        t = d.toPlainText();
    }
    return t;
}

QString buttonText(const QAbstractButton *b) {
    QString t = b->text();
    t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return t;
}

// Text that overflows its widget, with the widget squeezed below its hint.
bool cutAndSqueezed(const QWidget *w, QString *what) {
    const QSize min = w->minimumSizeHint();
    const bool squeezedW = min.isValid() && w->width() < min.width();
    const bool squeezedH = min.isValid() && w->height() < min.height();
    if (!squeezedW && !squeezedH)
        return false;
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QRect room = w->contentsRect();
    int need = 0, needH = 0;
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (!l->pixmap().isNull() || l->movie())
            return false;
        text = plainText(l);
        if (text.trimmed().isEmpty())
            return false;
        const int m = l->margin();
        room.adjust(m, m, -m, -m);
        if (l->indent() > 0)
            room.adjust(l->indent(), 0, 0, 0);
        if (l->wordWrap()) {
            need = 0;
            needH = fm.boundingRect(QRect(0, 0, std::max(1, room.width()), 100000), int(Qt::TextWordWrap) | int(l->alignment()), text).height();
            // A wrapped word wider than the room is cut too.
            for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                need = std::max(need, fm.horizontalAdvance(word));
        } else {
            for (const QString &line : text.split(u'\n'))
                need = std::max(need, fm.horizontalAdvance(line));
            needH = fm.height() * int(text.count(u'\n') + 1);
        }
    } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        text = buttonText(b);
        if (text.trimmed().isEmpty())
            return false;
        need = fm.horizontalAdvance(text);
        if (!b->icon().isNull())
            need += b->iconSize().width() + 4;
        needH = fm.height();
    } else if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        // A field scrolls what is typed; its placeholder and its line's height must fit.
        text = e->text().isEmpty() ? e->placeholderText() : QString();
        need = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
        needH = fm.height();
        const QMargins tm = e->textMargins();
        room = room.marginsRemoved(tm);
    } else {
        return false;
    }
    const bool cutW = squeezedW && need > room.width() + 1;
    const bool cutH = squeezedH && needH > room.height() + 1;
    if (!cutW && !cutH)
        return false;
    *what = QStringLiteral("\"%1\" needs %2x%3 in %4x%5, squeezed below its minimum %6x%7")
                .arg(text.left(60))
                .arg(need)
                .arg(needH)
                .arg(room.width())
                .arg(room.height())
                .arg(min.width())
                .arg(min.height());
    return true;
}

// Qt's own parts of a widget (a scroll area's bar boxes and the like).
bool isQtPart(const QWidget *w) { return w->objectName().startsWith(QLatin1String("qt_")); }

// Whether p is a scroll area's viewport, whose content moves under it.
bool isViewport(const QWidget *p) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
    return area && area->viewport() == p;
}

// How many of the pixels w draws (with its children) fall outside `keep`, in
// w's coordinates: what its parent cuts off. Room a widget leaves clear
// round what it draws (a ring's margin) is no loss.
int pixelsCutOff(const QWidget *w, const QRect &keep) {
    QImage alone(w->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    const_cast<QWidget *>(w)->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    int cut = 0;
    for (int y = 0; y < alone.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(alone.constScanLine(y));
        for (int x = 0; x < alone.width(); ++x)
            if (qAlpha(line[x]) > 24 && !keep.contains(x, y))
                ++cut;
    }
    return cut;
}

// A child whose rectangle runs out of its parent's, and the parent cuts off
// some of what it draws.
bool spillsOut(const QWidget *w, const QWidget *drawn, QString *what) {
    if (w == drawn || w->isWindow() || isQtPart(w))
        return false;
    const QWidget *p = w->parentWidget();
    if (!p || isQtPart(p) || isViewport(p))
        return false;
    const QRect g = w->geometry();
    // A parent that fades out at its end edge lets what runs on past that
    // edge alone go on under the fade, by design (its "fadedEdges").
    if (p->property("fadedEdges").toString() == u"end" && g.left() >= -1 && g.left() < p->width() &&
        QRect(0, -1, g.right() + 1, p->height() + 2).contains(g))
        return false;
    if (g.isEmpty() || p->rect().adjusted(-1, -1, 1, 1).contains(g))
        return false;
    const int cut = pixelsCutOff(w, p->rect().adjusted(-1, -1, 1, 1).translated(-g.topLeft()));
    if (cut == 0)
        return false;
    *what = QStringLiteral("its %1x%2 at (%3, %4) runs out of its parent's %5x%6, which cuts off %7 px it draws")
                .arg(g.width())
                .arg(g.height())
                .arg(g.x())
                .arg(g.y())
                .arg(p->width())
                .arg(p->height())
                .arg(cut);
    return true;
}

// A scroll area with its horizontal bar off whose content is wider than its
// viewport: the rest can't be reached.
bool widerThanItsView(const QWidget *w, QString *what) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(w);
    if (!area || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return false;
    const QScrollBar *bar = area->horizontalScrollBar();
    int over = bar->maximum() - bar->minimum();
    if (auto *s = qobject_cast<const QScrollArea *>(area); s && s->widget() && !s->widget()->isHidden())
        over = std::max(over, s->widget()->width() - area->viewport()->width());
    if (over <= 1)
        return false;
    // A row that fades at each edge past which more of it lies reads as one
    // that goes on, and scrolls sideways by design (its "fadedEdges").
    const QString faded = area->property("fadedEdges").toString();
    const bool before = bar->value() > bar->minimum(), after = bar->value() < bar->maximum();
    if (!faded.isEmpty() && (faded == u"both" || (faded == u"end" && !before) || (faded == u"start" && !after)))
        return false;
    *what = QStringLiteral("its content is %1 px wider than its %2 px view, with its horizontal bar off")
                .arg(over)
                .arg(area->viewport()->width());
    return true;
}

// A leaf that grows with its width (wrapped text) given less height than its
// text needs at that width.
bool wrappedTextCut(const QWidget *w, QString *what) {
    if (!w->hasHeightForWidth() || w->layout() || w->width() <= 0)
        return false;
    for (const QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && !c->isHidden())
            return false;
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (!l->pixmap().isNull() || l->movie())
            return false;
        text = plainText(l);
        if (text.trimmed().isEmpty())
            return false;
    }
    const int need = w->heightForWidth(w->width());
    if (need <= w->height() + 1)
        return false;
    *what = QStringLiteral("%1needs %2 px of height at its width %3 and has %4")
                .arg(text.isEmpty() ? QString() : u'"' + text.left(60) + QStringLiteral("\" "))
                .arg(need)
                .arg(w->width())
                .arg(w->height());
    return true;
}

// Why the picture doesn't show the widget it was taken of, or empty.
QString subjectUnseen(const QImage &picture, const QWidget *drawn, const QRect &frame) {
    if (!drawn)
        return QStringLiteral("no widget was given as the picture's subject");
    if (!drawn->isVisible())
        return QStringLiteral("the subject is not shown (never shown, hidden or closed)");
    if (drawn->rect().intersected(frame).isEmpty())
        return QStringLiteral("the subject lies outside the picture");
    for (const QWidget *p = drawn; p; p = p->parentWidget())
        if (auto *fx = qobject_cast<QGraphicsOpacityEffect *>(p->graphicsEffect()); fx && fx->isEnabled() && fx->opacity() < 0.05)
            return QStringLiteral("the subject is faded out");
    if (picture.isNull())
        return QStringLiteral("the picture is empty");
    const QImage flat = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = flat.pixel(0, 0);
    for (int y = 0; y < flat.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(flat.constScanLine(y));
        for (int x = 0; x < flat.width(); ++x)
            if (line[x] != first)
                return {};
    }
    return QStringLiteral("the picture is one flat colour");
}

bool isInteractive(const QWidget *w) {
    if (!w->isEnabled() || qobject_cast<const QScrollBar *>(w))
        return false;
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    if (!a || a->state().invisible || a->state().disabled)
        return false;
    switch (a->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

bool isField(const QWidget *w) {
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return !e->isReadOnly();
    return false;
}

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c) / 255.0) + 0.7152 * channel(qGreen(c) / 255.0) + 0.0722 * channel(qBlue(c) / 255.0);
}
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The frames a field may be drawn in: the field's own rectangle, and the
// ancestors (up to two up) that hold it with a narrow margin above and
// below, where a kit draws its box. A box may itself stand inside a frame of
// the same kind that draws no edge (a tab strip round a composer), so each
// is tried.
std::vector<const QWidget *> framesOf(const QWidget *field, const QWidget *drawn) {
    std::vector<const QWidget *> frames{field};
    if (auto *e = qobject_cast<const QLineEdit *>(field); e && e->hasFrame())
        return frames;
    if (auto *f = qobject_cast<const QFrame *>(field); f && f->frameShape() != QFrame::NoFrame)
        return frames;
    const QWidget *p = field->parentWidget();
    for (int up = 0; up < 2 && p && p != drawn; ++up, p = p->parentWidget()) {
        const QRect inner(field->mapTo(p, QPoint(0, 0)), field->size());
        const int dy = std::max(inner.top(), p->height() - inner.bottom() - 1);
        // A box round the text, its buttons beside it: a little above and
        // below, room for a few buttons at the sides (a composer's row holds
        // up to five of 36 px); or a composer's taller box (up to 240 px),
        // its rows of buttons round the field.
        if ((dy > 16 && p->height() > 240) || inner.left() > 200 || p->width() - inner.right() - 1 > 200)
            break;
        frames.push_back(p);
    }
    return frames;
}

double edgeContrastIn(const QImage &img, const QWidget *frame, const QWidget *field, const QWidget *drawn, QPoint at);

// The best contrast a field's edge shows against the ground just outside
// any of its frames. Negative when no ground shows around any.
double edgeContrast(const QImage &img, const QWidget *field, const QWidget *drawn, QPoint at) {
    double best = -1;
    for (const QWidget *frame : framesOf(field, drawn))
        best = std::max(best, edgeContrastIn(img, frame, field, drawn, at));
    return best;
}

// The best contrast the edge of one frame shows against the ground just
// outside it, over columns across its top and bottom and rows across its
// sides. Negative when no ground shows around it.
double edgeContrastIn(const QImage &img, const QWidget *frame, const QWidget *field, const QWidget *drawn, QPoint at) {
    const bool own = frame == field; // the field draws its own edge, around its text
    const QRect f(frame->mapTo(drawn, QPoint(0, 0)) + at, frame->size());
    const QRect e(field->mapTo(drawn, QPoint(0, 0)) + at, field->size());
    const double r = img.devicePixelRatio();
    const QRect bounds(QPoint(0, 0), img.size());
    auto px = [&](double x, double y) -> std::optional<QRgb> {
        const QPoint p(int(std::floor(x * r)), int(std::floor(y * r)));
        if (!bounds.contains(p))
            return std::nullopt;
        return img.pixel(p);
    };
    double best = -1;
    // Down from above the frame to the field's text, and up from below it.
    for (const double t : {0.25, 0.5, 0.75}) {
        const double x = f.left() + f.width() * t;
        for (const int side : {-1, 1}) {
            const double outside = side < 0 ? f.top() - 2 : f.bottom() + 2;
            const auto ground = px(x, outside);
            if (!ground)
                continue;
            best = std::max(best, 1.0);
            // The frame's outer two pixels, and what lies between it and the text.
            const double from = side < 0 ? f.top() : std::min(own ? f.bottom() - 1 : e.bottom() + 1, f.bottom() - 1);
            const double to = side < 0 ? std::max(own ? f.top() + 1 : e.top() - 1, f.top() + 1) : f.bottom();
            for (double y = from; y <= to + 0.01; y += 1.0 / r)
                if (const auto c = px(x, y))
                    best = std::max(best, contrast(*c, *ground));
        }
    }
    for (const double t : {0.5}) {
        const double y = f.top() + f.height() * t;
        for (const int side : {-1, 1}) {
            const double outside = side < 0 ? f.left() - 2 : f.right() + 2;
            const auto ground = px(outside, y);
            if (!ground)
                continue;
            best = std::max(best, 1.0);
            const double from = side < 0 ? f.left() : f.right() - 1;
            const double to = side < 0 ? f.left() + 1 : f.right();
            for (double x = from; x <= to + 0.01; x += 1.0 / r)
                if (const auto c = px(x, y))
                    best = std::max(best, contrast(*c, *ground));
        }
    }
    return best;
}

bool isStandIn(const QString &text) {
    static const QRegularExpression standIn(QStringLiteral("is not in this build"));
    return text.contains(standIn);
}

QString shownText(const QWidget *w) {
    if (auto *l = qobject_cast<const QLabel *>(w))
        return plainText(l);
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    return {};
}

struct Target {
    const QWidget *w;
    QRect r;
};

// Undersized targets pass when a 24 px circle on their centre meets no other
// target's rectangle nor another undersized target's circle (WCAG 2.5.8).
bool roomAround(const Target &t, const std::vector<Target> &all) {
    const QPointF c = QRectF(t.r).center();
    const double radius = kTarget / 2.0;
    for (const Target &o : all) {
        if (o.w == t.w || o.w->isAncestorOf(t.w) || t.w->isAncestorOf(o.w))
            continue;
        const bool small = o.r.width() < kTarget || o.r.height() < kTarget;
        if (small) {
            const QPointF oc = QRectF(o.r).center();
            if (std::hypot(c.x() - oc.x(), c.y() - oc.y()) < 2 * radius)
                return false;
        } else {
            const double dx = std::max({o.r.left() - c.x(), 0.0, c.x() - (o.r.right() + 1)});
            const double dy = std::max({o.r.top() - c.y(), 0.0, c.y() - (o.r.bottom() + 1)});
            if (std::hypot(dx, dy) < radius)
                return false;
        }
    }
    return true;
}

// Pairs a picture with its other text size by name: a part "150" (or
// "text150") is the text size, and the name without it the pair's key.
struct TextSize {
    QString key;
    int percent = 100;
};
TextSize textSizeOf(const QString &name) {
    static const QRegularExpression part(QStringLiteral("(^|[-_])(?:text-?)?(1[0-9]{2}|200)(?=$|[-_])"));
    TextSize s{name, 100};
    const QRegularExpressionMatch m = part.match(name);
    if (m.hasMatch()) {
        s.percent = m.captured(2).toInt();
        s.key = QString(name).remove(m.capturedStart(), m.capturedLength());
    }
    return s;
}

QByteArray digestOf(const QImage &img) {
    const QImage i = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(i.width()) + 'x' + QByteArray::number(i.height()));
    for (int y = 0; y < i.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char *>(i.constScanLine(y)), i.width() * 4));
    return h.result();
}

struct Taken {
    QString name;
    QByteArray digest;
};
// The pictures taken in the running test, by text size and key.
QHash<QString, QHash<int, Taken>> &takenInTest() {
    static std::optional<quint64> test;
    static QHash<QString, QHash<int, Taken>> taken;
    const std::optional<quint64> now = runningTest();
    if (now != test) {
        test = now;
        taken.clear();
    }
    return taken;
}


// A channel apart by more than this marks a pixel apart (anti-aliasing and
// rounding stay under it).
constexpr int kPixelApart = 40;
// The share of a turned picture's pixels that may stand apart from the
// fresh one's before the turn counts as not followed.
constexpr double kTurnedApart = 0.005;

// How far two pictures of one size stand apart: the share of pixels apart,
// and the logical rectangle round them.
struct Apart {
    double share = 0;
    QRect where;
};
Apart apartOf(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Apart apart;
    qint64 count = 0;
    int left = x.width(), top = x.height(), right = -1, bottom = -1;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (p[col] == q[col])
                continue;
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            if (d <= kPixelApart)
                continue;
            ++count;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    if (x.width() * x.height() > 0)
        apart.share = double(count) / (double(x.width()) * x.height());
    if (count) {
        const double r = x.devicePixelRatio() > 0 ? x.devicePixelRatio() : 1;
        apart.where = QRectF(QPointF(left / r, top / r), QPointF((right + 1) / r, (bottom + 1) / r)).toAlignedRect();
    }
    return apart;
}

// A picture kept until the turned one it pairs with is taken: its pixels
// deflated, which holds a screen's picture in a few per cent of its size.
struct KeptPicture {
    QString name;
    QSize size;
    double ratio = 1;
    QByteArray packed;

    static KeptPicture of(const QString &name, const QImage &picture) {
        const QImage i = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        KeptPicture k{name, i.size(), i.devicePixelRatio(), {}};
        k.packed = qCompress(QByteArrayView(reinterpret_cast<const char *>(i.constBits()), i.sizeInBytes()).toByteArray(), 1);
        return k;
    }
    QImage unpacked() const {
        const QByteArray bits = qUncompress(packed);
        QImage i(size, QImage::Format_ARGB32_Premultiplied);
        if (bits.size() != i.sizeInBytes())
            return {};
        std::memcpy(i.bits(), bits.constData(), size_t(bits.size()));
        i.setDevicePixelRatio(ratio);
        return i;
    }
};

// The pairs of turned and fresh pictures of the running test, each kept by
// the turned picture's name until its other half is taken.
struct FreshPairs {
    QHash<QString, KeptPicture> fresh;  // fresh pictures taken before the turn
    QHash<QString, KeptPicture> turned; // turned ones still waiting for their fresh one
    bool turnedYet = false;             // the test's one turn (turnOncePerTest) is done
};
FreshPairs &freshPairsInTest() {
    static std::optional<quint64> test;
    static FreshPairs pairs;
    const std::optional<quint64> now = runningTest();
    if (now != test) {
        test = now;
        pairs = {};
    }
    return pairs;
}

// The turned picture a fresh one pairs with, by name: "x-dark-2x" with
// "x-light-2x-turned-dark", "x-light-150-2x" with
// "x-light-2x-turned-light-150"; empty for none.
QString turnedPairOf(const QString &fresh) {
    static const QRegularExpression dark(QStringLiteral("(^|[-_])dark(?=$|[-_])"));
    const TextSize size = textSizeOf(fresh);
    if (size.percent == 150)
        return size.key.contains(dark) ? QString() : size.key + QStringLiteral("-turned-light-150");
    if (size.percent != 100)
        return {};
    const QRegularExpressionMatch m = dark.match(fresh);
    if (!m.hasMatch())
        return {};
    return QString(fresh).replace(m.capturedStart() + m.capturedLength(1), 4, QStringLiteral("light")) + QStringLiteral("-turned-dark");
}

int &unsteadyScreens() {
    static int unsteady = 0;
    return unsteady;
}

QSet<QString> &turnedApartLeft() {
    static QSet<QString> names;
    return names;
}

// The finding of a turned picture set beside its fresh one, if they stand
// apart (pictures of another size are no pair).
std::optional<ShotFinding> turnedAgainstFresh(const QString &turnedName, const QImage &turned, const QString &freshName, const QImage &fresh,
                                             const QWidget *drawn) {
    if (turned.isNull() || fresh.isNull() || turned.size() != fresh.size() || unsteadyScreens() > 0)
        return std::nullopt;
    const Apart apart = apartOf(turned, fresh);
    const bool left = turnedApartLeft().contains(turnedName);
    if (apart.share <= kTurnedApart) {
        // A listed one counts as mended well inside the tolerance, so that
        // one near it doesn't come and go.
        if (!left || apart.share > kTurnedApart / 5)
            return std::nullopt;
        return ShotFinding{ShotRule::turnedUnlikeFresh, turnedName,
                           QStringLiteral("listed as left apart from its fresh picture (\"%1\"), it now stands within %2 % of it: "
                                          "take it off the list")
                               .arg(freshName)
                               .arg(apart.share * 100, 0, 'f', 2)};
    }
    if (left)
        return std::nullopt;
    QString under;
    if (drawn)
        if (const QWidget *w = drawn->childAt(apart.where.center()))
            under = QStringLiteral(", most under %1").arg(shortPath(pathOf(w, drawn)));
    return ShotFinding{ShotRule::turnedUnlikeFresh, turnedName,
                       QStringLiteral("the open window turned stands apart from a freshly opened one (\"%1\") in %2 % of its pixels, "
                                      "within (%3, %4)-(%5, %6)%7")
                           .arg(freshName)
                           .arg(apart.share * 100, 0, 'f', 2)
                           .arg(apart.where.left())
                           .arg(apart.where.top())
                           .arg(apart.where.right() + 1)
                           .arg(apart.where.bottom() + 1)
                           .arg(under)};
}

} // namespace

const char *shotRuleName(ShotRule rule) {
    switch (rule) {
    case ShotRule::cutAndSqueezed:
        return "cut-and-squeezed";
    case ShotRule::unseenEdge:
        return "unseen-edge";
    case ShotRule::standIn:
        return "stand-in-shown";
    case ShotRule::squeezedControl:
        return "squeezed-control";
    case ShotRule::textSizeIgnored:
        return "text-size-ignored";
    case ShotRule::spill:
        return "spill";
    case ShotRule::wrappedTextCut:
        return "wrapped-text-cut";
    case ShotRule::subjectUnseen:
        return "subject-unseen";
    case ShotRule::turnIgnored:
        return "turn-ignored";
    case ShotRule::turnedUnlikeFresh:
        return "turned-unlike-fresh";
    }
    return "?";
}

ShotException::ShotException(ShotRule rule, const char *reason, int shots, const char *where)
    : rule(rule), reason(QString::fromUtf8(reason)), shots(shots), where(QString::fromUtf8(where)) {
    exceptions().push_back(this);
}

ShotException::~ShotException() {
    auto &list = exceptions();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const std::string named = std::string("the exception for ") + shotRuleName(rule) +
                              (where.isEmpty() ? std::string() : " in \"" + where.toStdString() + '"') + " (" + reason.toStdString() + ")";
    if (excused > shots) {
        ADD_FAILURE() << named << " excused " << excused << " shots, more than its " << shots;
        return;
    }
    // A test cut short took fewer shots than it names: that is its failure.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
        return;
    // An exception that outlives its fault would hide the next one.
    if (excused == 0)
        ADD_FAILURE() << named << " excused no shot, with a limit of " << shots << ": what it excused is mended, so delete it";
    else if (excused < shots)
        ADD_FAILURE() << named << " excused " << excused << (excused == 1 ? " shot" : " shots") << ", fewer than its limit of " << shots
                      << ": lower the limit to " << excused;
}

std::vector<ShotFinding> checkShot(const QImage &picture, const QWidget *drawn, QPoint at) {
    std::vector<ShotFinding> found;
    const QRect frame(-at, (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize());
    if (const QString unseen = subjectUnseen(picture, drawn, frame); !unseen.isEmpty())
        found.push_back({ShotRule::subjectUnseen, drawn ? pathOf(drawn, drawn) : QString(), unseen});
    if (!drawn)
        return found;
    QList<QWidget *> all = drawn->findChildren<QWidget *>();
    all.prepend(const_cast<QWidget *>(drawn));
    std::vector<Target> targets;
    for (QWidget *w : all) {
        const QRect shown = shownRect(w, drawn).intersected(frame);
        if (shown.isEmpty() || covered(w, drawn, shown))
            continue;
        QString what;
        if (cutAndSqueezed(w, &what))
            found.push_back({ShotRule::cutAndSqueezed, pathOf(w, drawn), what});
        else if (wrappedTextCut(w, &what))
            found.push_back({ShotRule::wrappedTextCut, pathOf(w, drawn), what});
        if (spillsOut(w, drawn, &what))
            found.push_back({ShotRule::spill, pathOf(w, drawn), what});
        if (widerThanItsView(w, &what))
            found.push_back({ShotRule::spill, pathOf(w, drawn), what});
        if (const QString t = shownText(w); isStandIn(t))
            found.push_back({ShotRule::standIn, pathOf(w, drawn), QStringLiteral("shows \"%1\"").arg(t)});
        // A focused field shows its focus ring instead of its edge at rest.
        if (isField(w) && !w->hasFocus() && shown.width() > 8 && shown.height() > 8) {
            const double c = edgeContrast(picture, w, drawn, at);
            if (c >= 0 && c < kEdgeContrast)
                found.push_back({ShotRule::unseenEdge, pathOf(w, drawn), QStringLiteral("its edge stands %1:1 against its ground").arg(c, 0, 'f', 2)});
        }
        if (isInteractive(w) && !(w->parentWidget() && isInteractive(w->parentWidget()) && w->parentWidget() != drawn))
            targets.push_back({w, QRect(w->mapTo(drawn, QPoint(0, 0)), w->size())});
    }
    for (const Target &t : targets)
        if ((t.r.width() < kTarget || t.r.height() < kTarget) && !roomAround(t, targets))
            found.push_back({ShotRule::squeezedControl, pathOf(t.w, drawn),
                             QStringLiteral("%1x%2, under %3x%3 with no room around it").arg(t.r.width()).arg(t.r.height()).arg(kTarget)});
    return found;
}

QString galleryFolder() { return qEnvironmentVariable("STELVANE_GALLERY_OUT"); }

namespace {

QString saveShotFinding(const QImage &picture, const QString &name, const QWidget *drawn, QPoint at, std::vector<ShotFinding> more,
                        bool turned = false);

} // namespace

QString saveShot(const QImage &picture, const QString &name, const QWidget *drawn, QPoint at) {
    return saveShotFinding(picture, name, drawn, at, {});
}

namespace {

// saveShot, with findings of the caller's own besides the rules'; a turned
// picture (turnLookAndTextSize's) is no fresh one.
QString saveShotFinding(const QImage &picture, const QString &name, const QWidget *drawn, QPoint at, std::vector<ShotFinding> more,
                        bool turned) {
    QString file = name;
    if (QFileInfo(file).isAbsolute())
        file = QFileInfo(file).fileName();
    if (file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        file.chop(4);

    std::vector<ShotFinding> found = checkShot(picture, drawn, at);
    found.insert(found.end(), more.begin(), more.end());
    const TextSize size = textSizeOf(file);
    auto &pairs = takenInTest()[size.key];
    const QByteArray digest = digestOf(picture);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        if (it.key() != size.percent && it->digest == digest)
            found.push_back({ShotRule::textSizeIgnored, file,
                             QStringLiteral("equal pixel for pixel to \"%1\" at %2 %").arg(it->name).arg(it.key())});
    pairs.insert(size.percent, Taken{file, digest});

    // A fresh picture meets the turned one it pairs with, or waits for it.
    if (const QString pair = turned ? QString() : turnedPairOf(file); !pair.isEmpty()) {
        FreshPairs &fresh = freshPairsInTest();
        if (const auto waiting = fresh.turned.constFind(pair); waiting != fresh.turned.cend()) {
            if (auto apart = turnedAgainstFresh(pair, waiting->unpacked(), file, picture, drawn))
                found.push_back(*apart);
            fresh.turned.erase(waiting);
        } else if (!fresh.turnedYet) {
            fresh.fresh.insert(pair, KeptPicture::of(file, picture));
        }
    }

    // Each rule counts once a shot, and each exception once for the shot's
    // findings it covers.
    bool ruleSeen[kRules] = {};
    std::vector<ShotException *> excusing;
    int told[kRules] = {};
    for (const ShotFinding &f : found) {
        // The exception that covers it by name before one for the whole
        // shot, one with shots left (or excusing this shot already) before
        // one without (which then fails for excusing too many).
        ShotException *by = nullptr;
        int best = -1;
        for (ShotException *e : exceptions()) {
            if (e->rule != f.rule || (!e->where.isEmpty() && !f.path.contains(e->where)))
                continue;
            const bool room = e->excused < e->shots || std::find(excusing.begin(), excusing.end(), e) != excusing.end();
            const int rank = (room ? 2 : 0) + (e->where.isEmpty() ? 0 : 1);
            if (rank > best) {
                best = rank;
                by = e;
            }
        }
        const int i = int(f.rule);
        if (by) {
            if (std::find(excusing.begin(), excusing.end(), by) == excusing.end()) {
                excusing.push_back(by);
                ++by->excused;
            }
            continue;
        }
        if (!ruleSeen[i])
            std::fprintf(stderr, "SHOTCHECK %s %s\n", shotRuleName(f.rule), qPrintable(file));
        ruleSeen[i] = true;
        if (++told[i] <= 4)
            ADD_FAILURE() << "shot " << file.toStdString() << ": " << shotRuleName(f.rule) << " at " << shortPath(f.path).toStdString() << ": "
                          << f.what.toStdString();
    }
    for (int i = 0; i < kRules; ++i)
        if (told[i] > 4)
            ADD_FAILURE() << "shot " << file.toStdString() << ": " << shotRuleName(ShotRule(i)) << " in " << told[i] - 4 << " more widgets";

    const QString folder = galleryFolder();
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + file + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    return path;
}

} // namespace

void turnLookAndTextSize(const QString &name, const QWidget *drawn, const LiveLook &live) {
    struct Turn {
        const char *theme;
        int percent;
        const char *suffix;
    };
    static constexpr Turn turns[] = {
        {"dark", 100, "-turned-dark"},
        {"light", 100, "-turned-light"},
        {"light", 150, "-turned-light-150"},
        {"light", 100, "-turned-light-100"},
    };
    QImage before = live.grab();
    const QImage opened = before;
    QString beforeName = name + QStringLiteral(" as opened");
    FreshPairs &fresh = freshPairsInTest();
    const char *theme = "light";
    int percent = 100;
    for (const Turn &t : turns) {
        const bool turnsText = percent != t.percent;
        if (qstrcmp(theme, t.theme) != 0)
            live.setTheme(QString::fromLatin1(t.theme));
        if (percent != t.percent)
            live.setTextPercent(t.percent);
        theme = t.theme;
        percent = t.percent;
        const QString shot = name + QString::fromLatin1(t.suffix);
        const QImage now = live.grab();
        std::vector<ShotFinding> ignored;
        // A text size turn ignored is the text size rule's finding already.
        if (now == before && !turnsText)
            ignored.push_back({ShotRule::turnIgnored, drawn ? pathOf(drawn, drawn) : QString(),
                               QStringLiteral("the open window did not follow the turn to %1 at %2 %: its picture equals %3's")
                                   .arg(QString::fromLatin1(t.theme))
                                   .arg(t.percent)
                                   .arg(beforeName)});
        // Set beside a fresh window's picture of this look and size: the
        // one as opened for light at 100 %, else the test's own by name.
        if (qstrcmp(t.theme, "light") == 0 && t.percent == 100) {
            if (auto apart = turnedAgainstFresh(shot, now, name, opened, drawn))
                ignored.push_back(*apart);
        } else if (const auto kept = fresh.fresh.constFind(shot); kept != fresh.fresh.cend()) {
            if (auto apart = turnedAgainstFresh(shot, now, kept->name, kept->unpacked(), drawn))
                ignored.push_back(*apart);
        } else {
            fresh.turned.insert(shot, KeptPicture::of(shot, now));
        }
        saveShotFinding(now, shot, drawn, {}, std::move(ignored), true);
        before = now;
        beforeName = shot;
    }
    fresh.fresh.clear(); // only the turn's pairs were wanted
}

TurnedUnsteady::TurnedUnsteady(const char *reason) : reason(QString::fromUtf8(reason)) { ++unsteadyScreens(); }

TurnedUnsteady::~TurnedUnsteady() { --unsteadyScreens(); }

void leaveTurnedApart(const QStringList &turnedNames) {
    for (const QString &name : turnedNames)
        turnedApartLeft().insert(name);
}

void turnOncePerTest(const QString &name, const QWidget *drawn, const LiveLook &live) {
    static std::optional<quint64> turnedIn;
    const std::optional<quint64> now = runningTest();
    if (now && now == turnedIn)
        return;
    turnedIn = now;
    // The test turns no window after this one: what it takes from here on
    // is kept only for the turned pictures waiting.
    freshPairsInTest().turnedYet = true;
    turnLookAndTextSize(name, drawn, live);
}

} // namespace stelvane::testing
