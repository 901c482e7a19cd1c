/*
 * Shows how a chat background will look by stacking three painted levels: the preview paints the
 * page ground, a ChatBackgroundLayer child paints the chosen background, and a second child on top
 * paints the sample talk by calling back into paintSamples. Both children cover the preview's
 * whole rectangle, so its coordinates hold in all of them. Theme and text scale are looked up
 * afresh at paint and size requests, which keeps the drawn conversation and the height asked for
 * in step. The dial-up look goes its own way: the layer is hidden and paintDialup draws the whole
 * panel.
 */
#include "quorvel_screens/looks/background_preview.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"

#include <QEvent>
#include "stelvane_view/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

using brisomar::words::t;

struct SampleLine {
    const char *who; // empty: the user
    const char *text;
};

// Maya, the user, Maya.
constexpr SampleLine kSampleLines[] = {{"Maya", "Are we still on for tonight?"},
                                       {"", "Yes! See you at 7"},
                                       {"Maya", "Perfect 🎉"}};

// A token's text at the app's text size where the preview stands, as the
// conversation it shows would draw it.
QFont previewFont(const brisomar::Tokens &tk, const QString &size, double scale,
                  const QString &weight = QStringLiteral("regular")) {
    return kit::pageText(tk, tk.fontSize(size) * scale, std::nullopt, std::nullopt, false, 0, weight).font();
}

// The sizes every paint and the size hint share.
struct PreviewMetrics {
    double pad, gap, bubbleX, bubbleY, lineHeight, dayHeight, corner;
    QFont body, day;

    static PreviewMetrics of(const brisomar::Tokens &tk, double scale) {
        PreviewMetrics m;
        m.pad = tk.space(3);
        m.gap = tk.space(1);
        m.bubbleX = tk.space(3) + 2;
        m.bubbleY = tk.space(2);
        m.body = previewFont(tk, QStringLiteral("md"), scale);
        m.day = previewFont(tk, QStringLiteral("xs"), scale, QStringLiteral("semibold"));
        // The font's real height wins where it exceeds 1.35 times the text size, so tall glyphs
        // get their room. With a text size of 16 at scale 1 the floor is 21.6; a font 19 high then
        // gives ceil(21.6) = 22.
        m.lineHeight =
            std::ceil(std::max(QFontMetricsF(m.body).height(), tk.fontSize(QStringLiteral("md")) * scale * 1.35));
        m.dayHeight = QFontMetricsF(m.day).height() + 4;
        // Bubble corners stay as they are under every look.
        m.corner = tk.lenOf(QStringLiteral("1.15rem"));
        return m;
    }
    // Has to add up the same steps paintSamples takes down the page, or the last bubble would miss
    // the bottom padding. The 3 is the length of kSampleLines, so a line added there needs a
    // change here. With pad 12, gap 4, dayHeight 20, lineHeight 22 and bubbleY 8 it gives 24 + 20
    // + 4 + 3 * (4 + 22 + 16) = 174.
    double height() const { return 2 * pad + dayHeight + gap + 3 * (gap + lineHeight + 2 * bubbleY); }
};

} // namespace

// Draws over the background layer: the sample conversation, then the rim.
class BackgroundPreviewSamples : public QWidget {
public:
    explicit BackgroundPreviewSamples(BackgroundPreview *preview) : QWidget(preview), _preview(preview) {
        // This widget covers the whole preview, so without the attribute it would take the mouse
        // events meant for what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] { _preview->paintSamples(p); });
    }

private:
    // Not owned: the preview is the parent and deletes this widget along with its other children.
    BackgroundPreview *_preview;
};

