/*
 * Shrinks picked pictures to a sendable size and runs the strip that asks for feedback after
 * enough messages. Each counted message raises a number kept in the app's store; when it passes
 * the threshold the nudge signals, and the tab asks again whether to show itself. Both buttons on
 * the strip mark the nudge done, which reaches the tab through the same signal, and the link then
 * opens the drawer. The nudge holds nothing but a pointer to the store, so the tab hands it one
 * before first asking. Fonts and colours are taken from the theme on show and whenever the look
 * changes.
 */
#include "quorvel_screens/feedback/feedback_nudge.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/updates/update_notice.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/luminance.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::feedback {

using brisomar::Tokens;
using brisomar::TokensPtr;

// ---- Fitting a picture ----

std::optional<FeedbackShot> shotOf(const QString &name, const QByteArray &bytes) {
    static const QStringList sent = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                     QStringLiteral("image/webp"), QStringLiteral("image/gif")};
    // The kind is taken from the name alone, lowered first so that SHOT.PNG and shot.png are
    // treated alike.
    const QString mime = FileKind::mimeOf(name.toLower());
    if (sent.contains(mime) && bytes.size() <= kMostPlainShotBytes)
        return FeedbackShot{name, mime, bytes};
    // The reader works on this buffer, so the buffer must outlive it. A single frame is read: an
    // animated GIF over the byte limit comes out as a still PNG.
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    // Only the last ending is replaced, as the bytes are now PNG: "a.b.jpg" becomes "a.b.png", and
    // a name without a dot just gains ".png".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString pngName = (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".png");
    const int longer = std::max(picture.width(), picture.height());
    for (const int cap : {2400, 1800, 1400, 1080, 800}) {
        // Never above 1, so a small picture is not enlarged. A 4000 by 3000 picture has scale 0.6
        // at the first cap, giving 2400 by 1800, and 1800 by 1350 at the next.
        const double scale = std::min(1.0, double(cap) / longer);
        // A very thin picture would round to 0 on its short side, and scaling to 0 gives a null
        // image: 10000 by 4 at cap 800 is 0.32 high, kept at 1.
        const int w = std::max(1, int(std::lround(picture.width() * scale)));
        const int h = std::max(1, int(std::lround(picture.height() * scale)));
        const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!scaled.save(&out, "PNG") || png.isEmpty())
            continue;
        if (png.size() <= kMostPlainShotBytes)
            return FeedbackShot{pngName, QStringLiteral("image/png"), png};
    }
    return std::nullopt;
}

// ---- The nudge ----

namespace {
// Keys under which the store keeps the state between runs. Renaming one loses the count, or brings
// the tab back for users who had closed it.
const QString kSent = QStringLiteral("feedback_nudge_sent");
const QString kDone = QStringLiteral("feedback_nudge_done");
constexpr int kDueAfter = 4;
} // namespace

FeedbackNudge::FeedbackNudge(QObject *parent) : QObject(parent) {}

// A missing store or a kept value that is not a whole number counts as 0, so counting starts over
// instead of failing.
int FeedbackNudge::count() const {
    if (!_store)
        return 0;
    bool ok = false;
    const int n = _store->choice(kSent, QStringLiteral("0")).toInt(&ok);
    return ok ? n : 0;
}

// The comparison is strict: a count of 4 is not yet due, 5 is.
bool FeedbackNudge::due() const { return _store && _store->choice(kDone, QString()) != u"on" && count() > kDueAfter; }

// Kept before the signal, since listeners ask due() at once and must find the new answer. The
// signal goes out even without a store.
void FeedbackNudge::done() {
    if (_store)
        _store->keep(kDone, QStringLiteral("on"));
    Q_EMIT changed();
}

