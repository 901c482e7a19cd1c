/*
 * Lays a page out as one column: a bar or banner on top, the owner's body, and an optional bottom
 * widget, in a plain or a bevelled look picked from the theme's tokens. The page builds itself in
 * its constructor, and builds again around the same owner's widgets when the subtitle or scope
 * changes or it first comes under a theme. Widgets the frame makes for the column are recorded in
 * _chrome so a rebuild can drop them; the owner's are moved back to the page first. A label that
 * follows the language and a padded box for one child complete it.
 */
#include "brisomar/src/components/page_frame.h"

#include "stelvane_view/scope.h"

#include "brisomar/src/components/header_end.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {

namespace lucide = stelvane::icons::lucide;

// False both when no PaneBeside is found above the widget and when one is found with its flag off.
bool paneBeside(const QWidget *widget) {
    const PaneBeside *p = PaneRoot::of(widget);
    return p && p->beside;
}

namespace {

// One factory shared by every page. As a static inside a function it is made on first use, so
// setting it during start-up does not depend on initialisation order.
QuorvelPage::TitleBarFactory &titleBarFactory() {
    static QuorvelPage::TitleBarFactory f;
    return f;
}

// Reads a length such as "34px" as 34. A missing or non-numeric value gives 0, so the strip or
// margin made from it simply has no size.
double pxOf(const Tokens &t, const char *env) {
    const QString v = t.env().value(QString::fromLatin1(env));
    bool ok = false;
    const double n = QString(v).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? n : 0;
}

// One line of text cut with an ellipsis.
class ElidedText : public QLabel {
public:
    explicit ElidedText(QWidget *parent = nullptr) : QLabel(parent) {
        // The Ignored width lets a layout squeeze the label below its text's natural width;
        // together with the zero minimum width, a long title is cut instead of widening the page.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText); // drawn as it stands, whoever wrote it
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    // Words of the words table: looked up now and again on a change of language.
    void setWords(const QString &source) {
        _source = source;
        setText(words::t(source));
    }

protected:
    // Only text given through setWords is looked up again; text set directly has no _source and
    // stays as it is.
    void changeEvent(QEvent *e) override {
        if (e->type() == QEvent::LanguageChange && _source)
            setText(words::t(*_source));
        QLabel::changeEvent(e);
    }
    // Paints in place of QLabel, cutting the text against the current width on each paint. text()
    // therefore keeps the full title, and widening the label brings the cut words back.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine, shown);
    }

private:
    std::optional<QString> _source;
};

// A negative width or height leaves that direction free: (4, -1) is a horizontal spacer in a row,
// (-1, 20) a strip across the column.
QWidget *fixedBox(QWidget *parent, int w, int h, const QString &name = {}) {
    auto *box = new QWidget(parent);
    if (!name.isEmpty())
        box->setObjectName(name);
    if (w >= 0)
        box->setFixedWidth(w);
    if (h >= 0)
        box->setFixedHeight(h);
    return box;
}

// The built-in retro title bar, from the page's options: a pressable title
// when the page has a title action.
QWidget *retroTitleBar(const Tokens &t, const TitleBarOptions &options, QWidget *parent) {
    TitleBarParts parts = TitleBarParts::titled(options.title);
    parts.subtitle = options.subtitle.value_or(QString());
    if (options.onTitle)
        parts.pressTitle = new PressTitle(options.title, parts.subtitle, options.onTitle);
    parts.onClose = options.onClose;
    // An empty label falls back to "Back", so the close box is not left without a name.
    parts.closeLabel = options.closeLabel.isEmpty() ? QStringLiteral("Back") : options.closeLabel;
    if (options.mark)
        parts.mark = titleBarMark(t, options.mark->icon, options.mark->plain ? options.mark->plain() : nullptr);
    parts.buttons = options.buttons;
    auto *bar = new TitleBar(std::move(parts), parent);
    bar->setObjectName(QStringLiteral("page-title-bar"));
    if (TitleBarButton *close = bar->closeButton())
        close->setObjectName(QStringLiteral("page-title-close"));
    return bar;
}

// A box painted in one colour (the retro chrome's filled spaces, rules).
class Fill : public QWidget {
public:
    Fill(QColor colour, QWidget *parent) : QWidget(parent), _colour(colour) {}
    std::optional<QColor> topEdge;
    double edge = 1;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _colour);
        if (topEdge)
            p.fillRect(QRectF(0, 0, width(), edge), *topEdge);
    }