BackgroundPreview::BackgroundPreview(ChatBackground background, AppState *state, std::optional<qint64> thread,
                                     QString pictureFolder, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _background(background), _state(state), _thread(thread) {
    setObjectName(QStringLiteral("background-preview"));
    // _background took its copy in the initializer list, so the parameter can be moved from here
    // and speak() still has a value to read. The samples are created after the layer, which stacks
    // them above it.
    _layer = new ChatBackgroundLayer(std::move(background), std::move(pictureFolder), this);
    _samples = new BackgroundPreviewSamples(this);
    // The height is fixed to sizeHint(), so whatever changes the hint must call updateGeometry(),
    // as applyTokens does.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    speak();
}

void BackgroundPreview::setBackground(ChatBackground background) {
    if (background == _background)
        return;
    // Copied first and moved second: both the preview and the layer need the value, the preview
    // for the spoken name, the bubble colours and the rims. The height doesn't depend on the
    // background, so a repaint is enough.
    _background = background;
    _layer->setBackground(std::move(background));
    speak();
    update();
    _samples->update();
}

void BackgroundPreview::setPalette(std::optional<PhonePalette> palette) { _layer->setPalette(std::move(palette)); }

void BackgroundPreview::speak() { setAccessibleName(t(QStringLiteral("How it looks: ")) + _background.label()); }

QSize BackgroundPreview::sizeHint() const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BackgroundPreview *>(this));
    // With no theme to measure by, a plain fixed size stands in.
    if (!tk)
        return {240, 160};
    if (kit::dialup::isDialup(this)) {
        const QFontMetricsF fm(previewFont(*tk, QStringLiteral("md"), stelvane::view::textScaleAt(this)));
        // Four equal rows, the day heading and three lines, with 8 above and 8 below. A font 18
        // high gives 8 + 4 * 22 + 8 = 104. paintDialup insets its rows by 2 * ring + 4, which fits
        // in the 8 as long as the ring is no wider than 2.
        return {240, int(std::ceil(8 + 4 * (fm.height() + 4) + 8))};
    }
    return {240, int(std::ceil(PreviewMetrics::of(*tk, stelvane::view::textScaleAt(this)).height()))};
}

void BackgroundPreview::applyTokens(const brisomar::Tokens &) {
    // A new theme may switch the dial-up look on or off and change the corner radius, neither of
    // which comes with a resize.
    placeLayers();
    updateGeometry();
    update();
    _samples->update();
}

void BackgroundPreview::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeLayers();
}

void BackgroundPreview::placeLayers() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BackgroundPreview *>(this));
    const bool dialup = kit::dialup::isDialup(this);
    // The bevelled chrome shows no background: the sample lies on paper.
    _layer->setVisible(!dialup);
    _layer->setCorner(tk ? tk->radius(QStringLiteral("lg")) : 0);
    // The layer and the samples get the same rectangle, origin included; paintSamples relies on
    // this, as it draws on the samples widget with the preview's rect().
    _layer->setGeometry(rect());
    _samples->setGeometry(rect());
    _samples->raise();
}

void BackgroundPreview::paintEvent(QPaintEvent *) {
    if (kit::dialup::isDialup(this))
        return; // the samples draw the sunken panel
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BackgroundPreview *>(this));
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The ground shows through where the layer paints nothing, as with no background chosen or a
    // picture that didn't load. Its radius is the one given to the layer, so no edge of it peeks
    // out at the corners.
    p.setBrush(tk->color(QStringLiteral("brisomar-bg")));
    const double r = tk->radius(QStringLiteral("lg"));
    p.drawRoundedRect(QRectF(rect()), r, r);
}