// Counting stops for good once the nudge is done.
void FeedbackNudge::sent() {
    if (!_store || _store->choice(kDone, QString()) == u"on")
        return;
    const int before = count();
    _store->keep(kSent, QString::number(before + 1));
    // True just on the step from 4 to 5, the one moment a message can turn due() from false to
    // true. Later messages still raise the count but stay silent.
    if (before == kDueAfter)
        Q_EMIT changed();
}

// ---- The tab ----

namespace {

bool darkPaper(const Tokens &t) { return stelvane::relativeLuminance(t.color(QStringLiteral("app-paper"))) < 0.3; }

QColor tabAccent(const Tokens &t) { return darkPaper(t) ? QColor(0xC4, 0xB5, 0xFD) : QColor(0x6D, 0x4A, 0xE0); }

// Mixes top into paper and gives an opaque colour, ignoring any alpha of top's own. With alpha
// 0.16 on white, a red of 79 becomes 79 * 0.16 + 255 * 0.84, about 227.
QColor over(QColor top, double alpha, const QColor &paper) {
    return QColor::fromRgbF(top.redF() * alpha + paper.redF() * (1 - alpha),
                            top.greenF() * alpha + paper.greenF() * (1 - alpha),
                            top.blueF() * alpha + paper.blueF() * (1 - alpha));
}

// "Share feedback", underlined, padded by the look's spacing steps, with a
// focus ring when the keyboard brought it there.
class ShareLink : public kit::KeyRinged<QAbstractButton> {
public:
    explicit ShareLink(QWidget *parent) : KeyRinged(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QColor ink;
    QSizeF pad{8, 4}; // spacing step 2 at the sides, step 1 above and below
    // Rounded up so that fractional text widths are not cut: 90.3 of text with 8 at each side asks
    // for 107.
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 2 * pad.width())),
                     int(std::ceil(m.height() + 2 * pad.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isDown() ? 0.7 : 1.0);
        QFont f = font();
        f.setUnderline(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
        // Back to full strength, so the focus ring does not fade with the pressed text.
        p.setOpacity(1);
        if (ringShown())
            brisomar::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4.0, 1, 2,
                                     brisomar::focusRingColorAt(this));
    }
};

} // namespace

FeedbackTab::FeedbackTab(QWidget *child, bool wide, FeedbackNudge *nudge, AppState *store,
                         updates::UpdateNotice *notice, Open open, QWidget *parent)
    : kit::StripAbove(child, parent), _wide(wide), _nudge(nudge), _store(store), _notice(notice),
      _openDrawer(std::move(open)) {
    setObjectName(QStringLiteral("feedback-tab-frame"));
    setAppearMs(220);
    // The nudge reads its count through its own store pointer, so this must come before the first
    // _changed() below.
    if (_nudge)
        _nudge->setStore(store);
    _strip = strip();
    _strip->setObjectName(QStringLiteral("feedback-tab"));
    auto *row = new QHBoxLayout(_strip);
    auto *mark = new brisomar::AppIcon(stelvane::icons::lucide::messageSquareWarning, 15, _strip);
    _mark = mark;
    mark->setObjectName(QStringLiteral("feedback-tab-mark"));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    _words = new kit::OneLine(brisomar::words::t(QStringLiteral("Help us improve Stelvane")), _strip);
    _words->setTextFormat(Qt::PlainText);
    // The sentence asks for no width of its own and takes what the mark, link and close button
    // leave, so a long translation cannot widen the composer.
    _words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_words, 1);
    auto *link = new ShareLink(_strip);
    link->setText(brisomar::words::t(QStringLiteral("Share feedback")));
    link->setAccessibleName(link->text());
    link->setObjectName(QStringLiteral("feedback-tab-open"));
    brisomar::setHapticMark(link, brisomar::HapticKind::light);
    _open = link;
    row->addWidget(link, 0, Qt::AlignVCenter);
    _close = new brisomar::IconTap(stelvane::icons::lucide::x, brisomar::words::t(QStringLiteral("Not now")), _strip);
    _close->setWash(false);
    _close->setObjectName(QStringLiteral("feedback-tab-close"));
    row->addWidget(_close, 0, Qt::AlignVCenter);
    connect(link, &QAbstractButton::clicked, this, [this] {
        // done() signals at once, and a listener may delete this tab in answer. The guard is
        // checked before any member is touched again.
        QPointer<FeedbackTab> self(this);
        if (_nudge)
            _nudge->done();
        if (self && _openDrawer)
            _openDrawer(this);
    });
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (_nudge)
            _nudge->done();
    });
    if (_nudge)
        connect(_nudge.data(), &FeedbackNudge::changed, this, &FeedbackTab::_changed);
    // A narrow tab ignores the update notice, so it has no need to hear from it.
    if (_wide && _notice)
        connect(_notice.data(), &updates::UpdateNotice::changed, this, &FeedbackTab::_changed);
    _changed();
}

