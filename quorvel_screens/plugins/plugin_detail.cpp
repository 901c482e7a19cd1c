/*
 * Builds the detail page of one plug-in as a tree of widgets from a PluginDetailInputs value.
 * pluginDetail drives it: it picks a bevelled window or a coloured hero for the head, then adds
 * the blocks below in a fixed order through DetailColumn, which sets the gaps. Builders for
 * optional blocks return nullptr when they have nothing to show, and the caller skips them. Nearly
 * all choices turn on in.pack: without one the plug-in is built in, otherwise its kind decides the
 * words, tags and buttons. The inputs are read while the page is built and callbacks are copied
 * into the buttons, so this code has no path that refreshes a page already built.
 */
#include "quorvel_screens/plugins/plugin_detail.h"
#include "quorvel_screens/kit/wrap_layout.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/plugins/shots_strip.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/submit_form.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using stelvane::icons::LucideIcon;

// Makes a wrapping label with no parent; the layout that takes it gives it one. The size name is
// looked up in the tokens unless pixels is given, and either value is multiplied by the text
// scale: 20 pixels at scale 1.5 gives 30. Where the context has no tokens, the label keeps Qt's
// own font and colour.
QLabel *text(const QWidget *context, const QString &words, const char *size, const QColor &colour, int weight = 400,
             double height = 1.45, std::optional<double> pixels = std::nullopt)
{
    auto *label = new QLabel;
    // Plain text is forced because QLabel otherwise guesses the format, and a plug-in's name or
    // description that holds tags would be drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(words);
    label->setWordWrap(true);
    if (const auto t = market_ink::tokensAt(context)) {
        const double px = pixels.value_or(t->fontSize(QString::fromLatin1(size)));
        brisomar::TextStyle style = kit::pageText(*t, px * stelvane::view::textScaleAt(context), colour, height);
        style.weight = weight;
        kit::inkLabel(label, style, colour);
    }
    return label;
}

QLabel *body(const QWidget *c, const QString &w) { return text(c, w, "md", market_ink::token(c, "app-ink", Qt::black)); }
QLabel *small(const QWidget *c, const QString &w) { return text(c, w, "sm", market_ink::token(c, "app-ink-3", Qt::gray), 400, 1.4); }

