/*
 * Builds the plug-ins page: a head with a coloured band and a search field, a body of chips and
 * shelves, and a detail that is a side pane on a wide page and a pushed page on a narrow one. A
 * change of settings, catalogue or installed plug-ins queues rebuild(), which remakes head, body
 * and pane from the inputs and the fields for search, chip and open plug-in; place() then sets the
 * geometry. Typing or choosing a chip remakes the body alone. Callbacks given to cards and flows
 * hold the page weakly, because they can outlive it.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/kit/wrap_layout.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_screens/plugins/plugin_sync_section.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/market_flows.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/pack_page.h"
#include "quorvel_screens/plugins/plugin_detail.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/plugins/shots_strip.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::plugins_screens {

namespace {

using stelvane::icons::LucideIcon;
namespace lucide = stelvane::icons::lucide;

constexpr const char *kPaneId = "plugins";

brisomar::TokensPtr tokensAt(QWidget *w) { return brisomar::BrisomarTheme::maybeOf(w); }

double remAt(QWidget *w)
{
    const auto t = tokensAt(w);
    return t ? t->lenOf(QStringLiteral("1rem")) : 16;
}

QColor colorAt(QWidget *w, const char *name, QColor fallback)
{
    const auto t = tokensAt(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

// A label of plain text in a token size and ink.
QLabel *plainLabel(QWidget *context, const QString &text, const char *size, const QColor &ink, int weight = 400,
                   bool wrap = true)
{
    auto *label = new QLabel;
    // Plain text, so markup in the words, such as a sought text repeated in a message, shows as
    // typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    if (const auto t = tokensAt(context)) {
        brisomar::TextStyle style = kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(context), ink, 1.35);
        style.weight = weight;
        kit::inkLabel(label, style, ink);
    } else {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ink);
        label->setPalette(pal);
    }
    return label;
}

// Words in a token size and ink, one line every size × leading; styled
// again whenever the theme or the text size changes.
class LeadedText : public brisomar::ExactLinesText {
public:
    // Styled at once from the page's theme, so that it is laid out at its
    // own size from the start.
    LeadedText(QWidget *context, const QString &text, const char *size, const char *ink, double leading)
        : brisomar::ExactLinesText(text), _size(QString::fromLatin1(size)), _ink(QString::fromLatin1(ink)),
          _leading(leading) {
        restyle(context);
    }

protected:
    bool event(QEvent *e) override {
        // A new parent can bring another theme or text size, so it counts like a style change.
        if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange)
            restyle(this);
        return brisomar::ExactLinesText::event(e);
    }

private:
    void restyle(QWidget *at) {
        const auto t = tokensAt(at);
        if (!t)
            return;
        // With a 14 pixel font and leading 1.4, a line is 19.6 pixels high; the text scale is in
        // px already, so lines grow with the words.
        const double px = t->fontSize(_size) * stelvane::view::textScaleAt(at);
        setTextStyle(kit::pageText(*t, px, t->color(_ink), _leading), px * _leading, std::nullopt);
    }
    QString _size, _ink;
    double _leading;
};

// The coloured band at the head of the page.
class PluginsBand : public QWidget {
public:
    // Words go into a column laid out by Qt, while the tiles are free children that resizeEvent()
    // places beside them. Sizes are read from context, since the band itself has no parent yet.
    PluginsBand(QList<std::shared_ptr<QuorvelPlugin>> plugins, int added, bool wide, QWidget *context,
                bool compact = false)
        : _plugins(std::move(plugins)), _wide(wide && !compact), _compact(compact)
    {
        setObjectName(QStringLiteral("plugins-band"));
        const double rem = remAt(context);
        const auto t = tokensAt(context);
        _inset = t ? t->space(_compact ? 4 : _wide ? 6 : 5) : 20;
        _end = _compact ? (t ? t->space(8) : 32) : 0;
        _minHeight = (_compact ? 5.5 : _wide ? 12 : 11) * rem;
        setMinimumHeight(int(_minHeight));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto *column = new QVBoxLayout(this);
        column->setSpacing(0);
        column->addStretch(1);
        const QColor white(Qt::white);
        auto *title = plainLabel(context, tr("Plugins"), _compact ? "xl" : _wide ? "3xl" : "2xl", white, 700, false);
        title->setObjectName(QStringLiteral("plugins-band-title"));
        column->addWidget(title);
        if (_compact) {
            column->addSpacing(int(0.1 * rem));
        } else {
            column->addSpacing(int(t ? t->space(1) : 4));
            QColor soft = white;
            soft.setAlphaF(0.92);
            // At most four lines, the last cut with an ellipsis.
            auto *line = marketLines(context, PluginsRules::pluginsLine(),
                                     t ? t->fontSize(QString::fromLatin1(_wide ? "md" : "sm")) : 14, soft, 4);
            line->setObjectName(QStringLiteral("plugins-band-line"));
            column->addWidget(line);
            column->addSpacing(int(t ? t->space(3) : 12));
        }
        QColor faint = white;
        faint.setAlphaF(0.82);
        // One line, cut with an ellipsis where the band ends.
        auto *count = marketLine(context, PluginsRules::countText(int(_plugins.size()), added),
                                 t ? t->fontSize(QString::fromLatin1(_compact ? "sm" : "xs")) : 12, faint, 600);
        count->setObjectName(QStringLiteral("plugins-band-count"));
        column->addWidget(count);
        if (_compact) {
            column->addStretch(1); // the lines in the middle
            _chevron = new brisomar::AppIcon(lucide::chevronRight, 20, this);
            _chevron->setStrokeWidth(2.2);
            _chevron->setColor(white);
            _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        _tiles.clear();
        // These limits match the lengths of the three tables in placement(), which is indexed
        // without a check; a longer row of tiles needs more table entries.
        const int shown = std::min<int>(int(_plugins.size()), _compact ? 3 : _wide ? 7 : 4);
        for (int i = 0; i < shown; ++i)
            _tiles << new PluginTile(_plugins[i], placement(i).size * rem, placement(i).turn, true, this);
        // Tall enough for its words at the app's text size.
        column->setContentsMargins(0, int(_inset), 0, int(_inset));
        // The margins must be in before minimumSize() is asked, or the height would leave out the
        // insets.
        _minHeight = std::max(_minHeight, double(column->minimumSize().height()));
        setMinimumHeight(int(std::ceil(_minHeight)));
    }

protected:
    struct Place {
        double x, y, size, turn;
    };
    // x and y are shares of the free room in the tile field, counted from the end edge and from
    // the top; size is in rems and turn in radians.
    Place placement(int i) const
    {
        static const Place wide[] = {{0.0, 0.0, 3.6, -0.1}, {0.35, 0.5, 3.0, 0.08}, {0.2, 1.0, 2.6, 0.12},
                                     {0.5, 0.0, 2.4, 0.06}, {0.95, 0.5, 2.2, -0.1}, {0.65, 1.0, 2.6, -0.04},
                                     {1.0, 0.0, 2.0, 0.1}};
        static const Place normal[] = {{0.0, 0.0, 3.6, -0.1}, {1.0, 0.25, 3.0, 0.08}, {0.15, 1.0, 2.6, 0.12},
                                       {0.62, 1.0, 2.4, 0.06}};
        static const Place compact[] = {{0.0, 0.0, 2.6, -0.1}, {0.5, 1.0, 2.2, 0.1}, {1.0, 0.1, 2.0, -0.06}};
        return _compact ? compact[i] : _wide ? wide[i] : normal[i];
    }
    // The part of the width kept for tiles: a wide band of 1000 gives 400, one of 1200 stops at
    // 420; a normal band of 400 gives 168.
    double field() const
    {
        if (_compact)
            return std::min(0.36 * width(), 9 * remAt(const_cast<PluginsBand *>(this)));
        return _wide ? std::min(0.4 * width(), 420.0) : 0.42 * width();
    }

    void resizeEvent(QResizeEvent *) override
    {
        const double p = _inset;
        const double f = field();
        layout()->setContentsMargins(0, 0, 0, 0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The words keep to what the tile field leaves: W − F − p − E.
        const int start = int(p), end = int(f + _end);
        // With an inset of 24, a wide band of 1000 gives the words a margin of 24 on the start
        // side and 400 on the end side; the two change places in a right-to-left layout.
        layout()->setContentsMargins(rtl ? end : start, int(p), rtl ? start : end, int(p));
        const double rem = remAt(this);
        if (_chevron) {
            const double side = 20, gap = tokensAt(this) ? tokensAt(this)->space(3) : 12;
            const double x = rtl ? gap : width() - gap - side;
            _chevron->setGeometry(int(x), int((height() - side) / 2), int(side), int(side));
        }
        for (int i = 0; i < _tiles.size(); ++i) {
            const Place at = placement(i);
            const double s = at.size * rem;
            // A worked tile in a wide band of 1000 by 200, inset 24, 16 pixels to the rem: the
            // second has s = 48, freeW = 376 - 48 = 328 and freeH = 152 - 48 = 104. So top is 24 +
            // 52 = 76 and left is 1000 - 138.8 - 48 = 813.2. The bounds at zero keep a small band
            // from pushing tiles past the inset.
            const double freeW = std::max(0.0, std::max(0.0, f - p) - s);
            const double freeH = std::max(0.0, std::max(0.0, height() - 2 * p) - s);
            const double top = p + at.y * freeH;
            const double fromEnd = _end + p + at.x * freeW;
            const double left = rtl ? fromEnd : width() - fromEnd - s;
            // The tile widget is larger than its art, so it is moved back by half the surplus to
            // put the art, and not the widget, at the spot.
            const double grow = (_tiles[i]->width() - s) / 2;
            _tiles[i]->move(int(left - grow), int(top - grow));
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF r = rect();
        const auto t = tokensAt(this);
        QLinearGradient g(rtl ? r.topRight() : r.topLeft(), rtl ? r.bottomLeft() : r.bottomRight());
        const char *hues[] = {"indigo", "purple", "rose", "orange"};
        const double stops[] = {0, 0.38, 0.72, 1.0};
        for (int i = 0; i < 4; ++i)
            g.setColorAt(stops[i], t ? PluginHues::of(*t, QString::fromLatin1(hues[i])).start : QColor(0x4F5BD5));
        const double lg = (t ? t->radius(QStringLiteral("lg")) : 12) * (_compact ? 1.2 : 1.6);
        const double radius = t ? pluginCorner(*t, lg) : lg;
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.setClipPath(clip);
        p.fillRect(r, g);
        // The first hue's glow over the whole band.
        if (t)
            paintHueGlow(p, r, PluginHues::of(*t, QStringLiteral("indigo")));
    }

private:
    QList<std::shared_ptr<QuorvelPlugin>> _plugins;
    QList<PluginTile *> _tiles;
    bool _wide;
    bool _compact;
    double _end = 0; // the compact form's room for its chevron
    brisomar::AppIcon *_chevron = nullptr;
    double _inset = 20;
    double _minHeight = 176;
};

// A plug-in's detail pushed on a narrow layout: an app page titled with the
// plug-in's name, whose back control and Escape pop it. Built again when what
// it shows changes; once its plug-in is gone it shows an empty body for a
// frame and closes.
class PluginDetailPage : public QWidget, public UsagePage {
public:
    // What the detail shows now; none once the plug-in is gone.
    using Stamp = std::function<std::optional<QString>()>;
    using Build = std::function<QWidget *()>;

    // The stamp is taken before the build, and the build is skipped without one, so nothing is
    // built for a plug-in already gone. In that case the page still gets its full frame and then
    // closes itself.
    PluginDetailPage(const QString &title, Stamp stamp, Build build) : _stampOf(std::move(stamp)), _build(std::move(build))
    {
        setObjectName(QStringLiteral("plugins-detail-page"));
        setFocusPolicy(Qt::StrongFocus);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("plugins-detail-scroll"));
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        _column = new QVBoxLayout(inner);
        // setDetail() inserts at index 0, so this stretch stays below the detail and keeps a short
        // one at the top.
        _column->addStretch(1);
        _stamp = _stampOf();
        QWidget *detail = _stamp ? _build() : nullptr;
        const auto t = detail ? tokensAt(detail) : nullptr;
        const int side = int(t ? t->space(4) : 16);
        _column->setContentsMargins(side, int(t ? t->space(2) : 8), side, int(t ? t->space(8) : 32));
        setDetail(detail);
        _scroll->setWidget(inner);
        inner->setAutoFillBackground(false);
        brisomar::QuorvelPageOptions o;
        o.heading = title;
        o.showBack = true;
        o.body = _scroll;
        auto *page = new brisomar::QuorvelPage(std::move(o));
        page->setObjectName(QStringLiteral("plugins-detail-frame"));
        col->addWidget(page, 1);
        if (!_stamp)
            closeSoon();
    }
    QString usagePage() const override { return QStringLiteral("marketplace/plugin"); }

    // The plug-ins changed: built again when what it shows did.
    void refresh()
    {
        if (_gone)
            return;
        const auto now = _stampOf();
        // Signals arrive for changes elsewhere too. An equal stamp means that nothing it covers
        // differs here, so the widgets are kept, and the focus with them.
        if (now == _stamp)
            return;
        _stamp = now;
        // The new detail has no height until it is laid out, so a scroll position set now would be
        // cut to the range at hand. It is kept and put back a turn of the event loop later.
        const int at = _scroll->verticalScrollBar()->value();
        setDetail(now ? _build() : nullptr);
        if (!now) {
            closeSoon();
            return;
        }
        QPointer<QScrollArea> scroll = _scroll;
        QTimer::singleShot(0, this, [scroll, at] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(at);
        });
    }
    bool gone() const { return _gone; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colorAt(this, "brisomar-bg", Qt::white)); }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            leave();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    void setDetail(QWidget *detail)
    {
        if (_detail) {
            _column->removeWidget(_detail);
            _detail->hide();
            _detail->deleteLater();
        }
        _detail = detail;
        if (detail)
            _column->insertWidget(0, detail);
    }
    // Right after this frame: popped when on top, else as soon as it is uncovered.
    void closeSoon()
    {
        // Set before the timer, so that refresh() stops at once while the page still waits to be
        // popped.
        _gone = true;
        QTimer::singleShot(0, this, [this] {
            // Route and navigator are looked up in the timer, because the constructor may call
            // this before the page has been pushed.
            QPointer<stelvane::view::Route> route = stelvane::view::Route::of(this);
            auto *nav = stelvane::view::Navigator::of(this);
            if (!route || route->isPopped() || !nav)
                return;
            QPointer<stelvane::view::Navigator> guarded(nav);
            // Popping is tied to this route being the current one; a pop() while another page
            // covers it would take away that page instead.
            const auto popIfTop = [guarded, route] {
                if (guarded && route && !route->isPopped() && guarded->current() == route)
                    guarded->pop();
            };
            if (nav->current() == route) {
                popIfTop();
                return;
            }
            // Covered for now: a later change of the navigator tries again. Queued, so the pop
            // doesn't run inside the navigator's own signal; after it, isPopped() makes further
            // calls do nothing.
            connect(nav, &stelvane::view::Navigator::changed, this, popIfTop, Qt::QueuedConnection);
        });
    }
    void leave()
    {
        if (auto *nav = stelvane::view::Navigator::of(this))
            nav->maybePop();
    }

    Stamp _stampOf;
    Build _build;
    std::optional<QString> _stamp;
    bool _gone = false;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _detail;
};

// Fixed-pixel words in the old desktop's palette, grown with the text size.
QLabel *windowBandLabel(QWidget *context, const QString &text, double pixels, const QColor &ink, bool wrap)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    if (const auto t = tokensAt(context))
        kit::inkLabel(label, kit::pageText(*t, pixels * stelvane::view::textScaleAt(context), ink, 1.35), ink);
    return label;
}

} // namespace

// The band under the bevelled chrome: a title bar over a row of small tiles. The count moves into
// the title bar's subtitle in the compact form, which also drops the sentence, and stands under
// the tiles otherwise.
QWidget *pluginsBandWindow(QWidget *context, const QList<std::shared_ptr<QuorvelPlugin>> &plugins, int added,
                           bool wide, bool compact)
{
    const auto t = tokensAt(context);
    const brisomar::DialupColors d = t ? brisomar::DialupColors::of(*t) : brisomar::DialupColors();
    const QString count = PluginsRules::countText(int(plugins.size()), added);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    brisomar::TitleBarParts parts = brisomar::TitleBarParts::titled(QObject::tr("Plugins"));
    if (compact)
        parts.subtitle = count;
    auto *mark = new brisomar::AppIcon(lucide::puzzle, 16);
    mark->setStrokeWidth(2.2);
    mark->setColor(d.titlebarInk);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    parts.mark = mark;
    col->addWidget(new brisomar::TitleBar(std::move(parts)));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(0);
    if (!compact) {
        // On the panel's chrome, in either theme.
        auto *line = windowBandLabel(context, PluginsRules::pluginsLine(), 15, d.onChrome, true);
        line->setObjectName(QStringLiteral("plugins-band-line"));
        body->addWidget(line);
        body->addSpacing(10);
    }
    // One row from the start side: they neither overlap nor turn.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int shown = std::min<int>(int(plugins.size()), compact ? 4 : wide ? 8 : 6);
    for (int i = 0; i < shown; ++i) {
        // The tile keeps room to turn; unturned, its 36 pixels are all it draws.
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("plugins-band-tile-") + plugins[i]->id());
        cell->setFixedSize(36, 36);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *tile = new PluginTile(plugins[i], 36, 0, false, cell);
        // An unturned tile of 36 is a widget of 47, so it is moved by -5 on both axes; the cell of
        // 36 cuts off the empty room around the art.
        tile->move((36 - tile->width()) / 2, (36 - tile->height()) / 2);
        row->addWidget(cell);
        row->addSpacing(4);
    }
    row->addStretch(1);
    body->addLayout(row);
    if (!compact) {
        body->addSpacing(8);
        auto *counted = windowBandLabel(context, count, 13, d.onChrome, false);
        counted->setObjectName(QStringLiteral("plugins-band-count"));
        body->addWidget(counted);
    }
    col->addLayout(body);
    auto *frame = new kit::Bevel(brisomar::BevelStyle::raised, inner, 2, 2);
    frame->setObjectName(QStringLiteral("plugins-band"));
    return frame;
}

// Puts the three named plug-ins first, in the order of the ids and not of the list, then the rest
// as they came: a, spam, translate becomes translate, spam, a. contains() compares pointers, so
// two plug-ins with one id both stay.
QList<std::shared_ptr<QuorvelPlugin>> bandOrder(const QList<std::shared_ptr<QuorvelPlugin>> &all)
{
    QList<std::shared_ptr<QuorvelPlugin>> banded;
    for (const char *id : {"translate", "codes", "spam"}) {
        for (const auto &p : all) {
            if (p->id() == QLatin1String(id))
                banded << p;
        }
    }
    for (const auto &p : all) {
        if (!banded.contains(p))
            banded << p;
    }
    return banded;
}

QWidget *pluginsBand(QWidget *context, const QList<std::shared_ptr<QuorvelPlugin>> &plugins, int added, bool wide,
                     bool compact)
{
    const auto t = tokensAt(context);
    if (t && kit::settings_kit::bevel(*t))
        return pluginsBandWindow(context, plugins, added, wide, compact);
    return new PluginsBand(plugins, added, wide, context, compact);
}

// Makes the lasting frame: scroll area, pane and handle. Head and body come with the first
// rebuild, which a resize brings on at the latest because _head is still null.
PluginsPage::PluginsPage(PluginsPageInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("plugins-page"));
    _finder = std::make_shared<kit::SettingsFinder>();
    _search = _in.search.value_or(QString());
    _chip = _in.shelf;
    _openId = _in.open;
    _openListing = _in.openListing;
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("plugins-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("plugins-content"));
    _column = new QVBoxLayout(_content);
    _column->setSpacing(0);
    _column->addStretch(1); // the head and the body go above it
    // The list's content is centred and at most 1180 wide.
    _content->setMaximumWidth(kContentWidest);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->setWidget(_content);
    _scroll->viewport()->setAutoFillBackground(false);
    _content->setAutoFillBackground(false);

    _pane = new QScrollArea(this);
    _pane->setObjectName(QStringLiteral("plugins-pane"));
    _pane->setWidgetResizable(true);
    _pane->setFrameShape(QFrame::NoFrame);
    _pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pane->hide();
    _handle = new kit::SplitHandle(false, QStringLiteral("Resize the plugin's page"), this);
    _handle->setObjectName(QStringLiteral("plugins-split"));
    // Focus and the filter together give the handle its keyboard control: eventFilter() turns
    // arrow keys into drags and Home into a reset.
    _handle->setFocusPolicy(Qt::StrongFocus);
    _handle->installEventFilter(this);
    _handle->onDrag = [this](double travel) { dragPane(travel); };
    _handle->onEnd = [this] { endPaneDrag(); };
    _handle->onReset = [this] { resetPane(); };
    _handle->hide();

    if (_in.registry && _in.store) {
        // The registry tells of changes through the settings it keeps.
        if (_in.state)
            connect(_in.state.data(), &AppState::changed, this, [this] { scheduleRebuild(); });
    }
    if (_in.market)
        connect(_in.market.data(), &market::MarketState::changed, this, [this] { scheduleRebuild(); });
    if (_in.installed)
        connect(_in.installed, &InstalledPlugins::changed, this, [this] { scheduleRebuild(); });
}

PluginsPage::~PluginsPage() = default;

QList<std::shared_ptr<QuorvelPlugin>> PluginsPage::every() const
{
    if (!_in.registry || !_in.installed)
        return {};
    return PluginsRules::marketPlugins(*_in.registry, *_in.installed, _in.market.data());
}

bool PluginsPage::isOn(const QuorvelPlugin &plugin) const
{
    // A listing counts as off without asking the registry, even when an installed plug-in has the
    // same id and is on.
    if (dynamic_cast<const market::ListingPlugin *>(&plugin) || !_in.registry || !_in.store)
        return false;
    return _in.registry->isOn(plugin, *_in.store);
}

namespace {

bool pageIsListing(const QuorvelPlugin &p) { return dynamic_cast<const market::ListingPlugin *>(&p) != nullptr; }

} // namespace

// One id can stand for two entries, a listing and a plug-in that isn't one, and the first of
// either kind is taken. With listing set, the listing wins and the other is second choice; without
// it the order is reversed. So an open listing that has since been installed still finds its
// plug-in.
std::shared_ptr<QuorvelPlugin> PluginsPage::findAmong(const QList<std::shared_ptr<QuorvelPlugin>> &plugins,
                                                      const std::optional<QString> &id, bool listing)
{
    if (!id)
        return nullptr;
    std::shared_ptr<QuorvelPlugin> asked, other;
    for (const auto &p : plugins) {
        if (p->id() != *id)
            continue;
        if (pageIsListing(*p)) {
            if (!asked)
                asked = p;
        } else if (!other) {
            other = p;
        }
    }
    if (listing && asked)
        return asked;
    return other ? other : asked;
}

std::shared_ptr<QuorvelPlugin> PluginsPage::find(const std::optional<QString> &id, bool listing) const
{
    return findAmong(every(), id, listing);
}

std::shared_ptr<QuorvelPlugin> PluginsPage::shownInPane() const
{
    // Other methods use this as the test for an open pane, so a narrow page, or an _openId that no
    // longer matches, counts as closed without the id being cleared.
    return _wide ? find(_openId, _openListing) : nullptr;
}

void PluginsPage::setSearch(const QString &text)
{
    // This stop also ends the round trip when the code below sets the field and the field reports
    // the text back: _search already holds it by then.
    if (_search == text)
        return;
    _search = text;
    if (auto *field = qobject_cast<brisomar::BrisomarSearchField *>(_searchField); field && field->text() != text)
        field->lineEdit()->setText(text);
    // The body alone is remade, so the field being typed in keeps its focus and cursor.
    rebuildBody();
}

void PluginsPage::setChip(std::optional<QString> chip)
{
    // No value stands for the All chip; otherwise it is one of the fixed words added, circles,
    // store and dev, or a shelf's name, as chips() makes them and rebuildBody() tests them.
    _chip = std::move(chip);
    rebuildBody();
}

void PluginsPage::openPlugin(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    if (!plugin)
        return;
    if (!_wide) {
        push(plugin);
        return;
    }
    // On a wide page a second tap on the open plug-in closes the pane. The listing flag is part of
    // the comparison, since a listing and a plug-in can share an id.
    if (_openId == plugin->id() && _openListing == pageIsListing(*plugin)) {
        _openId.reset();
    } else {
        _openId = plugin->id();
        _openListing = pageIsListing(*plugin);
    }
    rebuild();
}

void PluginsPage::push(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    QPointer<PluginsPage> self(this);
    // The id and the flag are captured, not the plug-in, so a new object in a refreshed list is
    // still found and the pushed page's lookups don't keep an old one alive.
    const QString id = plugin->id();
    const bool listing = pageIsListing(*plugin);
    // Found again by its id and listing-ness: a listing that was installed is gone.
    const auto found = [self, id, listing]() -> std::shared_ptr<QuorvelPlugin> {
        auto p = self ? self->find(id, listing) : nullptr;
        // find() may answer with the other kind, so the kind is checked again. Once a listing has
        // given way to its installed plug-in, the page gets nothing and closes instead of changing
        // its subject.
        return p && pageIsListing(*p) == listing ? p : nullptr;
    };
    auto stamp = [self, found]() -> std::optional<QString> {
        const auto p = found();
        if (!p)
            return std::nullopt;
        const auto asListing = std::dynamic_pointer_cast<market::ListingPlugin>(p);
        const bool adding = asListing && self->_in.market && self->_in.market->adding(asListing->entry().id);
        // The summary too: the page says what its settings are set to.
        const QString summary = self->_in.summaryOf ? self->_in.summaryOf(*p).value_or(QString()) : QString();
        // This is what refresh() compares. The pointer is in it, so a plug-in replaced by a new
        // object counts as a change even when its state and summary are the same.
        return QStringLiteral("%1|%2|%3|%4").arg(quintptr(p.get())).arg(self->isOn(*p)).arg(adding).arg(summary);
    };
    auto build = [self, found]() -> QWidget * {
        const auto p = found();
        return p ? self->detail(p, false) : nullptr;
    };
    auto *page = new PluginDetailPage(plugin->name(), std::move(stamp), std::move(build));
    QPointer<PluginDetailPage> shown(page);
    const auto refresh = [shown] {
        if (shown)
            shown->refresh();
    };
    // Queued, so the detail isn't torn down while the code that changed the settings is still
    // running. The page is the context object, which ends these connections with it.
    if (_in.state)
        connect(_in.state.data(), &AppState::changed, page, refresh, Qt::QueuedConnection);
    if (_in.market)
        connect(_in.market.data(), &market::MarketState::changed, page, refresh, Qt::QueuedConnection);
    if (_in.installed)
        connect(_in.installed, &InstalledPlugins::changed, page, refresh, Qt::QueuedConnection);
    kit::common::push(this, page); // which deletes it without a navigator
}

std::optional<double> PluginsPage::shownPaneWidth() const
{
    if (!shownInPane())
        return std::nullopt;
    return PluginsRules::paneWidth(width(), _kept);
}

void PluginsPage::dragPane(double travel)
{
    const double current = PluginsRules::paneWidth(width(), _kept);
    // The pane lies at the end side, so travel towards the end makes it narrower: 400 with travel
    // 10 asks for 390, and with -10 for 410, before fitPane() has its say.
    _kept = PluginsRules::fitPane(width(), current - travel);
    place();
}

void PluginsPage::endPaneDrag()
{
    // Drag steps change _kept alone; the settings are written once, when the drag ends.
    if (_in.state && _kept)
        PaneWidth::keep(*_in.state, QString::fromLatin1(kPaneId), *_kept);
}

void PluginsPage::resetPane()
{
    // Clears both copies; with the stored one left, the old width would be read again by the next
    // page.
    _kept.reset();
    if (_in.state)
        PaneWidth::keep(*_in.state, QString::fromLatin1(kPaneId), std::nullopt);
    place();
}

void PluginsPage::scheduleRebuild()
{
    // Several changes in one turn of the event loop end in one rebuild. The wait matters as well:
    // rebuildPane() deletes the old pane content at once, and the change may come from a button
    // inside it.
    if (_pendingRebuild)
        return;
    _pendingRebuild = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change made during it queues another.
        _pendingRebuild = false;
        rebuild();
    });
}

bool PluginsPage::event(QEvent *e)
{
    const bool styled = kit::isStyleEvent(e);
    const bool result = QWidget::event(e);
    // Sizes and many colours are read from the theme while the widgets are made, so a style change
    // means making them again, after the base class has handled the event.
    if (styled)
        rebuild();
    return result;
}

void PluginsPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const bool wide = width() >= PluginsRules::kWideFrom;
    // Crossing kWideFrom changes the shelves and the way a detail opens, so everything is remade.
    // Within one form a new width just moves the areas, and the layouts stretch the content.
    if (wide != _wide || !_head) {
        rebuild();
        return;
    }
    place();
}

void PluginsPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Opaque: pushed over another page on a narrow layout.
    p.fillRect(rect(), colorAt(this, "brisomar-bg", Qt::white));
    if (!_pane->isVisible())
        return;
    // _seam is the one-pixel column that place() left free between the areas, so the line shows
    // from underneath instead of being drawn over them.
    p.fillRect(QRect(_seam, 0, 1, height()), paneLine());
}

// The pane's ground and its start line: the paper and the rule, or the
// dial-up palette's under the bevelled chrome.
QColor PluginsPage::paneGround() const
{
    const auto t = tokensAt(const_cast<PluginsPage *>(this));
    if (t && kit::settings_kit::bevel(*t))
        return brisomar::DialupColors::of(*t).paper;
    return colorAt(const_cast<PluginsPage *>(this), "app-paper", Qt::white);
}

QColor PluginsPage::paneLine() const
{
    const auto t = tokensAt(const_cast<PluginsPage *>(this));
    if (t && kit::settings_kit::bevel(*t))
        return brisomar::DialupColors::of(*t).bevelDark;
    return colorAt(const_cast<PluginsPage *>(this), "app-rule", QColor(0xdddddd));
}

void PluginsPage::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the pane when a plug-in is open on a wide page; otherwise the key goes to the
    // base class, so a screen around the page can use it.
    if (e->key() == Qt::Key_Escape && _openId && _wide) {
        _openId.reset();
        rebuild();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool PluginsPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == _handle) {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const double step = (k->modifiers() & Qt::ShiftModifier) ? 40 : 10;
            const double sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
            if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right) {
                // The arrow moves the edge in its own direction. Left to right, Left gives travel
                // -10 and widens the pane by 10; right to left the pane lies on the left, so Right
                // gives -10 and widens it. The width is stored after the press, since a key has no
                // end of a drag.
                dragPane((k->key() == Qt::Key_Right ? step : -step) * sign);
                endPaneDrag();
                return true;
            }
            if (k->key() == Qt::Key_Home) {
                resetPane();
                return true;
            }
        } else if (e->type() == QEvent::Paint && _handle->hasFocus()) {
            // The kit's grip draws itself; the focus ring goes on top.
            _handle->removeEventFilter(this);
            // The paint event is sent again with the filter off, or it would come straight back
            // here without end. The handle paints itself in that call, and the ring can then go
            // over it; returning true stops a second painting.
            QCoreApplication::sendEvent(_handle, e);
            _handle->installEventFilter(this);
            QPainter p(_handle);
            p.setRenderHint(QPainter::Antialiasing);
            brisomar::paintFocusRing(p, QRectF(_handle->rect()).adjusted(2, 2, -2, -2), 3, 0, 2,
                                     brisomar::focusRingColorAt(_handle));
            return true;
        } else if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            // The ring depends on the focus, so gaining or losing it has to ask for a repaint.
            _handle->update();
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Makes one titled shelf of cards. The key becomes the object name and the start of the lead
// line's name. Cards are given their state when they are made, so a change shows after the next
// rebuild.
QWidget *PluginsPage::shelf(const QString &key, const QString &title, const QString &meta,
                            const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width,
                            const stelvane::icons::LucideIcon *icon, const QString &lead)
{
    Q_UNUSED(width);
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *col = new QVBoxLayout(box);
    const auto t = tokensAt(this);
    const double gap = t ? t->space(2) : 8;
    col->setContentsMargins(0, int(t ? t->space(6) : 24), 0, 0);
    col->setSpacing(0);
    col->addWidget(marketHeading(this, title, meta, icon));
    if (!lead.isEmpty()) {
        auto *line = new LeadedText(this, lead, "sm", "app-ink-2", 1.4);
        line->setObjectName(key + QStringLiteral("-lead"));
        line->setContentsMargins(0, 0, 0, int(t ? t->space(3) : 12));
        col->addWidget(line);
    }
    QList<QWidget *> cards;
    for (const auto &p : plugins) {
        const bool selected = _wide && _openId == p->id() && _openListing == pageIsListing(*p);
        // The tap and menu callbacks hold the plug-in weakly and do nothing if it has gone by the
        // time of the click.
        std::weak_ptr<QuorvelPlugin> weak = p;
        QPointer<PluginsPage> self(this);
        PluginCardInputs card;
        card.plugin = p;
        card.added = isOn(*p);
        card.add = addActionOf(p);
        if (auto listing = std::dynamic_pointer_cast<market::ListingPlugin>(p); listing && _in.market)
            card.adding = _in.market->adding(listing->entry().id);
        card.open = [self, weak] {
            if (self)
                self->openPlugin(weak.lock());
        };
        card.menu = [self, weak] {
            if (self && weak.lock())
                self->cardMenu(weak.lock());
        };
        card.tile = _wide;
        card.selected = selected;
        cards << pluginCard(this, std::move(card));
    }
    if (_wide) {
        const double rem = remAt(this);
        const double tile = (MarketLook::bevel(this) ? 20 : 14) * rem;
        col->addWidget(marketGrid(this, cards, tile, shownInPane() ? 2 : 4));
    } else {
        auto *list = new QWidget;
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(int(gap));
        for (QWidget *c : cards)
            l->addWidget(c);
        col->addWidget(list);
    }
    return box;
}

// The featured plug-ins: a grid when they fit across a wide layout, else a
// row that scrolls sideways.
QWidget *PluginsPage::featured(const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("plugins-featured"));
    auto *col = new QVBoxLayout(box);
    const auto t = tokensAt(this);
    col->setContentsMargins(0, int(t ? t->space(6) : 24), 0, 0);
    col->setSpacing(0);
    col->addWidget(marketHeading(this, tr("Featured"), std::nullopt, &lucide::sparkles));
    const double rem = remAt(this);
    const bool paneOpen = shownInPane() != nullptr;
    const double w = (paneOpen ? 12 : 14) * rem;
    const double g = t ? t->space(3) : 12;
    const double h = (MarketLook::bevel(this) ? 13 : 14.5) * rem;
    QList<QWidget *> cards;
    for (const auto &p : plugins) {
        std::weak_ptr<QuorvelPlugin> weak = p;
        QPointer<PluginsPage> self(this);
        FeaturedCardInputs in;
        in.plugin = p;
        in.on = isOn(*p);
        in.add = addActionOf(p);
        in.tap = [self, weak] {
            if (self && weak.lock())
                self->openPlugin(weak.lock());
        };
        in.menu = [self, weak] {
            if (self && weak.lock())
                self->cardMenu(weak.lock());
        };
        cards << featuredPluginCard(this, std::move(in));
    }
    const int n = int(cards.size());
    // Three cards of 224 with gaps of 12 need 3 × 224 + 2 × 12 = 696. With less width, or on a
    // narrow page, the cards go into the scrolling row.
    if (_wide && width >= n * w + (n - 1) * g) {
        for (QWidget *c : cards)
            c->setFixedHeight(int(h));
        col->addWidget(marketGrid(this, cards, w, n));
    } else {
        // In the row a card is at most 17 rem wide, or 80 % of the width if that is less: 240 on a
        // width of 300, which leaves room for a part of the next card.
        col->addWidget(new MarketRow(this, cards, std::min(17 * rem, 0.8 * width), h, _wide));
    }
    return box;
}

// Gathers what the detail shows from the registry, the installed list, the market and the page's
// own hooks, and hands it to pluginDetail(). The pane and the pushed page share it; inPane adds
// just the close callback.
QWidget *PluginsPage::detail(const std::shared_ptr<QuorvelPlugin> &plugin, bool inPane)
{
    QPointer<PluginsPage> self(this);
    std::weak_ptr<QuorvelPlugin> weak = plugin;
    PluginDetailInputs in;
    in.plugin = plugin;
    in.on = isOn(*plugin);
    // Switching on uses the same action as a card's Add, asked for anew at the time of the tap;
    // with no action possible nothing happens. The detail isn't touched here: it is remade when
    // the settings, market or installed list report the change.
    in.onSwitch = [self, weak](bool on) {
        const auto p = weak.lock();
        if (!self || !p)
            return;
        if (!on) {
            self->switchOff(p);
        } else if (const auto add = self->addActionOf(p)) {
            add();
        }
    };
    // Summary and rows are asked for when the plug-in is on, so one that is off shows no settings
    // to change. The rows from the slot come before the plug-in's own.
    if (in.on && !dynamic_cast<market::ListingPlugin *>(plugin.get())) {
        if (_in.summaryOf)
            in.summary = _in.summaryOf(*plugin);
        if (_in.slotRows)
            in.settingsRows = _in.slotRows(plugin->id());
        if (_in.ownRowsOf)
            in.settingsRows += _in.ownRowsOf(plugin);
    }
    if (_in.registry && !dynamic_cast<market::ListingPlugin *>(plugin.get())) {
        for (const PluginSetting &setting : _in.registry->settingsOf(*plugin)) {
            if (!setting.heading && !setting.label.isEmpty())
                in.declared << setting.label;
        }
    }
    if (inPane) {
        // The id is cleared before rebuild(), which then finds nothing for the pane and hides it.
        in.onClose = [self] {
            if (!self)
                return;
            self->_openId.reset();
            self->rebuild();
        };
    }
    // The finder shared with the detail is where seekSetting() later looks up the row.
    in.finder = _finder;
    in.seek = _seek;
    in.pack = PackPages::of(
        *plugin, _in.installed, _in.market, addActionOf(plugin),
        [self](QString label) {
            if (self)
                self->searchFor(label);
        },
        [self, weak] {
            if (self && weak.lock())
                self->report(weak.lock());
        },
        [self, phone = _in.phone](QString address) {
            if (self)
                auto running = PackPages::help(self.data(), std::move(address), phone);
        });
    if (in.pack && _in.market)
        in.pack->noTexts = _in.market->noTexts();
    if (auto listing = std::dynamic_pointer_cast<market::ListingPlugin>(plugin); listing && in.pack && _in.market) {
        in.pack->whyNot = market_flows::listingWhyNot(*listing, _in.market->noTexts());
        in.pack->adding = _in.market->adding(listing->entry().id);
    }
    return pluginDetail(this, std::move(in));
}

// Compares whole names and labels without regard to case, so for a plug-in named Quiet "quiet"
// fits and "qui" doesn't. The open plug-in is tried first, by name and label, then the names in
// the list, then the labels; a name thus beats a setting with the same words in a plug-in earlier
// in the list.
std::shared_ptr<QuorvelPlugin> PluginsPage::seekCandidate(const QList<std::shared_ptr<QuorvelPlugin>> &plugins,
                                                          const PluginRegistry &registry,
                                                          const std::shared_ptr<QuorvelPlugin> &open,
                                                          const QString &words)
{
    const QString s = words.toLower();
    const auto declares = [&](const QuorvelPlugin &p) {
        for (const PluginSetting &setting : registry.settingsOf(p)) {
            if (setting.label.toLower() == s)
                return true;
        }
        return false;
    };
    if (open && (open->name().toLower() == s || declares(*open)))
        return open;
    for (const auto &p : plugins) {
        if (p->name().toLower() == s)
            return p;
    }
    for (const auto &p : plugins) {
        if (declares(*p))
            return p;
    }
    return nullptr;
}

// Once per page: open the plug-in the sought words name or whose setting
// they are, and, three frames on, bring that setting into view and light it.
void PluginsPage::seekSetting()
{
    if (_seekHandled)
        return;
    // Set before the checks, so a page without sought words, registry or match doesn't try again
    // on later rebuilds.
    _seekHandled = true;
    if (!_in.seek || _in.seek->trimmed().isEmpty() || !_in.registry)
        return;
    const auto candidate = seekCandidate(every(), *_in.registry, find(_openId, _openListing), *_in.seek);
    if (!candidate)
        return;
    // rebuild() calls this before it reads _openId, so the plug-in found here is the one that the
    // rebuild goes on to open.
    _openId = candidate->id();
    _openListing = pageIsListing(*candidate);
    if (candidate->name().toLower() == _in.seek->toLower())
        return;
    _seek = _in.seek;
    QPointer<PluginsPage> self(this);
    // One wait is one zero timer, a turn of the event loop. Three are chained so that the detail
    // can be built, shown and laid out before the row is looked up; without a settled position,
    // scrolling to it could miss.
    const auto frame = [](QPointer<PluginsPage> page, std::function<void()> next) {
        QTimer::singleShot(0, page, [page, next] {
            if (page)
                next();
        });
    };
    frame(self, [self, frame] {
        frame(self, [self, frame] {
            frame(self, [self] {
                const kit::FoundSetting *found = self->_seek ? self->_finder->find(*self->_seek) : nullptr;
                // The setting may have no row, for instance in a plug-in that is off, and the row
                // may be hidden; then nothing is scrolled or lit.
                if (!found || !found->element || !found->element->isVisible() || !self->isVisible())
                    return;
                kit::scrollToFound(found->element);
                found->light();
            });
        });
    });
}

// A label tapped in a detail: search every plug-in for it.
void PluginsPage::searchFor(const QString &label)
{
    if (!_wide) {
        // On a narrow page the tap came from a pushed detail, which is popped first so the results
        // aren't hidden beneath it. A depth of 1 means nothing is pushed.
        if (auto *nav = stelvane::view::Navigator::of(this); nav && nav->depth() > 1)
            nav->maybePop();
    }
    _openId.reset();
    if (!_in.head) {
        // A form without its search: Discover searches for the label instead.
        PluginsPageInputs discover = _in;
        // The copy keeps the services and hooks and drops shelf, open plug-in and sought setting,
        // so the new page starts with the label's results from the whole list.
        discover.title = tr("Discover");
        discover.head = true;
        discover.search = label;
        discover.shelf.reset();
        discover.open.reset();
        discover.seek.reset();
        auto *page = new PluginsPage(discover);
        if (!shell::AppShell::pushOver(this, page))
            kit::common::push(this, page); // which deletes it without a navigator
        rebuild();
        return;
    }
    _chip.reset();
    // setSearch() returns early if the label is the text already sought, so rebuild() follows to
    // close the pane and apply the cleared chip in that case too.
    setSearch(label);
    rebuild();
}

void PluginsPage::report(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    QPointer<PluginsPage> self(this);
    market_flows::reportPlugin(this, plugin, _in.market, [self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        if (self->_in.username)
            return self->_in.username();
        return self->_in.account ? self->_in.account->me().username() : std::nullopt;
    });
}

// An empty function means the plug-in can't be added, because a listing is refused or the registry
// or store is missing. Test the result before calling it, as cardMenu() and detail() do.
std::function<void()> PluginsPage::addActionOf(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    QPointer<PluginsPage> self(this);
    if (auto listing = std::dynamic_pointer_cast<market::ListingPlugin>(plugin)) {
        if (!_in.market || market_flows::listingWhyNot(*listing, _in.market->noTexts()))
            return {};
        // The listing is held strongly here, unlike the plug-in below, so a catalogue refresh
        // between making the button and the tap doesn't take it away.
        return [self, listing] {
            if (self)
                market_flows::addListing(self, listing, self->_in.market, self->_in.installed);
        };
    }
    if (!_in.registry || !_in.store)
        return {};
    std::weak_ptr<QuorvelPlugin> weak = plugin;
    return [self, weak] {
        const auto p = weak.lock();
        if (!self || !p)
            return;
        // A plug-in in development goes through its own flow, which also gets the installed list;
        // others are switched on in the registry directly.
        if (p->source() == PluginSource::dev)
            market_flows::switchOnDev(self, p, self->_in.registry, self->_in.store, self->_in.installed);
        else
            self->_in.registry->setOn(*p, *self->_in.store, true);
    };
}

void PluginsPage::switchOff(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    // The order matters: a reviewed plug-in is removed through its flow and not merely switched
    // off, and for the rest networkOff gets the first word. When it returns true the registry
    // isn't touched here.
    if (plugin->source() == PluginSource::reviewed) {
        market_flows::removeStorePack(this, plugin, _in.installed);
        return;
    }
    if (_in.networkOff && _in.networkOff(this, *plugin))
        return;
    if (_in.registry && _in.store)
        _in.registry->setOn(*plugin, *_in.store, false);
}

void PluginsPage::cardMenu(const std::shared_ptr<QuorvelPlugin> &plugin)
{
    QPointer<PluginsPage> self(this);
    std::weak_ptr<QuorvelPlugin> weak = plugin;
    // The state is read when the menu opens, and gives either Add or Remove. Add is left out too
    // when addActionOf() has no action, and Report appears for listings and reviewed plug-ins.
    const bool on = isOn(*plugin);
    const bool listing = dynamic_cast<market::ListingPlugin *>(plugin.get()) != nullptr;
    QList<kit::Choice> choices{kit::Choice{tr("Open"), lucide::externalLink, [self, weak] {
                                               if (self && weak.lock())
                                                   self->openPlugin(weak.lock());
                                           }}};
    if (const auto add = addActionOf(plugin); !on && add)
        choices << kit::Choice{tr("Add"), lucide::plus, add};
    if (on)
        choices << kit::Choice{tr("Remove"), lucide::trash,
                               [self, weak] {
                                   if (self && weak.lock())
                                       self->switchOff(weak.lock());
                               },
                               true};
    if (listing || plugin->source() == PluginSource::reviewed)
        choices << kit::Choice{tr("Report"), lucide::flag, [self, weak] {
                                   if (self && weak.lock())
                                       self->report(weak.lock());
                               }};
    kit::ChoicesOptions options;
    options.title = plugin->name();
    kit::common::showChoices(this, choices, options);
}

// The one full pass: width form, seek, pane width, head, body, pane, geometry, in this order.
// Later steps read what earlier ones set: shownInPane() needs _wide and _openId, and place() needs
// the pane shown or hidden.
void PluginsPage::rebuild()
{
    _wide = width() >= PluginsRules::kWideFrom;
    seekSetting();
    if (!_wide && !_openedOnce && _openId && isVisible()) {
        // A narrow page pushes the plug-in it was opened at, once.
        const auto plugin = find(_openId, _openListing);
        // Cleared as soon as it is looked up, so the narrow page doesn't push the same plug-in
        // twice, nor open it in the pane when the page is widened later.
        _openId.reset();
        if (plugin) {
            QPointer<PluginsPage> self(this);
            std::weak_ptr<QuorvelPlugin> weak = plugin;
            QTimer::singleShot(0, this, [self, weak] {
                if (self && weak.lock())
                    self->push(weak.lock());
            });
        }
    }
    // Turns true at the first rebuild while visible; rebuilds before the page is shown leave the
    // plug-in waiting.
    _openedOnce = _openedOnce || isVisible();
    // Read once: from then on _kept is what counts, and reading again in the midst of a drag would
    // throw away the unsaved width.
    if (!_keptRead && _in.state) {
        _kept = PaneWidth::of(*_in.state, QString::fromLatin1(kPaneId));
        _keptRead = true;
    }
    const auto t = tokensAt(this);
    const double side = t ? t->space(4) : 16;
    _column->setContentsMargins(int(side), int(t ? t->space(2) : 8), int(side), int(t ? t->space(8) : 32));
    if (_head) {
        _head->hide();
        _head->deleteLater();
    }
    _head = new QWidget;
    auto *head = new QVBoxLayout(_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    const auto all = every();
    int added = 0;
    for (const auto &p : all)
        added += isOn(*p) ? 1 : 0;
    const QList<std::shared_ptr<QuorvelPlugin>> banded = bandOrder(all);
    if (!_in.head) {
        // The Added and In development forms: their shelves alone.
        _band = nullptr;
        _searchField = nullptr;
        // Index 0 for the head, before rebuildBody() puts the body at index 1. The null band and
        // field mark this form as having neither.
        _column->insertWidget(0, _head);
        rebuildBody();
        rebuildPane();
        place();
        return;
    }
    _band = pluginsBand(this, banded, added, _wide, false);
    head->addWidget(_band);
    head->addSpacing(int(side));
    auto *field = new brisomar::BrisomarSearchField;
    field->setObjectName(QStringLiteral("plugins-search"));
    field->setPlaceholder(tr("Search plugins"));
    field->setInitialText(_search);
    QPointer<PluginsPage> self(this);
    field->setOnChanged([self](const QString &text) {
        if (self)
            self->setSearch(text);
    });
    const bool hadFocus = _searchField && _searchField->hasFocus();
    _searchField = field;
    head->addWidget(field);
    _column->insertWidget(0, _head);
    if (hadFocus)
        field->setFocus();
    rebuildBody();
    rebuildPane();
    place();
}

namespace {

bool forCircles(const QuorvelPlugin &p) { return p.scopes().contains(PluginScope::circle); }

} // namespace

// Makes the row of filters from what is there: a chip for circles, developers, development or a
// shelf appears when some plug-in belongs to it, while All and Added are there in any case. A chip
// is lit when its value equals _chip, where no value is All.
QWidget *PluginsPage::chips(const QList<std::shared_ptr<QuorvelPlugin>> &all)
{
    const auto t = tokensAt(this);
    const double gap = t ? t->space(2) : 8;
    int added = 0, store = 0, dev = 0;
    bool circles = false;
    QList<PluginShelf> present;
    for (const auto &p : all) {
        added += isOn(*p) ? 1 : 0;
        store += p->source() == PluginSource::reviewed ? 1 : 0;
        dev += p->source() == PluginSource::dev ? 1 : 0;
        if (!present.contains(p->shelf()))
            present << p->shelf();
    }
    if (_in.registry) {
        for (const auto &p : _in.registry->plugins())
            circles = circles || forCircles(*p);
    }
    struct Chip {
        QString text;
        std::optional<QString> value;
        std::optional<int> count;
    };
    QList<Chip> list{{tr("All"), std::nullopt, std::nullopt}, {tr("Added"), QStringLiteral("added"), added}};
    if (circles)
        list << Chip{tr("For circles"), QStringLiteral("circles"), std::nullopt};
    if (store)
        list << Chip{tr("From developers"), QStringLiteral("store"), store};
    if (dev)
        list << Chip{tr("In development"), QStringLiteral("dev"), dev};
    for (PluginShelf s : {PluginShelf::organise, PluginShelf::safety, PluginShelf::messages, PluginShelf::tools,
                          PluginShelf::networks}) {
        if (present.contains(s))
            list << Chip{PluginsRules::shelfLabel(s), PluginsRules::shelfName(s), std::nullopt};
    }
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("plugins-chips"));
    QLayout *lay = nullptr;
    if (_wide) {
        lay = new kit::WrapLayout(chips, gap, gap);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        chips->setSizePolicy(policy);
    } else {
        auto *row = new QHBoxLayout(chips);
        row->setSpacing(int(gap));
        lay = row;
    }
    lay->setContentsMargins(0, int(t ? t->space(3) : 12) - 4, 0, 0);
    for (const Chip &c : list) {
        QPointer<PluginsPage> self(this);
        const std::optional<QString> value = c.value;
        lay->addWidget(marketChip(
            this, c.text, _chip == c.value,
            [self, value] {
                if (self)
                    self->setChip(value);
            },
            c.count, QStringLiteral("plugins-chip-") + c.value.value_or(QStringLiteral("all"))));
    }
    if (_wide)
        return chips;
    if (auto *row = qobject_cast<QHBoxLayout *>(lay))
        row->addStretch(1);
    // One row that scrolls sideways on a narrow layout.
    auto *scroll = new kit::SidewaysScroll;
    scroll->setObjectName(QStringLiteral("plugins-chips-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    scroll->setWidget(chips);
    scroll->setFixedHeight(chips->sizeHint().height());
    return scroll;
}

QWidget *PluginsPage::nothing(const QString &text, bool button)
{
    const auto t = tokensAt(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("plugins-nothing"));
    auto *n = new QVBoxLayout(box);
    n->setContentsMargins(0, int(t ? t->space(6) : 24), 0, 0);
    n->setSpacing(int(t ? t->space(3) : 12));
    auto *label = plainLabel(this, text, "md", colorAt(this, "app-ink-2", Qt::darkGray));
    label->setAlignment(Qt::AlignHCenter);
    n->addWidget(label);
    if (button) {
        QPointer<PluginsPage> self(this);
        MarketButtonFields fields;
        fields.label = tr("Show every plugin");
        fields.look = MarketButtonLook::ring;
        fields.key = QStringLiteral("plugins-show-every");
        fields.action = [self] {
            if (!self)
                return;
            // Both the chip and the search are cleared. setSearch() does nothing if the search was
            // empty already, so the body is rebuilt here to apply the chip.
            self->_chip.reset();
            self->setSearch(QString());
            self->rebuildBody();
        };
        n->addWidget(marketButton(this, std::move(fields)), 0, Qt::AlignHCenter);
    }
    return box;
}

// The view with no chip and no search: featured, added, the sync row, what is left to add, and the
// circle shelf. A featured plug-in isn't taken out of the other shelves, so it can appear twice.
void PluginsPage::allView(QVBoxLayout *col, const QList<std::shared_ptr<QuorvelPlugin>> &chosen, double width)
{
    QList<std::shared_ptr<QuorvelPlugin>> starred;
    if (_in.registry) {
        for (const char *id : {"translate", "codes", "spam"}) {
            for (const auto &p : _in.registry->plugins()) {
                // The source is checked along with the id, so that a plug-in from elsewhere with
                // the same id isn't featured.
                if (p->id() == QLatin1String(id) && p->source() == PluginSource::builtIn)
                    starred << p;
            }
        }
    }
    if (!starred.isEmpty())
        col->addWidget(featured(starred, width));
    QList<std::shared_ptr<QuorvelPlugin>> on, rest;
    int everyoneElse = 0;
    for (const auto &p : chosen) {
        // Circle plug-ins have their own shelf, so they are in neither list nor in the total: with
        // 20 others of which 3 are on, the heading says 3 of 20.
        if (forCircles(*p))
            continue;
        ++everyoneElse;
        (isOn(*p) ? on : rest) << p;
    }
    if (!on.isEmpty())
        col->addWidget(shelf(QStringLiteral("plugins-shelf-added"), tr("Added"),
                             tr("%1 of %2").arg(on.size()).arg(everyoneElse), on, width));
    // Without an account the section is still shown, as signed out, with its switch disabled.
    if (_in.state) {
        if (_in.account)
            col->addWidget(PluginSyncSection::over(*_in.state, *_in.account));
        else
            col->addWidget(new PluginSyncSection(*_in.state, [] { return false; }));
    }
    if (!rest.isEmpty())
        col->addWidget(shelf(QStringLiteral("plugins-shelf-discover"), tr("More to add"), QString::number(rest.size()),
                             rest, width));
    QList<std::shared_ptr<QuorvelPlugin>> circles;
    if (_in.registry) {
        for (const auto &p : _in.registry->plugins()) {
            if (forCircles(*p))
                circles << p;
        }
    }
    if (!circles.isEmpty())
        col->addWidget(circleShelf(circles, width));
}

QWidget *PluginsPage::circleShelf(const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width)
{
    return shelf(QStringLiteral("plugins-shelf-circles"), tr("For circles"), QString::number(plugins.size()), plugins,
                 width, &lucide::circleDot,
                 tr("A circle's owner or admins turn these on for everyone in it, in the circle's settings. Added "
                    "here, one works for you in your own spaces and calls too."));
}

// The Added form (its plug-ins that are on, then the sync section) or the
// In development form.
void PluginsPage::shelvesOnly(QVBoxLayout *col, const QList<std::shared_ptr<QuorvelPlugin>> &all)
{
    if (_in.lead)
        if (QWidget *lead = _in.lead())
            col->addWidget(lead);
    // The width passed on is the room left beside the pane: page 1000 and pane 400 give 600 - 48 =
    // 552. It doesn't fall under 200.
    const double width = std::max(200.0, std::min<double>(kContentWidest, this->width() - shownPaneWidth().value_or(0)) - 48);
    // Here _chip picks the form and isn't a filter the user can change, for this form has no
    // chips.
    if (_chip == u"dev") {
        QList<std::shared_ptr<QuorvelPlugin>> dev;
        for (const auto &p : all) {
            if (p->source() == PluginSource::dev)
                dev << p;
        }
        if (dev.isEmpty())
            col->addWidget(
                nothing(tr("Nothing loaded yet. Load one in Settings › Developer › Plugins in development."), false));
        else
            col->addWidget(shelf(QStringLiteral("plugins-shelf-dev"), tr("In development"), QString::number(dev.size()),
                                 dev, width));
        return;
    }
    QList<std::shared_ptr<QuorvelPlugin>> on, circles;
    for (const auto &p : all) {
        if (isOn(*p))
            (forCircles(*p) ? circles : on) << p;
    }
    if (on.isEmpty() && circles.isEmpty())
        col->addWidget(nothing(tr("Nothing added yet."), false));
    if (!on.isEmpty())
        col->addWidget(shelf(QStringLiteral("plugins-shelf-added"), tr("Added"), QString::number(on.size()), on, width));
    if (!circles.isEmpty())
        col->addWidget(shelf(QStringLiteral("plugins-shelf-added-circles"), tr("For circles"),
                             QString::number(circles.size()), circles, width, &lucide::circleDot));
    if (_in.state) {
        auto *sync = new QWidget;
        auto *lay = new QVBoxLayout(sync);
        const auto t = tokensAt(this);
        lay->setContentsMargins(0, int(t ? t->space(6) : 24), 0, 0);
        if (_in.account)
            lay->addWidget(PluginSyncSection::over(*_in.state, *_in.account));
        else
            lay->addWidget(new PluginSyncSection(*_in.state, [] { return false; }));
        col->addWidget(sync);
    }
}

// The catalogue's line, with "Try again" when it couldn't be reached.
QWidget *PluginsPage::catalogLine(const QString &words)
{
    const auto t = tokensAt(this);
    // Needs _in.installed, which rebuildBody() checks before the call. When marketOnIphone() says
    // yes the market's problem isn't looked at, so no button is offered.
    const bool ios = PluginsRules::marketOnIphone(*_in.installed);
    auto *label = new LeadedText(this, words, "sm", "app-ink-2", 1.4);
    label->setObjectName(ios ? QStringLiteral("market-ios") : QStringLiteral("market-catalog-problem"));
    const auto problem = _in.market && !ios ? _in.market->problem() : std::nullopt;
    if (!problem || problem->reason != u"unreachable") {
        label->setContentsMargins(0, int(t ? t->space(3) : 12), 0, 0);
        return label;
    }
    auto *row = new QWidget;
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, int(t ? t->space(3) : 12), 0, 0);
    lay->setSpacing(int(t ? t->space(2) : 8));
    lay->addWidget(label, 1);
    QPointer<market::MarketState> market = _in.market;
    MarketButtonFields fields;
    fields.label = tr("Try again");
    fields.look = MarketButtonLook::ring;
    fields.key = QStringLiteral("market-catalog-again");
    fields.action = [market] {
        if (!market)
            return;
        auto again = keepRunning([market]() -> QCoro::Task<void> {
            // A refresh that throws ends in the development log; the line itself changes when the
            // market reports its new state and the page is rebuilt.
            try {
                auto refreshing = market->refresh(true);
                co_await std::move(refreshing);
            } catch (const std::exception &e) {
                stelvane::devLog(u"market", QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
            }
        });
        Q_UNUSED(again);
    };
    lay->addWidget(marketButton(this, std::move(fields)), 0, Qt::AlignVCenter);
    return row;
}

void PluginsPage::rebuildBody()
{
    // setChip() and setSearch() can come before the first rebuild. They have stored their value by
    // then, and the rebuild that makes the head uses it.
    if (!_head)
        return;
    if (_body) {
        // Hidden at once and deleted later, because the tap that led here may come from a card or
        // chip inside this body.
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("plugins-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto t = tokensAt(this);
    const auto all = every();
    if (!_in.head) {
        shelvesOnly(col, all);
        col->addStretch(1);
        _column->insertWidget(1, _body);
        return;
    }
    QWidget *chipRow = chips(all);
    col->addWidget(chipRow);

    if (!_chip || _chip == u"store") {
        // The catalogue's state matters where its listings could appear, so the line is shown
        // under All and From developers and not under the other chips.
        if (const auto line = _in.installed ? PluginsRules::catalogLine(*_in.installed, _in.market.data())
                                            : std::optional<QString>()) {
            col->addWidget(catalogLine(*line));
        }
    }

    QList<std::shared_ptr<QuorvelPlugin>> chosen;
    const QString sought = _search.trimmed();
    // Chip and search both have to agree. A chip that isn't one of the four fixed words is taken
    // as a shelf's name.
    for (const auto &p : all) {
        bool keep = true;
        if (_chip == u"added")
            keep = isOn(*p);
        else if (_chip == u"circles")
            keep = forCircles(*p);
        else if (_chip == u"store")
            keep = p->source() == PluginSource::reviewed;
        else if (_chip == u"dev")
            keep = p->source() == PluginSource::dev;
        else if (_chip)
            keep = PluginsRules::shelfName(p->shelf()) == *_chip;
        if (keep && !sought.isEmpty())
            keep = PluginsRules::matches(*p, sought);
        if (keep)
            chosen << p;
    }
    const double paneW = shownPaneWidth().value_or(0);
    // With a page of 1000, no pane and margins of 16 this is 1000 - 32 - 16 = 952; room beyond
    // kContentWidest isn't counted. The lower bound of 200 keeps the card sums in featured() above
    // zero on a very small page.
    const double width =
        std::max(200.0, std::min<double>(kContentWidest, this->width() - paneW) - 2 * (t ? t->space(4) : 16) - 16);
    if (chosen.isEmpty()) {
        const QString text = !sought.isEmpty() ? tr("Nothing called “%1”.").arg(sought)
                             : _chip == u"added" ? tr("No plugin is added yet.")
                                                 : tr("No plugin here yet.");
        col->addWidget(nothing(text, true));
    } else if (!sought.isEmpty()) {
        col->addWidget(shelf(QStringLiteral("plugins-shelf-found"), tr("Found"), QString::number(chosen.size()), chosen,
                             width, &lucide::search));
    } else if (!_chip) {
        allView(col, chosen, width);
    } else if (_chip == u"circles") {
        col->addWidget(circleShelf(chosen, width));
    } else {
        // The title starts from the chip's own value if it isn't a fixed word, so a name that fits
        // no shelf still gets a heading; the loop then swaps a shelf's name for its label.
        QString title = *_chip == u"added" ? tr("Added")
                        : *_chip == u"store" ? tr("From developers")
                        : *_chip == u"dev"   ? tr("In development")
                                             : *_chip;
        for (PluginShelf s : {PluginShelf::organise, PluginShelf::safety, PluginShelf::messages, PluginShelf::tools,
                              PluginShelf::networks}) {
            if (PluginsRules::shelfName(s) == *_chip)
                title = PluginsRules::shelfLabel(s);
        }
        col->addWidget(shelf(QStringLiteral("plugins-shelf-") + *_chip, title, QString::number(chosen.size()), chosen,
                             width));
    }
    col->addStretch(1);
    // Index 1 puts the body under the head and above the stretch, so rebuild() has to insert the
    // head first.
    _column->insertWidget(1, _body);
    if (_searchField)
        setTabOrder(_searchField, chipRow);
}

void PluginsPage::rebuildPane()
{
    const auto plugin = shownInPane();
    // Hidden and not emptied: this may run from the close button inside the old content, which
    // setWidget() would delete under it.
    if (!plugin) {
        _pane->hide();
        _handle->hide();
        return;
    }
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("plugins-pane-") + plugin->id());
    auto *col = new QVBoxLayout(inner);
    const auto t = tokensAt(this);
    const double side = t ? t->space(4) : 16;
    // The same insets as the main list.
    col->setContentsMargins(int(side), int(t ? t->space(2) : 8), int(side), int(t ? t->space(8) : 32));
    col->addWidget(detail(plugin, true));
    col->addStretch(1);
    _pane->setWidget(inner); // the old content goes with it
    QPalette pal = _pane->palette();
    pal.setColor(QPalette::Window, paneGround());
    _pane->setPalette(pal);
    _pane->setAutoFillBackground(true);
    // Shown here because place(), which comes next in rebuild(), gives the pane its room if it is
    // visible.
    _pane->show();
    _handle->show();
    // The handle overlaps the edges of both areas, so it has to lie on top to get the mouse.
    _handle->raise();
}

// Gives list, pane and handle their places from the page's size and the kept width without
// remaking widgets, which is why drags and plain resizes call it directly.
void PluginsPage::place()
{
    const int w = width(), h = height();
    const auto paneW = shownPaneWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!paneW || !_pane->isVisible()) {
        _scroll->setGeometry(0, 0, w, h);
        return;
    }
    // With a page of 1200 and a pane of 400 the list covers 0 to 799, the line is at 800 and the
    // pane starts at 801, 399 wide. Right to left the pane covers 0 to 398, the line is at 399 and
    // the list starts at 400.
    const int pw = int(std::round(*paneW));
    const int mainW = w - pw;
    _scroll->setGeometry(rtl ? pw : 0, 0, mainW, h);
    // One pixel of the page shows between them: the pane's hairline.
    _pane->setGeometry(rtl ? 0 : mainW + 1, 0, pw - 1, h);
    _seam = rtl ? pw - 1 : mainW;
    update();
    const int hw = int(kit::SplitHandle::widthOf(this));
    // Centred on the edge: a handle 8 wide at an edge of 800 starts at 796 and reaches over both
    // sides.
    _handle->setGeometry((rtl ? pw : mainW) - hw / 2, 0, hw, h);
}

} // namespace quorvel::plugins_screens