private:
    QColor _colour;
};

// The banner box: the banner filling it, the bar placed over it.
class BannerBox : public QWidget {
public:
    // Takes both widgets as its children, so deleting the box deletes them too. The owner's banner
    // must be moved out before the box goes, which buildChrome does. The bar is raised because it
    // overlaps the banner.
    BannerBox(QWidget *banner, QWidget *bar, QRectF barRect, QWidget *parent)
        : QWidget(parent), _banner(banner), _bar(bar), _barRect(barRect) {
        banner->setParent(this);
        bar->setParent(this);
        bar->raise();
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        _banner->setGeometry(rect());
        // Only the left, top and height of _barRect count; the width is worked out here with the
        // left inset repeated on the right. With a left of 8 and a box 400 wide, the bar is 384
        // wide.
        _bar->setGeometry(QRectF(_barRect.left(), _barRect.top(), width() - 2 * _barRect.left(), _barRect.height())
                              .toAlignedRect());
    }

private:
    QWidget *_banner;
    QWidget *_bar;
    QRectF _barRect;
};

} // namespace

QuorvelPage::QuorvelPage(QuorvelPageOptions options, QWidget *parent) : QWidget(parent), _options(std::move(options)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Each of these may be null, but the trailing widgets are used without a check and must all
    // exist.
    for (QWidget *w : {_options.titleWidget, _options.body, _options.bottom, _options.update, _options.banner})
        if (w)
            w->setParent(this);
    for (QWidget *w : _options.trailing)
        w->setParent(this);
    build();
}

// Pages already built keep their title bar until their next build. An empty factory brings back
// the built-in retro bar.
void QuorvelPage::setTitleBarFactory(TitleBarFactory factory) { titleBarFactory() = std::move(factory); }

// Lets a PageBarWrap from the scope put the bar inside a widget of its own. The caller must add
// the returned widget, not the bar; without a wrapper, or when it returns null, that is the bar
// itself.
QWidget *QuorvelPage::dragArea(QWidget *bar) {
    const PageBarWrap *around = stelvane::view::Scope<PageBarWrap>::peek(this);
    if (!bar || !around || !around->wrap)
        return bar;
    QWidget *area = around->wrap(bar, this);
    return area ? area : bar;
}

// For the plain chrome this is the bar's height before text scaling, so the bar that plainBar
// makes is taller when the text scale is above 1.
double QuorvelPage::barOf(const Tokens &t) {
    return bevel::isBevelChrome(t) ? TitleBar::heightOf(t) : t.lenOf(QStringLiteral("3.5rem"));
}

QString QuorvelPage::usagePage() const { return words::analyticsName(QStringLiteral("page"), _options.heading, false); }

// A page with its own onBack shows Back wherever it stands. One that relies on the navigator hides
// it while another pane is beside it.
bool QuorvelPage::backShown() const { return _options.showBack && (_options.onBack || !paneBeside(this)); }

// Unless the options decide, the title is big exactly when there is no Back next to it.
bool QuorvelPage::bigTitleNow() const { return _options.bigTitle.value_or(!backShown()); }

bool QuorvelPage::dialup() const {
    bool on = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QuorvelPage *>(this)))
            on = bevel::isBevelChrome(*t);
    });
    return on;
}

// Does nothing without a navigator or when there is nothing to pop, so a click on a root page is
// harmless.
void QuorvelPage::defaultBack() {
    auto *nav = stelvane::view::Navigator::of(this);
    if (nav && nav->canPop())
        nav->maybePop();
}