// The icon lets mouse events through, so a press on it reaches the widget it sits in instead of
// stopping at the drawing.
brisomar::AppIcon *icon(const LucideIcon &i, double size, double stroke, const QColor &colour)
{
    auto *w = new brisomar::AppIcon(i, size);
    w->setStrokeWidth(stroke);
    w->setColor(colour);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// The qualified call reaches the library's lookup and not this function of the same name. A name
// the library doesn't know gives the dot in a circle, so a reach still has a mark.
LucideIcon iconNamed(const QString &name)
{
    return stelvane::icons::iconNamed(name).value_or(lucide::circleDot);
}

// A point's square tile: the soft colour, its corners by the plug-in corner
// rule of the look in force; bare under the bevelled chrome.
class PointTile : public QWidget {
public:
    explicit PointTile(std::optional<QColor> fill) : _fill(fill) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // The corner is worked out at paint time, so a repaint picks up the tokens and rem then in
    // force. With a rem of 16 the length is 0.55 × 16 = 8.8 pixels, which pluginCorner may change;
    // without tokens it is used as it is.
    void paintEvent(QPaintEvent *) override
    {
        // No fill means the bevelled look: nothing is drawn, but the tile keeps its size so the
        // glyph inside stays in line with the other points.
        if (!_fill)
            return;
        const auto t = market_ink::tokensAt(this);
        const double length = 0.55 * market_ink::remAt(this);
        const double r = t ? pluginCorner(*t, length) : length;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*_fill);
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    std::optional<QColor> _fill;
};

// The detail's shared pieces: sections, points and notices.
struct Parts {
    // Used to look up tokens, rem and spacing for the pieces built here; the pieces aren't given
    // it as their parent in these methods.
    QWidget *context;
    QColor hue;
    // The same hue at 14 % opacity, as pluginDetail sets it; it fills the square behind a point's
    // glyph.
    QColor soft;
    // True under the bevelled look. Points then lose their soft fill, and glyphs in points and
    // notices take the app's ink instead of the hue.
    bool bevel;

    // Stacks the children under a heading in the order given, and the new box becomes their
    // parent. The list must hold no null pointers, so callers filter before they get here. An
    // empty key leaves the object name unset.
    QWidget *section(const QString &heading, const QList<QWidget *> &children, const QString &key = {}) const
    {
        auto *box = new QWidget;
        if (!key.isEmpty())
            box->setObjectName(key);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(int(market_ink::spaceAt(context, 2)));
        auto *h = text(context, heading, "md", market_ink::token(context, "app-ink", Qt::black), 600, 1.35);
        // A QLabel reports itself to assistive technology as static text, so the description is
        // what tells a listener that this line is a heading. The plug-in's name is marked in the
        // same way in both heads.
        h->setAccessibleDescription(QStringLiteral("heading"));
        col->addWidget(h);
        for (QWidget *c : children)
            col->addWidget(c);
        return box;
    }

    // One row of glyph and words, used for reaches, additions and setting names alike. The hint is
    // optional: with one, the words turn to weight 500 to stand out from the smaller line below;
    // without one, they stay at 400.
    QWidget *point(const LucideIcon &glyph, const QString &words, const QString &hint = {}) const
    {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(int(market_ink::spaceAt(context, 3)));
        auto *tile = new PointTile(bevel ? std::nullopt : std::optional<QColor>(soft));
        // With a rem of 16 this is 30.4, cut to a square of 30 pixels, which leaves room round the
        // glyph of 15.
        const double side = 1.9 * market_ink::remAt(context);
        tile->setFixedSize(int(side), int(side));
        auto *tl = new QHBoxLayout(tile);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->addWidget(icon(glyph, 15, 2.2, bevel ? market_ink::token(context, "app-ink", Qt::black) : hue), 0, Qt::AlignCenter);
        lay->addWidget(tile, 0, Qt::AlignTop);
        auto *words_ = new QVBoxLayout;
        words_->setSpacing(2);
        words_->addWidget(text(context, words, "md", market_ink::token(context, "app-ink", Qt::black), hint.isEmpty() ? 400 : 500, 1.35));
        if (!hint.isEmpty())
            words_->addWidget(small(context, hint));
        lay->addLayout(words_, 1);
        return row;
    }

    // A notice on the marketplace's card: its mark and words, and what goes under them.
    QWidget *notice(const LucideIcon &glyph, const QString &words, const QString &key, QWidget *under = nullptr) const
    {
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(int(market_ink::spaceAt(context, 2)));
        auto *row = new QHBoxLayout;
        row->setSpacing(int(market_ink::spaceAt(context, 2)));
        row->addWidget(icon(glyph, 18, 2.2, bevel ? market_ink::token(context, "app-ink", Qt::black) : hue), 0, Qt::AlignTop);
        row->addWidget(body(context, words), 1);
        col->addLayout(row);
        // The extra widget, such as the button that ends a pause, is added at its own width on the
        // leading side; without the alignment the column would stretch it across the card.
        if (under)
            col->addWidget(under, 0, Qt::AlignLeading);
        return marketCard(context, content, key);
    }
};

// The detail's column: sections, the settings block, the report button and
// the footer stand 1.5 × space 4 below what precedes them, the rest space 3.
struct DetailColumn {
    QVBoxLayout *lay;
    // Gaps in pixels, kept as fractions and rounded only when they are added. If a space step were
    // 4 pixels, near would be 12 and far 24.
    double near;
    double far;

    // Puts the gap before a widget and not after it, so the first widget gets none and a block
    // that is left out leaves no double gap. The layout's own spacing must be 0, or it would be
    // added to these gaps.
    void add(QWidget *w, bool farBelow = false) const
    {
        if (lay->count() > 0)
            lay->addSpacing(int(std::lround(farBelow ? far : near)));
        lay->addWidget(w);
    }
};

// False for a built-in, which has no pack. Callers rely on this: once it or isStuck has returned
// true, they read in.pack without testing it again.
bool isListing(const PluginDetailInputs &in) { return in.pack && in.pack->kind == PackKind::listing; }
bool isStuck(const PluginDetailInputs &in) { return in.pack && in.pack->kind == PackKind::stuck; }

// The label chips: each searches for its label when the pack page can.
QList<QWidget *> labelChips(QWidget *context, const PluginDetailInputs &in, std::optional<QColor> ground,
                            std::optional<QColor> tagInk, std::optional<QColor> ring)
{
    // The chips come back without a parent for the caller to lay out. A built-in gives an empty
    // list even when it has labels, since the search belongs to the pack page.
    QList<QWidget *> chips;
    if (!in.pack)
        return chips;
    for (const QString &key : in.plugin->labels()) {
        const QString name = PluginDetailWords::labelName(key);
        auto *press = new brisomar::BrisomarPressable;
        press->setObjectName(QStringLiteral("plugins-detail-label-") + key);
        press->setSemanticLabel(QObject::tr("Find plugins for %1").arg(name));
        press->setHaptic(brisomar::HapticKind::light);
        if (in.pack->onLabel) {
            // The callback is copied because the tap comes after this function has returned, when
            // the inputs it refers to may be gone.
            const auto onLabel = in.pack->onLabel;
            press->setOnTap([onLabel, name] { onLabel(name); });
        }
        auto *lay = new QHBoxLayout(press);
        // Level with the tags beside it; the focus ring goes round the pill.
        lay->setContentsMargins(0, 0, 0, 0);
        QWidget *tag = marketTag(context, name, ground, tagInk, ring);
        // The tag covers the whole chip, so without this it would take the mouse and the pressable
        // around it would not see the tap.
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(tag);
        // The pressable is held to the tag's own size, so the area that can be pressed ends where
        // the pill does, even if the row has room to spare.
        press->setPreferredSize(tag->sizeHint());
        press->setFixedSize(tag->sizeHint());
        // An empty painter, because the tag inside draws the whole face; the pressable adds only
        // the press, the focus and the spoken label.
        press->setPainter([](QPainter &, const QRectF &, const brisomar::PressState &) {});
        QPointer<QWidget> pill = tag;
        // Keyboard focus lands on the pressable while the tag draws the pill, so the state is
        // handed on as a property. The tag is also the context of the connection, which Qt
        // therefore drops when the tag is destroyed.
        QObject::connect(press, &brisomar::BrisomarPressable::pressStateChanged, tag, [pill](brisomar::PressState st) {
            if (pill)
                pill->setProperty("focusRing", st.focused);
            if (pill)
                pill->update();
        });
        chips << press;
    }
    return chips;
}

QWidget *reviewedTag(QWidget *context, std::optional<QColor> ground, QColor tagInk, std::optional<QColor> ring)
{
    auto *tag = marketTag(context, QObject::tr("Reviewed"), ground, tagInk, ring);
    // The mark goes in front of the words only if the tag is laid out by a horizontal box. With
    // another layout the cast gives null and the tag shows its words alone.
    if (auto *row = qobject_cast<QHBoxLayout *>(tag->layout())) {
        row->setSpacing(4);
        row->insertWidget(0, icon(lucide::badgeCheck, 13, 2.2, tagInk));
    }
    tag->setObjectName(QStringLiteral("plugins-detail-reviewed"));
    return tag;
}

QWidget *closeControl(QWidget *context, const PluginDetailInputs &in, QColor ground)
{
    auto *press = new brisomar::BrisomarPressable;
    press->setObjectName(QStringLiteral("plugins-detail-close"));
    press->setSemanticLabel(QObject::tr("Close %1").arg(in.plugin->name()));
    press->setHaptic(brisomar::HapticKind::light);
    // The callers build this control only when onClose is set, so it is passed on here without a
    // test.
    press->setOnTap(in.onClose);
    const double side = market_ink::spaceAt(context, 8);
    // The control is 8 pixels larger than the face it paints, 4 on each side. With a side of 32 it
    // measures 40: the margin can be pressed too, and the focus ring has room there instead of
    // being clipped at the widget's edge.
    press->setFixedSize(int(side + 8), int(side + 8));
    const auto tokens = market_ink::tokensAt(context);
    const double corner = tokens ? pluginCorner(*tokens, market_ink::spaceAt(context, 4)) : market_ink::spaceAt(context, 4);
    // The ground and the corner are captured at build time, while the ring's colour is looked up
    // at each paint. The pressable captures itself, which holds because it owns the painter and
    // outlives it.
    press->setPainter([press, ground, corner](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const QRectF face = r.adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(face, corner, corner);
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::x, Qt::white, 2.4, false, false, false);
        p.save();
        // Half of the 16-pixel icon is taken from the centre, so the cross sits in the middle. For
        // a face from 4 to 36 the centre is 20, and the icon runs from 12 to 28.
        p.translate(face.center() - QPointF(8, 8));
        plan.painter.paint(p, QSizeF(16, 16));
        p.restore();
        if (st.focused)
            brisomar::paintFocusRing(p, face, corner, 2, 2, brisomar::focusRingColorAt(press));
    });
    return press;
}