// Shown while the nudge is due, except in a wide layout where the update notice is showing. Each
// cause is asked afresh, so calling this too often does no harm.
void FeedbackTab::_changed() {
    showStrip(_nudge && _nudge->due() && !(_wide && _notice && _store && _notice->shownIn(*_store)));
}

bool FeedbackTab::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::LayoutDirectionChange) {
        brisomar::tokenGuard([&] {
            // Without a theme only the styling is skipped; the return leaves the lambda, and
            // _changed() still runs.
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            // The casts here and for the link rest on the constructor, which puts an AppIcon in
            // _mark and a ShareLink in _open.
            static_cast<brisomar::AppIcon *>(_mark)->setColor(tabAccent(*t));
            brisomar::TextOptions o;
            o.weight = QStringLiteral("medium");
            // The words follow the app's text size, as the composer under them does.
            const double sm = t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this);
            _words->setFont(t->textAt(sm, o).font());
            QPalette pal = _words->palette();
            pal.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink")));
            _words->setPalette(pal);
            // The side is already chosen from the layout direction. Without AlignAbsolute Qt would
            // mirror it a second time and put right-to-left words on the left.
            _words->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                                 (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
            auto *link = static_cast<ShareLink *>(_open);
            brisomar::TextOptions b;
            b.weight = QStringLiteral("bold");
            link->setFont(t->textAt(sm, b).font());
            link->ink = t->color(QStringLiteral("app-ink"));
            link->pad = QSizeF(t->space(2), t->space(1));
            // The padding is a plain field, so the layout has to be told that the size hint
            // changed.
            link->updateGeometry();
            _close->setColor(t->color(QStringLiteral("app-ink-2")));
            styleRow(*t, _close);
        });
        _changed();
    }
    return StripAbove::event(e);
}

void FeedbackTab::paintGround(QPainter &p, const Tokens &t, const Ground &ground) {
    const QRectF &box = ground.box;
    const double r = ground.radius;
    const QColor paper = t.color(QStringLiteral("app-paper"));
    const double a = darkPaper(t) ? 0.26 : 0.16;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Runs from the reading start to its end, so the blue end sits on the right in right-to-left
    // layouts.
    QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.topLeft() : box.topRight());
    g.setColorAt(0, over(QColor(0x4F, 0x5B, 0xD5), a, paper));
    g.setColorAt(0.5, over(QColor(0x8B, 0x5C, 0xF6), a, paper));
    g.setColorAt(1, over(QColor(0xEC, 0x48, 0x99), a, paper));
    QPainterPath path;
    // The bottom is pushed down by the radius and then cut off at the box, leaving round corners
    // at the top only. In a box 40 high with radius 12 the lower curves lie between 40 and 52,
    // outside the clip. The half pixel insets centre the one pixel border on whole pixels.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, r), r, r);
    QPainterPath clip;
    clip.addRect(box);
    const QPainterPath shape = path.intersected(clip);
    p.fillPath(shape, g);
    QColor border = tabAccent(t);
    border.setAlphaF(0.35);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

} // namespace quorvel::feedback