QWidget *QuorvelPage::plainBar(const Tokens &t, bool overBanner) {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("page-bar"));
    // The bar grows with larger text, so its title and Back keep their room.
    const double scale = stelvane::view::textScaleAt(this);
    // The scale is held at 1 or more: a base of 56 becomes 84 at 1.5 but stays 56 at 0.8. The
    // title's font below uses the raw scale, so small text does shrink inside a full-height bar.
    const double h = t.lenOf(QStringLiteral("3.5rem")) * std::max(1.0, scale);
    bar->setFixedHeight(int(std::round(h)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool back = backShown();
    const int lead = int(std::round(!back ? t.space(4) : overBanner ? 2 : t.space(1)));
    row->addWidget(fixedBox(bar, lead, -1));
    QWidget *backTap = nullptr;
    if (back) {
        auto *tap = new IconTap(lucide::arrowLeft, QStringLiteral("Back"), bar);
        backTap = tap;
        tap->setIconSize(22 * std::max(1.0, scale));
        tap->setBox(t.lenOf(QStringLiteral("2.75rem")) * std::max(1.0, scale));
        if (overBanner) {
            tap->setObjectName(QStringLiteral("page-back"));
            tap->setColor(_options.backColor);
        }
        QPointer<QuorvelPage> self(this);
        // The handler holds its own copy of onBack and reaches the page only through the guarded
        // pointer.
        auto onBack = _options.onBack;
        connect(tap, &QAbstractButton::clicked, this, [self, onBack] {
            if (onBack)
                onBack();
            else if (self)
                self->defaultBack();
        });
        row->addWidget(tap);
        // The title keeps its distance from Back and its ring.
        row->addWidget(fixedBox(bar, int(std::round(t.space(2))), -1));
    }
    if (_options.titleWidget) {
        _options.titleWidget->setParent(bar);
        // The stretch of 1 gives the title all the spare width, which pushes the trailing widgets
        // to the end of the bar.
        row->addWidget(_options.titleWidget, 1);
    } else {
        auto *title = new ElidedText(bar);
        title->setObjectName(QStringLiteral("page-title"));
        title->setWords(_options.heading);
        const bool big = bigTitleNow();
        TextOptions o;
        o.color = t.colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))"));
        o.weight = big ? QStringLiteral("bold") : QStringLiteral("semibold");
        title->setFont(t.textAt(t.fontSize(big ? QStringLiteral("2xl") : QStringLiteral("lg")) * scale, o).font());
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, *o.color);
        title->setPalette(pal);
        title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        title->setAccessibleName(title->text());
        row->addWidget(title, 1);
    }
    for (QWidget *w : _options.trailing) {
        w->setParent(bar);
        row->addWidget(w);
    }
    // Tab goes from Back on through the bar's buttons as they stand: the
    // buttons were made first, and a bar made again makes its Back after them.
    QWidget *before = backTap;
    // Links each widget to the one before it. Without Back the first trailing widget has nothing
    // to follow and just starts the chain.
    for (QWidget *w : _options.trailing) {
        if (before)
            QWidget::setTabOrder(before, w);
        before = w;
    }
    row->addWidget(fixedBox(bar, int(std::round(t.space(2))), -1));
    return bar;
}

void QuorvelPage::build() {
    // Taking the owner's widgets out hides them, and Qt hands the keyboard
    // focus on: whoever had it inside the page gets it back once built.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus held elsewhere in the application is not this page's to restore, so it is forgotten
    // here.
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    buildChrome();
    stelvane::view::refocusWhenShown(focused);
}