QWidget *wrapRow(const QList<QWidget *> &items, double gap)
{
    auto *row = new QWidget;
    auto *lay = new kit::WrapLayout(row, gap, gap);
    for (QWidget *w : items)
        lay->addWidget(w);
    // A narrower row wraps into more lines, so its height depends on its width, and the policy
    // says so to the layout around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// The head for looks without bevels. It carries the status as a tag, whereas window shows it only
// for a stuck pack and leaves an added plug-in to the mark in actionRow.
QWidget *hero(QWidget *context, const PluginDetailInputs &in, const QString &status)
{
    const double r = market_ink::remAt(context);
    auto *card = new HueCard(context, in.plugin, 12 * r, 0, QPointF(market_ink::spaceAt(context, 16), market_ink::spaceAt(context, 12)), 1.4);
    card->setObjectName(QStringLiteral("plugins-detail-hero"));
    auto *col = new QVBoxLayout(card);
    const double pad = market_ink::spaceAt(context, 5);
    col->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    col->setSpacing(int(market_ink::spaceAt(context, 2)));
    const QColor tagGround = hueTagGround(context);
    auto *top = new QHBoxLayout;
    top->addWidget(glassChip(context, in.plugin, 3.6 * r), 0, Qt::AlignTop);
    top->addStretch(1);
    if (in.onClose)
        top->addWidget(closeControl(context, in, tagGround), 0, Qt::AlignTop);
    col->addLayout(top);
    QColor soft(Qt::white);
    soft.setAlphaF(0.92f);
    auto *name = text(context, in.plugin->name(), "2xl", Qt::white, 700, 1.2);
    name->setAccessibleDescription(QStringLiteral("heading"));
    name->setObjectName(QStringLiteral("plugins-detail-name"));
    col->addWidget(name);
    if (!in.plugin->tagline().isEmpty()) {
        // At most 68 % of the width: the big symbol shows beside it.
        auto *line = new QHBoxLayout;
        // The spacing is 0 so that the stretches of 68 and 32 share the whole line: of 300 pixels
        // the tagline gets about 204 and the empty part 96.
        line->setSpacing(0);
        QLabel *tagline = text(context, in.plugin->tagline(), "md", soft, 400, 1.35);
        tagline->setObjectName(QStringLiteral("plugins-detail-tagline"));
        line->addWidget(tagline, 68);
        line->addStretch(32);
        col->addLayout(line);
    }
    auto *source = text(context, PluginDetailWords::source(*in.plugin, in.pack), "sm", soft, 500, 1.35);
    source->setObjectName(QStringLiteral("plugins-detail-source"));
    col->addWidget(source);
    QColor ringC(Qt::white);
    ringC.setAlphaF(0.22f);
    QList<QWidget *> tags;
    // A listing gets no status tag, since the main button below already says whether it can be
    // added or is being added.
    if (!isListing(in)) {
        QWidget *s = marketTag(context, status, tagGround, QColor(Qt::white), ringC);
        s->setObjectName(QStringLiteral("plugins-detail-status"));
        tags << s;
    }
    // The reviewed tag goes to listings and store packs. A pack in development gets its own tag
    // below instead, and a stuck pack gets neither; its status tag says that it isn't working.
    if (in.pack && (in.pack->kind == PackKind::listing || in.pack->kind == PackKind::store))
        tags << reviewedTag(context, tagGround, Qt::white, ringC);
    if (in.pack && in.pack->kind == PackKind::dev) {
        QWidget *d = marketTag(context, QObject::tr("In development · not reviewed"), tagGround, QColor(Qt::white), ringC);
        d->setObjectName(QStringLiteral("plugins-detail-dev"));
        tags << d;
    }
    tags << marketTag(context, PluginsRules::shelfLabel(in.plugin->shelf()), tagGround, QColor(Qt::white), ringC);
    tags << labelChips(context, in, tagGround, QColor(Qt::white), ringC);
    col->addWidget(wrapRow(tags, market_ink::spaceAt(context, 1)));
    return card;
}

// The bevelled window's counterpart of text: it takes a size in pixels directly, without the token
// sizes or the text scale, and cuts a fraction off. The colour goes in through the palette's
// window text, which a QLabel draws with.
QLabel *pixelText(const QString &words, double px, const QColor &colour, bool bold)
{
    auto *label = new QLabel(words);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(int(px));
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// The head for the bevelled look: a title bar with the shelf's name over a row of tile and words.
// It gives its source and development labels the same object names as hero, so a lookup by name
// works in either look.
QWidget *window(QWidget *context, const PluginDetailInputs &in, const QString &status)
{
    const auto t = market_ink::tokensAt(context);
    const brisomar::DialupColors d = t ? brisomar::DialupColors::of(*t) : brisomar::DialupColors{};
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    brisomar::TitleBarParts parts =
        brisomar::TitleBarParts::titled(QObject::tr("%1 plugin").arg(PluginsRules::shelfLabel(in.plugin->shelf())));
    parts.mark = icon(pluginIcon(*in.plugin), 16, 2.2, d.titlebarInk);
    // Both close fields are left at their defaults when the page can't be closed, matching hero,
    // which then leaves out its close control.
    if (in.onClose) {
        parts.onClose = in.onClose;
        parts.closeLabel = QObject::tr("Close %1").arg(in.plugin->name());
    }
    col->addWidget(new brisomar::TitleBar(std::move(parts)));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new PluginTile(in.plugin, 48), 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    auto *name = pixelText(in.plugin->name(), 17, d.onChrome, true);
    name->setAccessibleDescription(QStringLiteral("heading"));
    nameRow->addWidget(name);
    if (in.pack && (in.pack->kind == PackKind::listing || in.pack->kind == PackKind::store))
        nameRow->addWidget(reviewedTag(context, QColor(Qt::transparent), d.onChrome, std::nullopt));
    nameRow->addStretch(1);
    words->addLayout(nameRow);
    if (!in.plugin->tagline().isEmpty())
        words->addWidget(pixelText(in.plugin->tagline(), 15, d.onChrome, false));
    auto *source = pixelText(PluginDetailWords::source(*in.plugin, in.pack), 13, d.onChrome, false);
    source->setObjectName(QStringLiteral("plugins-detail-source"));
    words->addWidget(source);
    if (in.pack) {
        if (const auto chips = labelChips(context, in, std::nullopt, std::nullopt, std::nullopt); !chips.isEmpty())
            words->addWidget(wrapRow(chips, 4));
        if (in.pack->kind == PackKind::dev) {
            auto *dev = kit::sunken(pixelText(QObject::tr("In development · not reviewed"), 13, d.onChrome, true), 4);
            dev->setObjectName(QStringLiteral("plugins-detail-dev"));
            words->addWidget(dev, 0, Qt::AlignLeading);
        }
        // Only a stuck pack shows its status here. actionRow's added mark has the same object name
        // but is skipped for stuck packs, so the page holds at most one widget of that name.
        if (in.pack->kind == PackKind::stuck) {
            auto *s = pixelText(status, 13, d.onChrome, true);
            s->setObjectName(QStringLiteral("plugins-detail-status"));
            words->addWidget(s);
        }
    }
    row->addLayout(words, 1);
    col->addLayout(row);
    auto *frame = new kit::Bevel(brisomar::BevelStyle::raised, inner, 2, 0);
    frame->setObjectName(QStringLiteral("plugins-detail-window"));
    return frame;
}

} // namespace

// Stuck is tested before on: a pack that is switched on but can't run reads as not working, not as
// added.
QString PluginDetailWords::status(const PluginDetailInputs &in)
{
    if (isStuck(in))
        return QObject::tr("Not working");
    return in.on ? QObject::tr("Added") : QObject::tr("Not added");
}

// No pack means built in, whatever developer the plug-in names. For packs the developer comes
// first when there is one: a store pack by "dev1" gives "By @dev1" and the review on a second
// line, and without a developer the review stands alone.
QString PluginDetailWords::source(const QuorvelPlugin &plugin, const std::optional<PackPage> &pack)
{
    if (!pack)
        return QObject::tr("Built in");
    const auto dev = plugin.developer();
    const QString by = dev ? QObject::tr("By @%1").arg(*dev) : QString();
    // The switch has no default, so a compiler that warns about unhandled enum values will point
    // here when a kind is added. hint is built in the same way.
    switch (pack->kind) {
    case PackKind::dev:
        return dev ? by + QObject::tr(" · In development · not reviewed") : QObject::tr("In development · not reviewed");
    case PackKind::listing:
    case PackKind::store:
        return dev ? by + QLatin1Char('\n') + QObject::tr("Reviewed by Stelvane") : QObject::tr("Reviewed by Stelvane");
    case PackKind::stuck:
        return dev ? by : QObject::tr("From the Marketplace");
    }
    return by;
}

// Singular and plural are separate strings, and a count of zero is left out. One problem and three
// warnings give "1 problem, 3 warnings"; two zeros give an empty string, which actionRow avoids by
// asking only when a count is above zero.
QString PluginDetailWords::problems(int problems, int warnings)
{
    QStringList parts;
    if (problems > 0)
        parts << (problems == 1 ? QObject::tr("1 problem") : QObject::tr("%1 problems").arg(problems));
    if (warnings > 0)
        parts << (warnings == 1 ? QObject::tr("1 warning") : QObject::tr("%1 warnings").arg(warnings));
    return parts.join(QStringLiteral(", "));
}

// For a built-in the words depend on whether it is on; for a pack they depend on its kind alone.
// sideWord fills the gap in the sentence, so it must read well after "this".
QString PluginDetailWords::hint(const PluginDetailInputs &in)
{
    if (!in.pack)
        return in.on ? QObject::tr("Added. Removed, it does nothing until it is added again, and keeps your choices for it.")
                     : QObject::tr("Built in: adding it is a switch, and removing it keeps your choices for it.");
    switch (in.pack->kind) {
    case PackKind::listing:
        return QObject::tr("From the Marketplace: reviewed before it was listed. Adding it asks first, and it works on "
                           "this %1 alone.")
            .arg(in.sideWord);
    case PackKind::store:
    case PackKind::stuck:
        return QObject::tr("From the Marketplace. Removing it deletes it from this %1; your choices for it are kept.")
            .arg(in.sideWord);
    case PackKind::dev:
        return QObject::tr("Loaded in Developer mode: not reviewed. It runs only while Developer mode is on.");
    }
    return {};
}

QString PluginDetailWords::footer(const PluginDetailInputs &in)
{
    const QString shelf = PluginsRules::shelfLabel(in.plugin->shelf());
    const QString alone = QObject::tr("on this %1 alone").arg(in.sideWord);
    if (!in.pack)
        return shelf + QObject::tr(" · built in · ") + alone;
    QStringList parts{shelf};
    // The version in the pack's own data wins over the one the plug-in reports, and an empty one
    // is left out. A pack at 1.2 by "dev1" with "computer" as sideWord ends in "version 1.2 · by
    // @dev1 · on this computer alone".
    const QString version = in.pack->pack ? in.pack->pack->version : in.plugin->version().value_or(QString());
    if (!version.isEmpty())
        parts << QObject::tr("version %1").arg(version);
    if (const auto dev = in.plugin->developer())
        parts << QObject::tr("by @%1").arg(*dev);
    parts << alone;
    return parts.join(QStringLiteral(" · "));
}

// A key that the table doesn't hold is returned unchanged, so the chip shows the bare key instead
// of an empty pill.
QString PluginDetailWords::labelName(const QString &key)
{
    for (const auto &[k, name] : market::SubmitForm::tagTable()) {
        if (k == key)
            return name;
    }
    return key;
}

namespace {

QWidget *mainButton(QWidget *context, const PluginDetailInputs &in)
{
    MarketButtonFields b;
    b.large = true;
    const QString id = in.plugin->id();
    const QString name = in.plugin->name();
    // Fills in the add button for listings and for plug-ins that are switched off. It captures by
    // reference, which holds because it is called only within this function. The action may be
    // empty; the button is then still built, with the same label and key.
    const auto add = [&](std::function<void()> action) {
        b.label = QObject::tr("Add to Stelvane");
        b.look = MarketButtonLook::filled;
        b.colour = hueOf(context, in.plugin->hue());
        b.ink = QColor(Qt::white);
        b.icon = &lucide::plus;
        b.semantic = QObject::tr("Add %1").arg(name);
        b.action = std::move(action);
        b.key = QStringLiteral("plugins-add-") + id;
    };
    const auto onSwitch = in.onSwitch;
    // The order of the branches matters. Listings are settled first, so they never reach the
    // Remove branch even if on is set, and a listing being added gets a label without an action,
    // so a second press can't start it again.
    if (isListing(in) && in.pack->adding) {
        b.label = QObject::tr("Adding…");
        b.colour = hueOf(context, in.plugin->hue());
        b.ink = QColor(Qt::white);
        b.key = QStringLiteral("plugins-adding-") + id;
    } else if (isListing(in)) {
        // A reason in whyNot takes the action away, and pluginDetail prints that reason under the
        // buttons unless a notice has already given it.
        add(in.pack->whyNot ? std::function<void()>() : in.pack->onAdd);
    } else if (isStuck(in) || in.on) {
        b.label = QObject::tr("Remove");
        b.look = MarketButtonLook::ring;
        b.icon = &lucide::minus;
        b.semantic = QObject::tr("Remove %1").arg(name);
        if (onSwitch)
            b.action = [onSwitch] { onSwitch(false); };
        b.key = QStringLiteral("plugins-remove-") + id;
    } else {
        std::function<void()> on;
        // noTexts holds back only switching on. A plug-in that is already on takes the branch
        // above and can still be removed.
        if (onSwitch && !(in.pack && in.pack->noTexts))
            on = [onSwitch] { onSwitch(true); };
        add(std::move(on));
    }
    return marketButton(context, std::move(b));
}

QWidget *actionRow(QWidget *context, const PluginDetailInputs &in)
{
    QList<QWidget *> items;
    // The bevelled window has no added status of its own, so the mark stands beside the buttons
    // here. Listings aren't added yet and stuck packs already show their status in the window, so
    // both are left out.
    if (MarketLook::bevel(context) && in.on && !isListing(in) && !isStuck(in)) {
        QWidget *mark = marketAdded(context, in.plugin->name());
        mark->setObjectName(QStringLiteral("plugins-detail-status"));
        items << mark;
    }
    items << mainButton(context, in);
    if (in.pack && in.pack->onReload) {
        MarketButtonFields r;
        r.label = QObject::tr("Reload");
        r.look = MarketButtonLook::ring;
        r.icon = &lucide::refreshCw;
        r.large = true;
        r.action = in.pack->onReload;
        r.key = QStringLiteral("plugins-reload-") + in.plugin->id();
        items << marketButton(context, std::move(r));
    }
    if (in.pack && (in.pack->problems > 0 || in.pack->warnings > 0)) {
        MarketButtonFields p;
        p.label = PluginDetailWords::problems(in.pack->problems, in.pack->warnings);
        p.look = MarketButtonLook::ring;
        // One problem is enough for the warning triangle, however many warnings there are. With no
        // problems and two warnings the button shows the info mark and "2 warnings".
        p.icon = in.pack->problems > 0 ? &lucide::triangleAlert : &lucide::info;
        p.large = true;
        p.action = in.pack->onProblems;
        p.key = QStringLiteral("plugins-problems-") + in.plugin->id();
        items << marketButton(context, std::move(p));
    }
    QWidget *row = wrapRow(items, market_ink::spaceAt(context, 2));
    row->setObjectName(QStringLiteral("plugins-detail-actions"));
    return row;
}

// "How it looks": a built-in's or a pack in development's live preview, else
// the screenshots of a listing or store pack.
QWidget *looks(const Parts &parts, const PluginDetailInputs &in)
{
    // A pack in development without a preview falls through to the tests below, which then return
    // nullptr for it, since its kind is neither listing nor store.
    if (!in.pack || in.pack->kind == PackKind::dev) {
        if (QWidget *preview = pluginPreview(parts.context, *in.plugin))
            return parts.section(QObject::tr("How it looks"),
                                 {marketCard(parts.context, preview, QStringLiteral("plugins-detail-preview"))});
    }
    // Screenshots need both their list and the callback that supplies them. A built-in without a
    // preview ends here as well, because it has no pack.
    if (!in.pack || !in.pack->pack || !in.pack->shotOf || in.pack->pack->shots.isEmpty())
        return nullptr;
    if (in.pack->kind != PackKind::listing && in.pack->kind != PackKind::store)
        return nullptr;
    auto *strip = new ShotsStrip(in.pack->pack->shots, in.pack->shotOf);
    strip->setObjectName(QStringLiteral("plugins-detail-shots"));
    return parts.section(QObject::tr("How it looks"), {strip});
}

QWidget *reads(const Parts &parts, const PluginDetailInputs &in)
{
    QList<QWidget *> points;
    const auto reaches = in.plugin->reaches();
    for (const PluginReach &r : reaches)
        points << parts.point(iconNamed(r.icon), r.title, r.text);
    // Only a built-in gets this closing promise, and its hint depends on what stands above it.
    // With two reaches there are three points and the last says that nothing else leaves; with
    // none it is the sole point and says that nothing is sent.
    if (!in.pack) {
        points << parts.point(lucide::shieldCheck, QObject::tr("Runs on this %1").arg(in.sideWord),
                              reaches.isEmpty()
                                  ? QObject::tr("It works on what is on the screen, here, and sends nothing anywhere.")
                                  : QObject::tr("Nothing else leaves it, and nothing is kept past the app being closed "
                                                "unless it says so above."));
    }
    return parts.section(QObject::tr("What it reads and keeps"), points, QStringLiteral("plugins-detail-privacy"));
}

// Rows inside a settings pane scope that carries the finder and the seek,
// in the plug-in's own hue.
QWidget *paneOf(const PluginDetailInputs &in, const QList<QWidget *> &rows, double gap)
{
    // The layers are tint, then scope, then column, so the rows sit beneath both the hue and the
    // pane's finder. The returned tint is the outermost widget and the one to place in a layout.
    auto *scope = new kit::SettingsPaneScope(kit::SettingsPane::of(in.finder, in.seek.has_value(), in.seek));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(gap));
    for (QWidget *row : rows)
        col->addWidget(row); // a settings row registers itself with the finder by its title
    scope->setContent(column);
    auto *tint = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), in.plugin->hue()}});
    tint->setObjectName(QStringLiteral("plugins-detail-settings-hue"));
    tint->setContent(scope);
    return tint;
}