void BackgroundPreview::paintSamples(QPainter &p) const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BackgroundPreview *>(this));
    if (!tk)
        return;
    if (kit::dialup::isDialup(this)) {
        paintDialup(p);
        return;
    }
    // Runs from the samples' paintEvent, on their painter. The metrics are built just as in
    // sizeHint(), and y walks down through them from the top padding.
    const PreviewMetrics m = PreviewMetrics::of(*tk, stelvane::view::textScaleAt(this));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool onBackground = !_background.isNone();
    const QRectF inner = QRectF(rect()).adjusted(m.pad, m.pad, -m.pad, -m.pad);
    double y = inner.top();

    // "Today", on a label of the ground where the background is busy.
    {
        p.setFont(m.day);
        const QFontMetricsF fm(m.day);
        const QString day = t(QStringLiteral("Today"));
        const double w = fm.horizontalAdvance(day) + 2 * tk->space(2);
        const QRectF box(inner.center().x() - w / 2, y, w, m.dayHeight);
        // The corner is capped at half the box height, which turns a low label into a pill and
        // keeps the radius from overrunning the box.
        if (_background.busy()) {
            QColor ground = tk->color(QStringLiteral("brisomar-bg"));
            ground.setAlphaF(0.78);
            const double corner = tk->lenOf(QStringLiteral("1rem"));
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawRoundedRect(box, std::min(corner, box.height() / 2), std::min(corner, box.height() / 2));
        }
        p.setPen(tk->color(QStringLiteral("app-ink-3")));
        p.drawText(box, Qt::AlignCenter, day);
        y += m.dayHeight + m.gap;
    }

    const QFontMetricsF fm(m.body);
    p.setFont(m.body);
    const QColor page = tk->color(QStringLiteral("brisomar-bg"));
    for (const SampleLine &line : kSampleLines) {
        const bool mine = *line.who == 0;
        const QString text = t(QString::fromUtf8(line.text));
        // The pair is fill first, text colour second. The user's own colours follow the app state
        // and the conversation, if one is given; the other side's fill depends on whether there is
        // a background at all.
        const ColorPair pair = mine ? backgrounds::myBubble(*tk, _state, _thread)
                                    : ColorPair{backgrounds::theirBubble(*tk, onBackground),
                                                tk->color(QStringLiteral("app-ink"))};
        y += m.gap;
        const double most = inner.width() * 0.9;
        // A bubble hugs its text up to nine tenths of the inner width, after which the text is
        // cut. Inside 216, a text 150 wide with bubbleX 14 gives 178, below the limit of 194.4.
        const double w = std::min(most, fm.horizontalAdvance(text) + 2 * m.bubbleX);
        const double h = m.lineHeight + 2 * m.bubbleY;
        // The user's bubbles sit on the trailing side: right in left-to-right layouts (true !=
        // false), left in right-to-left ones (true != true). The other person's are the mirror of
        // that.
        const bool atRight = mine != rtl;
        const QRectF box(atRight ? inner.right() - w : inner.left(), y, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(pair.first);
        p.drawRoundedRect(box, std::min(m.corner, h / 2), std::min(m.corner, h / 2));
        if (!onBackground && backgrounds::bubbleNeedsRim(pair.first, page)) {
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
            p.setBrush(Qt::NoBrush);
            // The half-unit inset keeps the 1-wide stroke, which is centred on its path, inside
            // the bubble.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), std::min(m.corner, h / 2), std::min(m.corner, h / 2));
        }
        p.setPen(pair.second);
        const QRectF words = box.adjusted(m.bubbleX, 0, -m.bubbleX, 0);
        // Where the bubble hugs its text, the words box is just as wide as the text, so the extra
        // 0.5 keeps a rounding error from eliding a text that fits.
        p.drawText(words, Qt::AlignVCenter | Qt::AlignLeading,
                   fm.elidedText(text, Qt::ElideRight, words.width() + 0.5));
        y += h;
    }

    // The rim, in front of everything.
    const double r = tk->radius(QStringLiteral("lg"));
    p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void BackgroundPreview::paintDialup(QPainter &p) const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BackgroundPreview *>(this));
    // Needs a theme: paintSamples has already checked for one before it calls here.
    const brisomar::DialupColors colors = brisomar::DialupColors::of(*tk);
    const double ring = brisomar::bevel::ringOf(devicePixelRatioF());
    // The painter arrives with antialiasing on, which would blur the straight bevel edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    brisomar::bevel::paint(p, QRectF(rect()), colors, brisomar::BevelStyle::sunken, colors.paper, ring, 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double scale = stelvane::view::textScaleAt(this);
    const QFont body = previewFont(*tk, QStringLiteral("md"), scale);
    const QFontMetricsF fm(body);
    const QRectF inner = QRectF(rect()).adjusted(2 * ring + 6, 2 * ring + 4, -2 * ring - 6, -2 * ring - 4);
    double y = inner.top();
    // Rows take the body font's height, the smaller heading included, to match the four equal rows
    // in sizeHint().
    const double step = fm.height() + 4;
    p.setFont(previewFont(*tk, QStringLiteral("xs"), scale, QStringLiteral("semibold")));
    p.setPen(colors.ink3);
    p.drawText(QRectF(inner.left(), y, inner.width(), step), Qt::AlignCenter, t(QStringLiteral("Today")));
    y += step;
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignLeading;
    for (const SampleLine &line : kSampleLines) {
        const bool mine = *line.who == 0;
        const QString who = mine ? t(QStringLiteral("You")) : QString::fromUtf8(line.who);
        QFont bold = body;
        bold.setBold(true);
        // Measured in bold with the colon and a space but drawn with the colon alone, so the space
        // becomes the gap before the message.
        const double nameWidth = QFontMetricsF(bold).horizontalAdvance(who + QStringLiteral(": "));
        const QRectF row(inner.left(), y, inner.width(), step);
        const QRectF nameBox = rtl ? QRectF(row.right() - nameWidth, y, nameWidth, step)
                                   : QRectF(row.left(), y, nameWidth, step);
        p.setFont(bold);
        p.setPen(mine ? colors.nameMine : colors.nameTheirs);
        p.drawText(nameBox, start, who + QStringLiteral(":"));
        // The message gets what the name leaves of the row, cut from the right in right-to-left
        // layouts and from the left otherwise.
        const QRectF rest = rtl ? row.adjusted(0, 0, -nameWidth, 0) : row.adjusted(nameWidth, 0, 0, 0);
        p.setFont(body);
        p.setPen(colors.ink);
        p.drawText(rest, start,
                   fm.elidedText(t(QString::fromUtf8(line.text)), Qt::ElideRight, rest.width()));
        y += step;
    }
}

} // namespace quorvel