void QuorvelPage::buildChrome() {
    // Keep the owner's widgets; drop the frame's own.
    for (QWidget *w : {_options.titleWidget, _options.body, _options.bottom, _options.update, _options.banner})
        if (w)
            w->setParent(this);
    for (QWidget *w : _options.trailing)
        w->setParent(this);
    // Deleting a layout item frees only the item, not its widget, so the owner's widgets survive
    // this loop.
    while (QLayoutItem *item = _column->takeAt(0))
        delete item;
    // By now the owner's widgets must be out of these holders, or they would be destroyed with
    // them. Deletion is deferred because a rebuild can start from a click inside the old bar;
    // hiding keeps the old chrome from showing until then.
    for (const auto &w : _chrome)
        if (w) {
            w->hide();
            w->deleteLater();
        }
    _chrome.clear();
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    _themed = t != nullptr;
    // Without a theme there are no lengths or colours to build from, so only the body is laid out.
    // _themed stays false, which tells event() to build again later.
    if (!t) {
        if (_options.body)
            _add(_options.body, 1);
        return;
    }
    tokenGuard([&] {
        const double safeTop = pxOf(*t, "safe-area-inset-top");
        const double safeBottom = pxOf(*t, "safe-area-inset-bottom");
        if (bevel::isBevelChrome(*t))
            buildBevelled(*t, safeTop, safeBottom);
        else
            buildPlain(*t, safeTop, safeBottom);
    });
}

void QuorvelPage::setSubtitle(std::optional<QString> subtitle) {
    // An equal subtitle returns early, which spares a full rebuild of the frame.
    if (subtitle == _options.subtitle)
        return;
    _options.subtitle = std::move(subtitle);
    build();
}

// The explicit show is needed because Qt hides a widget when it changes parent, as the owner's
// widgets do when they leave an old holder.
void QuorvelPage::_add(QWidget *w, int stretch) {
    _column->addWidget(w, stretch);
    w->show();
}

// Marks a widget for removal at the next build. Never pass one of the owner's widgets here, since
// that build would delete it.
QWidget *QuorvelPage::_made(QWidget *w) {
    _chrome.append(w);
    return w;
}

// The owner's bottom widget in a holder that keeps clear of the safe area.
void QuorvelPage::_bottom(QWidget *holder, double safeBottom) {
    // Needs a bottom widget, so callers check for one first. The holder belongs to the frame while
    // its content stays the owner's; the safe area becomes a bottom margin, so the holder's own
    // fill still reaches the edge.
    auto *box = _made(holder);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, int(std::round(safeBottom)));
    _options.bottom->setParent(box);
    lay->addWidget(_options.bottom);
    _add(box);
}

// The bevelled chrome: a title bar with its close box, a panel under the bottom widget.
void QuorvelPage::buildBevelled(const Tokens &t, double safeTop, double safeBottom) {
    const DialupColors c = DialupColors::of(t);
    auto *top = _made(new Fill(c.chrome, this));
    top->setFixedHeight(int(std::round(safeTop)));
    _add(top);
    if (_options.update)
        _add(_options.update);
    TitleBarOptions bar;
    bar.title = _options.heading;
    bar.subtitle = _options.subtitle;
    bar.onTitle = _options.onTitle;
    // With no onClose set, the title bar is told of no way back, matching the plain bar's missing
    // Back button.
    if (backShown()) {
        QPointer<QuorvelPage> self(this);
        auto onBack = _options.onBack;
        bar.onClose = [self, onBack] {
            if (onBack)
                onBack();
            else if (self)
                self->defaultBack();
        };
    }
    bar.closeLabel = QStringLiteral("Back");
    bar.mark = _options.mark;
    bar.buttons = _options.trailing;
    QWidget *titleBar =
        titleBarFactory() ? titleBarFactory()(bar, this) : retroTitleBar(t, bar, this);
    _add(_made(dragArea(titleBar)));
    _add(_made(new HeaderEnd(this)));
    // This chrome shows the heading as text and has no place for a title widget or a banner. Both
    // are still children of the page, so they are hidden rather than left lying loose over the
    // column.
    if (_options.titleWidget)
        _options.titleWidget->hide();
    if (_options.banner)
        _options.banner->hide();
    if (_options.body)
        _add(_options.body, 1);
    if (_options.bottom) {
        auto *panel = new Fill(c.chrome, this);
        panel->topEdge = c.bevelHi;
        panel->edge = bevel::ringOf(devicePixelRatioF());
        _bottom(panel, safeBottom);
    }
}