// One findable row per declared setting, registered with the finder.
QWidget *findableNames(const Parts &parts, const PluginDetailInputs &in)
{
    QList<QWidget *> rows;
    for (const QString &label : in.declared)
        rows << new kit::SettingsFindableMark(label, parts.point(lucide::slidersHorizontal, label));
    return paneOf(in, rows, market_ink::spaceAt(parts.context, 2));
}

QWidget *settings(const Parts &parts, const PluginDetailInputs &in)
{
    // The cases are tried in order: a stuck pack shows nothing, a plug-in that is on shows its
    // rows, a listing shows the names of its settings, and one that is off but declares settings
    // gets a line saying where they will be.
    if (isStuck(in))
        return nullptr;
    if (in.on && (!in.settingsRows.isEmpty() || !in.declared.isEmpty())) {
        QList<QWidget *> children;
        if (in.summary) {
            QLabel *sum = small(parts.context, QObject::tr("Set to: %1").arg(*in.summary));
            sum->setObjectName(QStringLiteral("plugins-detail-summary"));
            children << sum;
        }
        // Real rows win. When there are none, the declared names stand in for them, so the finder
        // still has something to land on. The rows get no gap between them, while the names are
        // set apart.
        children << (in.settingsRows.isEmpty() ? findableNames(parts, in) : paneOf(in, in.settingsRows, 0));
        return parts.section(QObject::tr("Its settings"), children, QStringLiteral("plugins-detail-settings"));
    }
    if (isListing(in) && in.pack->pack) {
        QList<QWidget *> names;
        for (const PackSetting &s : in.pack->pack->settings) {
            // Headings only divide the list and can't be set, so they are dropped. A pack whose
            // settings are nothing but headings leaves the list empty and gets no section.
            if (s.type != u"heading")
                names << parts.point(lucide::slidersHorizontal, s.label);
        }
        if (!names.isEmpty())
            return parts.section(QObject::tr("Its settings"), names, QStringLiteral("plugins-detail-settings-names"));
        return nullptr;
    }
    if (!in.on && !in.declared.isEmpty())
        return parts.section(QObject::tr("Its settings"), {small(parts.context, QObject::tr("Once it is added, its settings are here."))});
    return nullptr;
}

QWidget *support(QWidget *context, const Parts &parts, const PluginDetailInputs &in)
{
    if (!in.pack || !in.pack->pack || !in.pack->pack->support || in.pack->pack->support->isEmpty())
        return nullptr;
    const QString address = *in.pack->pack->support;
    MarketButtonFields b;
    b.label = address;
    b.look = MarketButtonLook::ring;
    // This chooses the icon and nothing else; the action is onSupport in both cases. An @ without
    // :// is taken for a mail address and gets the copy mark, while a web link with an @ in its
    // path keeps the link mark.
    b.icon = address.contains(u'@') && !address.contains(QStringLiteral("://")) ? &lucide::copy : &lucide::link;
    b.action = in.pack->onSupport;
    b.key = QStringLiteral("plugins-detail-support-button");
    return parts.section(QObject::tr("Help from the developer"), {marketButton(context, std::move(b))},
                         QStringLiteral("plugins-detail-support"));
}

// The two notices don't depend on each other: a pack that is paused and also finds no texts here
// shows both, the pause first. They stand between the head and the buttons, so the reason is read
// before the button it affects.
void addNotices(const DetailColumn &col, QWidget *context, const Parts &parts, const PluginDetailInputs &in)
{
    if (!in.pack)
        return;
    if (in.pack->paused) {
        MarketButtonFields b;
        b.label = QObject::tr("Turn it back on");
        b.look = MarketButtonLook::ring;
        b.action = in.pack->onUnpause;
        b.key = QStringLiteral("market-unpause-") + in.plugin->id();
        col.add(parts.notice(lucide::pause, QObject::tr("Paused: it was slowing the app down."),
                                    QStringLiteral("plugins-detail-paused"), marketButton(context, std::move(b))));
    }
    if (in.pack->noTexts)
        col.add(parts.notice(lucide::info,
                                    QObject::tr("This plugin sorts texts, which this %1 doesn't have.").arg(in.sideWord),
                                    QStringLiteral("plugins-detail-nohere")));
}

} // namespace