// The plain chrome: a bar or a banner, an optional rule.
void QuorvelPage::buildPlain(const Tokens &t, double safeTop, double safeBottom) {
    const double h = t.lenOf(QStringLiteral("3.5rem"));
    // An empty strip as tall as the top safe area pushes everything after it clear of that area.
    _add(_made(fixedBox(this, -1, int(std::round(safeTop)))));
    if (!_options.banner) {
        if (_options.update)
            _add(_options.update);
        // With noBar, a spacer takes the bar's place: space(3) high when barGap is set, otherwise
        // of no height.
        if (!_options.noBar)
            _add(_made(dragArea(plainBar(t, false))));
        else
            _add(_made(fixedBox(this, -1, _options.barGap ? int(std::round(t.space(3))) : 0)));
    } else {
        const double s2 = t.space(2);
        QWidget *bar = dragArea(plainBar(t, true));
        // The zero width is a placeholder, as BannerBox works the width out from its own size.
        auto *box = _made(new BannerBox(_options.banner, bar, QRectF(s2, s2 + 2, 0, h), this));
        box->setObjectName(QStringLiteral("page-banner"));
        // bannerHeight counts only what shows below the bar. With s2 at 8, h at 56 and a
        // bannerHeight of 120, the box is 186 high.
        box->setFixedHeight(int(std::round(s2 + 2 + h + _options.bannerHeight)));
        _add(box);
        if (_options.update)
            _add(_options.update);
    }
    if (_options.rule) {
        auto *rule = _made(new Fill(t.colorOf(QStringLiteral("var(--app-rule, var(--brisomar-border))")), this));
        rule->setObjectName(QStringLiteral("page-rule"));
        // At least one pixel, since a hairline of 0.3 would round to 0 and the rule would vanish.
        rule->setFixedHeight(std::max(1, int(std::round(t.len(QStringLiteral("brisomar-hairline"))))));
        _add(rule);
    }
    _add(_made(new HeaderEnd(this)));
    if (_options.body)
        _add(_options.body, 1);
    if (_options.bottom)
        _bottom(new QWidget(this), safeBottom);
}

bool QuorvelPage::event(QEvent *e) {
    // A scope change can alter the tokens, the wrapper or the pane state, all read while building,
    // so the whole frame is made anew.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        build();
        return true;
    }
    const bool r = QWidget::event(e);
    // Built before it stood under a theme: build again once it does.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && !_themed && BrisomarTheme::maybeOf(this))
        build();
    return r;
}

void QuorvelPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    });
}

Tr::Tr(const QString &text, QWidget *parent) : QLabel(parent) { setSource(text); }

// Keeps the untranslated text, because a later language change must look up the source again, not
// the words already translated.
void Tr::setSource(const QString &text) {
    _source = text;
    setText(words::t(text));
    setTextFormat(Qt::PlainText);
}

void Tr::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LanguageChange)
        setText(words::t(_source));
    QLabel::changeEvent(e);
}

SettingRowBox::SettingRowBox(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    auto *lay = new QVBoxLayout(this);
    child->setParent(this);
    lay->addWidget(child);
    // Comes after the layout is made, as applyTokens sets the margins on layout().
    applyTokens();
}

// Uses 12 pixels on each side until a theme is found, then the rounded space(3).
void SettingRowBox::applyTokens() {
    int m = 12;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            m = int(std::round(t->space(3)));
    });
    layout()->setContentsMargins(m, m, m, m);
}

bool SettingRowBox::event(QEvent *e) {
    // A box built outside a theme picks up its margins when it is given a new parent. Unlike the
    // page's handler, this one still passes the event on to QWidget.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType() || e->type() == QEvent::ParentChange)
        applyTokens();
    return QWidget::event(e);
}

} // namespace brisomar