// Returns nullptr for a plug-in without a preview, which callers must test. The widget it makes
// has no parent yet; looks hands it to a card.
QWidget *pluginPreview(QWidget *context, const QuorvelPlugin &plugin)
{
    if (plugin.id() != u"translate")
        return nullptr;
    return new plugin_cards::TranslatePreview(hueOf(context, plugin.hue()));
}

// Returns a box without a parent, which the caller must place or delete. in.plugin is used from
// the first lines on without a test, so it must not be null.
QWidget *pluginDetail(QWidget *context, PluginDetailInputs in)
{
    const bool bevel = MarketLook::bevel(context);
    QColor soft = hueOf(context, in.plugin->hue());
    soft.setAlphaF(0.14f);
    const Parts parts{context, hueOf(context, in.plugin->hue()), soft, bevel};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("plugins-detail-") + in.plugin->id());
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    // Zero, because DetailColumn puts in the gaps itself and needs two different sizes, which one
    // layout spacing can't give.
    col->setSpacing(0);
    const DetailColumn column{col, market_ink::spaceAt(context, 3), 1.5 * market_ink::spaceAt(context, 4)};
    const QString status = PluginDetailWords::status(in);
    column.add(bevel ? window(context, in, status) : hero(context, in, status));
    addNotices(column, context, parts, in);
    column.add(actionRow(context, in));
    // The notice already says it when texts are the reason.
    const QString noTexts = QObject::tr("This plugin sorts texts, which this %1 doesn't have.").arg(in.sideWord);
    // The reasons are compared as translated text, so the sentence must stay word for word the
    // same here, in addNotices and in the whyNot passed in. If one differs, the page gives the
    // reason twice. Another reason is still shown, even when noTexts is set.
    if (in.pack && in.pack->whyNot && !(in.pack->noTexts && *in.pack->whyNot == noTexts)) {
        QLabel *why = small(context, *in.pack->whyNot);
        why->setObjectName(QStringLiteral("plugins-detail-whynot"));
        column.add(why);
    }
    QLabel *hint = small(context, PluginDetailWords::hint(in));
    hint->setObjectName(QStringLiteral("plugins-detail-hint"));
    column.add(hint);
    if (!in.plugin->description().isEmpty())
        column.add(parts.section(QObject::tr("What it does"), {body(context, in.plugin->description())}), true);
    if (QWidget *shots = looks(parts, in))
        column.add(shots, true);
    if (in.pack && in.pack->pack && !in.pack->pack->whatsNew.isEmpty())
        column.add(parts.section(QObject::tr("What's new in %1").arg(in.pack->pack->version),
                                 {body(context, in.pack->pack->whatsNew)}, QStringLiteral("plugins-detail-whatsnew")),
                   true);
    if (const QStringList adds = in.plugin->adds(); !adds.isEmpty()) {
        QList<QWidget *> points;
        for (const QString &a : adds)
            points << parts.point(lucide::check, a);
        column.add(parts.section(QObject::tr("What it adds"), points), true);
    }
    // Shown only for a pack that brings sections of its own, where a text could match both the
    // pack and a built-in plug-in; the line says which of them keeps it.
    if (in.pack && in.pack->pack && !in.pack->pack->sections.isEmpty()) {
        QLabel *first = small(context, QObject::tr("Built-in plugins sort first: a text Codes, Spam filter or a kind of "
                                                   "Kinds of text takes stays theirs."));
        first->setObjectName(QStringLiteral("plugins-detail-first"));
        column.add(first);
    }
    column.add(reads(parts, in), true);
    if (QWidget *s = settings(parts, in))
        column.add(s, true);
    if (QWidget *help = support(context, parts, in))
        column.add(help, true);
    if (in.pack && in.pack->onReport) {
        MarketButtonFields r;
        r.label = QObject::tr("Report this plugin");
        r.look = MarketButtonLook::ring;
        r.icon = &lucide::flag;
        r.action = in.pack->onReport;
        r.key = QStringLiteral("plugins-report-") + in.plugin->id();
        // The column stretches what it is given to the full width, so the button goes into a
        // holder that keeps it at its own width on the leading side.
        auto *holder = new QWidget;
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(marketButton(context, std::move(r)), 0, Qt::AlignLeading);
        column.add(holder, true);
    }
    QLabel *foot = small(context, PluginDetailWords::footer(in));
    foot->setObjectName(QStringLiteral("plugins-detail-footer"));
    column.add(foot, true);
    return box;
}

} // namespace quorvel::plugins_screens
