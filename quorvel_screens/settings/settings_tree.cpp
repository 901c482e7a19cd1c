/*
 * Turns a list of settings sections into the settings list, its search and the page of each
 * section. A hub lends one shared model to the screens; the model gathers the sections, watches
 * the services it was given and sends one changed() after the frame for a burst of changes. The
 * list screen rebuilds on that signal and opens a section through the app shell, or as a pushed
 * page without one. The section screen resolves an id to a page and keeps that page while its key
 * is the same, and the page swaps its rows in place. A take() from the hub needs its give().
 */
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_screens/settings/settings_tree.h"

#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_screens/settings/words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/effects/effects_host.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/pane_body.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/element.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::settings_screens {

using stelvane::view::FrameScheduler;
namespace lucide = stelvane::icons::lucide;

QString toString(SettingsWhere where) {
    switch (where) {
    case SettingsWhere::everywhere: return QStringLiteral("SettingsWhere.everywhere");
    case SettingsWhere::phone: return QStringLiteral("SettingsWhere.phone");
    case SettingsWhere::computer: return QStringLiteral("SettingsWhere.computer");
    }
    // Reached only by a value outside the enum. With no default case above, the compiler can still
    // warn when a new enumerator is left out.
    return {};
}

namespace {

// Prefers the words service the model was given and falls back to the process-wide words, so it
// also works with a null model.
QString say(const SettingsModel *model, const QString &text) {
    if (model && model->services().words)
        return model->services().words->say(text);
    return brisomar::words::t(text);
}

// Same choice of source as say(), but with the service the text goes through translatedParts().
// Summaries use this one.
QString sayParts(const SettingsModel *model, const QString &text) {
    if (model && model->services().words)
        return words::translatedParts(*model->services().words, text);
    return brisomar::words::t(text);
}

// Trims and case-folds, so " Wi-Fi" and "wi-fi" compare equal. Both sides of a search comparison
// have to pass through it.
QString folded(const QString &text) { return text.trimmed().toCaseFolded(); }

// Texts of the tree in one language or another, as they match a search.
bool matches(const SettingsModel *model, const QString &english, const QString &sought) {
    // The sought text must already be folded, as only the section's own text is folded here. An
    // empty sought text would match everything, so rebuild() handles that case before it calls
    // this.
    return folded(english).contains(sought) || folded(say(model, english)).contains(sought);
}

} // namespace

// ---- sources and model

QList<SettingsSection> SettingsSources::around(QList<SettingsSection> own, const SettingsServices &services) {
    QList<SettingsSection> all; // no fixed first sections in this build
    // Own sections come before contributed ones. This order is the order of the list and of the
    // search hits, and section() takes the first match in it.
    all += own;
    if (services.contributed)
        all += services.contributed();
    return all;
}

SettingsModel::SettingsModel(SettingsServices services, QObject *parent)
    : QObject(parent), _services(std::move(services)) {}

SettingsModel::~SettingsModel() { dispose(); }

// Builds the list anew on each call and caches nothing, so a pointer into the result lives only as
// long as the caller keeps the returned list.
QList<SettingsSection> SettingsModel::sections() const {
    // A given `own` service replaces the built-in sections altogether rather than adding to them.
    return SettingsSources::around(_services.own ? _services.own() : settings_panes::ownSections(), _services);
}

// Returns a copy of the first section with this id that is present now. A section that is listed
// but not present counts as missing, and a later one with the same id can still be taken.
std::optional<SettingsSection> SettingsModel::section(const QString &id) const {
    for (const SettingsSection &s : sections())
        if (s.id == id && s.isPresent(*this))
            return s;
    return std::nullopt;
}

// Connects the services to refresh() and keeps the connections in _watched, so that dispose() can
// cut them. The hub calls it once for a new model.
void SettingsModel::start() {
    // Every service it was given: a change of any refreshes the summaries.
    const QList<QObject *> sources{_services.state.data(), _services.net.data(),      _services.tunnel.data(),
                                   _services.lock.data(),  _services.words.data(),    _services.fallback.data(),
                                   _services.vpn.data()};
    // The sources are held as plain QObjects, so signal and slot are matched by name at run time.
    // A service without a changed() signal would compile here and merely never refresh the
    // summaries.
    for (QObject *s : sources)
        if (s)
            _watched << connect(s, SIGNAL(changed()), this, SLOT(refresh()));
    if (_services.keys)
        _watched << connect(_services.keys.data(), &shell::Keys::keysChanged, this, &SettingsModel::refresh);
    // The local-network page counts found and linked devices, and the routes
    // used lately change with every message: the network tells both apart
    // from its own, rarer, notices.
    if (_services.net) {
        _watched << connect(_services.net.data(), &Net::lanChanged, this, &SettingsModel::refresh);
        _watched << connect(_services.net.data(), &Net::routesUsedChanged, this, &SettingsModel::refresh);
    }
    if (_services.net)
        if (auto *host = relay_host::hostedBy(*_services.net))
            _watched << connect(static_cast<QObject *>(host), SIGNAL(changed()), this, SLOT(refresh()));
    // Sends a first changed() after the next frame, even if no service ever changes.
    refresh();
}

void SettingsModel::refresh() {
    // While a pass is queued, further calls fall through: three services changing before the frame
    // ends give a single changed().
    if (_disposed || _queued)
        return;
    // Summaries are worked out after the frame, once per burst of changes.
    _queued = true;
    QPointer<SettingsModel> self = this;
    FrameScheduler::instance().afterFrame(this, [self] {
        if (!self || self->_disposed)
            return;
        // Cleared before the signal, so a listener that causes another refresh queues a new pass
        // instead of being swallowed by the flag.
        self->_queued = false;
        ++self->_refreshes;
        Q_EMIT self->changed();
    });
}

// Safe to repeat, since the destructor calls it as well as give(). Afterwards refresh() does
// nothing, and a pass already queued returns without sending changed().
void SettingsModel::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    for (const auto &c : std::as_const(_watched))
        disconnect(c);
    _watched.clear();
}

SettingsHub::SettingsHub(SettingsServices services, QObject *parent) : QObject(parent), _services(std::move(services)) {}

// Hands out the shared model and counts the holder, or makes and starts a new one when there is
// none or the last was disposed of. The caller must pass the model back to give() exactly once.
SettingsModel *SettingsHub::take() {
    if (_shared && !_shared->disposed()) {
        ++_shared->_holds;
        return _shared;
    }
    // The hub is the parent, so a model that was not given back still goes when the hub does.
    auto *model = new SettingsModel(_services, this);
    model->_holds = 1;
    model->start();
    _shared = model;
    return model;
}

void SettingsHub::give(SettingsModel *model) {
    if (!model)
        return;
    // With the list and a section page both open the count is 2: closing one leaves 1 and the
    // model lives on, closing the other reaches 0 and ends it.
    if (--model->_holds > 0)
        return;
    // Forgotten before it is disposed of, so the next take() builds a fresh model. The comparison
    // keeps a different, newer shared model in place.
    if (_shared == model)
        _shared = nullptr;
    // Its signals stop at once, while the deletion waits for the event loop, so a call that is
    // still running on the model can return.
    model->dispose();
    model->deleteLater();
}

// ---- where a section opens

settings::Opened settings::settingsOpenedAt(const SettingsSection &section, const SettingsModel &model,
                                            std::optional<QString> seek) {
    // Only a child section without a page of its own and not marked separate is shown inside its
    // parent's page. Others open as themselves.
    if (!section.parent || section.separate || section.ownPage)
        return {section, seek};
    // Kept in a local for the whole method, because `parent` points into it.
    const QList<SettingsSection> all = model.sections();
    const SettingsSection *parent = nullptr;
    int children = 0;
    for (const SettingsSection &s : all) {
        if (!parent && s.id == *section.parent && s.isPresent(model))
            parent = &s;
        // Counts the present children of the same parent, the section asked for included.
        if (s.parent == section.parent && s.isPresent(model))
            ++children;
    }
    // A child whose parent is not present opens on its own rather than not at all.
    if (!parent)
        return {section, seek};
    // A setting asked for by the caller outranks the section's own title as the place to go to.
    if (seek)
        return {*parent, seek};
    // With three children, opening "Direct" gives the parent's page and seeks "Direct"; with
    // exactly two it gives the parent's page from its top. A title that reads the same as the
    // parent's is not sought either, as it would only point at the page itself.
    if (children != 2) {
        const QString title = say(&model, section.title);
        if (title != say(&model, parent->title))
            return {*parent, title};
    }
    return {*parent, std::nullopt};
}

// ---- reveal

SettingsReveal::SettingsReveal(bool reveal, double extraRoom, QWidget *row, QWidget *parent)
    : QWidget(parent), _reveal(reveal), _extra(extraRoom), _row(row) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(row);
    // The row has no place yet while it is being constructed, so the scrolling is left to a later
    // frame.
    if (_reveal)
        revealSoon();
}

void SettingsReveal::setReveal(bool reveal) {
    // Only the change from off to on scrolls. Setting it to true again does not pull the user back
    // to the row.
    const bool turnedOn = reveal && !_reveal;
    _reveal = reveal;
    if (turnedOn)
        revealSoon();
}

bool SettingsReveal::event(QEvent *e) {
    // revealNow() gives up on a hidden row, so a row that was made before its page was shown gets
    // another try here.
    if (e->type() == QEvent::Show && _reveal)
        revealSoon();
    return QWidget::event(e);
}

std::optional<int> SettingsReveal::targetFor(int rowTop, int rowHeight, int viewTop, int viewHeight, double extraRoom,
                                             int maxScroll) {
    // A row fully in view gives no target. `extraRoom` shortens the view at the bottom: in a view
    // of 600 with 50 of extra room, a row from 540 to 600 counts as below, since 600 is more than
    // 550.
    const bool above = rowTop < viewTop;
    const bool below = rowTop + rowHeight > viewTop + viewHeight - extraRoom;
    if (!above && !below)
        return std::nullopt;
    // Puts the middle of the row at the middle of the view, then keeps within the scroll range. A
    // row at 900 of height 60 in a view of 600 gives 900 + 30 - 300 = 630, which becomes 500 when
    // the bar ends there.
    const int middle = rowTop + rowHeight / 2 - viewHeight / 2;
    // The inner max() matters because std::clamp() is undefined when its upper bound is below its
    // lower one.
    return std::clamp(middle, 0, std::max(0, maxScroll));
}

void SettingsReveal::revealSoon() {
    QPointer<SettingsReveal> self = this;
    FrameScheduler::instance().afterFrame(this, [self] {
        if (self)
            self->revealNow();
    });
    // Asks for a frame as well, so the reveal does not wait for something else to cause one.
    FrameScheduler::instance().requestFrame();
}

void SettingsReveal::revealNow() {
    if (!_reveal || !isVisible() || height() <= 0)
        return;
    QScrollArea *area = nullptr;
    // Walks up to the nearest scroll area. Without one there is nothing to scroll and the method
    // ends quietly.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget())
        return;
    // Measured inside the scrolled widget, so the value does not depend on the current scroll
    // position and can be compared with the bar's value directly.
    const int top = mapTo(area->widget(), QPoint(0, 0)).y();
    QScrollBar *bar = area->verticalScrollBar();
    const auto target = targetFor(top, height(), bar->value(), area->viewport()->height(), _extra, bar->maximum());
    if (!target)
        return;
    if (!_run) {
        _run = new stelvane::view::AnimationController(220, this);
        _run->setCurve(QEasingCurve::OutCubic);
    }
    const int from = bar->value();
    const int to = *target;
    // The controller is reused between reveals. Without dropping the earlier connection, the old
    // and the new pair of ends would both move the bar during one run.
    disconnect(_run, nullptr, this, nullptr);
    QPointer<QScrollBar> b = bar;
    connect(_run, &stelvane::view::AnimationController::valueChanged, this, [this, b, from, to] {
        // Goes in proportion between the two ends: from 100 to 400, a curved value of 0.5 sets the
        // bar to 250.
        if (b)
            b->setValue(int(std::lround(from + (to - from) * _run->curvedValue())));
    });
    _run->jumpTo(0);
    _run->forward();
}

// ---- section row

namespace {

// The rounded tile with a section's icon. It takes its hue from the theme scope around it, so it
// shows the section's colour only inside the scope the row sets up.
class HueTile : public QWidget {
public:
    explicit HueTile(stelvane::icons::LucideIcon icon) : _icon(std::move(icon)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void restyle() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme the tile is still given a size of 30, so the row can be laid out before
        // it stands under one.
        const int side = int(std::ceil(t ? t->lenOf(QStringLiteral("1.85rem")) : 30));
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = t->lenOf(QStringLiteral("0.55rem"));
        p.setPen(Qt::NoPen);
        p.setBrush(kit::settings_kit::settingsHueWash(*t));
        p.drawRoundedRect(rect(), r, r);
        const double side = t->lenOf(QStringLiteral("1.05rem"));
        // Centres the icon box: a tile of 30 with an icon of 17 leaves 6.5 on each side.
        const QRectF box(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
        const brisomar::AppIconPlan plan =
            brisomar::planAppIcon(_icon, kit::settings_kit::settingsHue(*t), 2, true, false, false);
        // The icon plan is given a size only and draws from the origin, so the painter is moved to
        // the box first.
        p.translate(box.topLeft());
        plan.painter.paint(p, box.size());
    }

private:
    stelvane::icons::LucideIcon _icon;
};

} // namespace

// Stacks two layers: a press area that fills the row, takes the taps and draws the states, and
// above it the icon and words, which let the pointer through. The press is placed by hand in
// resizeEvent(), the words by the layout.
SettingsSectionRow::SettingsSectionRow(SectionRowFields fields, QWidget *parent) : Restyled(parent), _f(std::move(fields)) {
    setObjectName(QStringLiteral("settings-row"));
    auto *press = new brisomar::BrisomarPressable(this);
    press->setObjectName(QStringLiteral("settings-row-press"));
    press->setSemanticLabel(_f.title);
    press->setHaptic(brisomar::HapticKind::light);
    press->setSelected(_f.selected);
    press->setOnTap(_f.onPress);
    _press = press;
    // The painter belongs to the press and reads the row's fields when it draws, so it checks that
    // the row is still there.
    QPointer<SettingsSectionRow> self = this;
    press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (!self)
            return;
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(self);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const SectionRowFields &f = self->_f;
        // Ruled rows fill their whole width and mark the selected one with a bar; card rows fill a
        // rounded shape instead. In both, selected or pressed wins over hovered.
        if (f.ruled) {
            if (f.selected || s.pressed)
                p.fillRect(r, t->color(QStringLiteral("app-paper-2")));
            else if (s.hovered)
                p.fillRect(r, t->color(QStringLiteral("brisomar-hover")));
            if (f.selected) {
                // The bar of 3 stands at the leading edge, which is the right one in a
                // right-to-left layout.
                const bool rtl = self->layoutDirection() == Qt::RightToLeft;
                p.fillRect(QRectF(rtl ? r.right() - 3 : r.left(), r.top(), 3, r.height()),
                           t->color(QStringLiteral("app-ink")));
            }
        } else {
            // A card row keeps to the look's corner.
            const double corner = backgrounds::lookCorner(*t, QStringLiteral("0.75rem"));
            QPainterPath clip;
            clip.addRoundedRect(r, corner, corner);
            // The clip is undone before the focus ring is drawn below, so the ring is not cut by
            // the rounded corner.
            p.save();
            p.setClipPath(clip, Qt::IntersectClip);
            if (f.selected || s.pressed)
                p.fillRect(r, t->color(QStringLiteral("app-paper-3")));
            else if (s.hovered)
                p.fillRect(r, t->color(QStringLiteral("brisomar-hover")));
            p.restore();
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(self));
    });

    // Sets the section's hue for what lies inside it; HueTile reads it back from there through the
    // theme.
    auto *hueScope = new brisomar::BrisomarScope({}, {{"hue", _f.hue}}, this);
    // It stands over the press: a pointer goes through it to the press below.
    hueScope->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QWidget;
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    hueScope->setContent(line);
    auto *main = new QHBoxLayout(line);
    auto *tile = new HueTile(_f.icon);
    _tile = tile;
    main->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = new QLabel(_f.title);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("settings-row-title"));
    texts->addWidget(_title);
    // The label is made only when there are words to show, so the other methods test _summary
    // before they touch it.
    if (_f.summary && !_f.summary->isEmpty()) {
        _summary = new kit::OneLine; // cut with an ellipsis when the row is narrow
        _summary->setTextFormat(Qt::PlainText);
        _summary->setObjectName(QStringLiteral("settings-row-summary"));
        texts->addWidget(_summary);
    }
    main->addLayout(texts, 1);
    if (_f.chevron) {
        _chevron = new kit::SettingsIcon(18);
        _chevron->setObjectName(QStringLiteral("settings-row-chevron"));
        _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        main->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(hueScope);
    press->lower();
}

void SettingsSectionRow::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The press is in no layout, so without this it would not follow the size of the row.
    _press->setGeometry(rect());
    if (_summary && _f.summary) {
        // One line, cut with an ellipsis.
        const int room = std::max(0, _summary->width());
        // Cut from the full text in the fields and not from what the label shows, so the words
        // come back when the row grows wider.
        _summary->setText(_summary->fontMetrics().elidedText(*_f.summary, Qt::ElideRight, room));
    }
}

void SettingsSectionRow::applyTokens(const brisomar::Tokens &t) {
    const int gap = int(t.space(3));
    // The layout made the words' widget the parent of the tile, so that widget and its margins are
    // reached through the tile.
    auto *line = static_cast<QWidget *>(_tile->parentWidget());
    line->layout()->setContentsMargins(gap, int(t.space(2)), gap, int(t.space(2)));
    static_cast<QBoxLayout *>(line->layout())->setSpacing(gap);
    // The words grow with the app's text size, and the row with them.
    const double scale = stelvane::view::textScaleAt(this);
    setMinimumHeight(int(std::ceil(t.lenOf(QStringLiteral("3.5rem")) * scale)));
    static_cast<HueTile *>(_tile)->restyle();
    const QColor ink = t.color(QStringLiteral("app-ink"));
    kit::inkLabel(_title,
                  kit::pageText(t, t.fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false, 0,
                                QStringLiteral("medium")),
                  ink);
    if (_summary) {
        const QColor s = t.color(_f.danger ? QStringLiteral("app-danger") : QStringLiteral("app-ink-3"));
        kit::inkLabel(_summary, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, s), s);
        _summary->setContentsMargins(0, int(std::lround(t.lenOf(QStringLiteral("0.1rem")))), 0, 0);
        // Puts the full text back; resizeEvent() cuts it again when the width changes.
        _summary->setText(*_f.summary);
        _summary->setMinimumWidth(0);
        // With the width hint ignored, a long summary cannot force the row, and with it the list,
        // to be wider than its place.
        _summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    if (_chevron) {
        QPalette pal = _chevron->palette();
        pal.setColor(QPalette::WindowText, t.color(QStringLiteral("app-ink-4")));
        _chevron->setPalette(pal);
    }
}

// ---- list

namespace {

// A group of rows: cards with rules between rows, or ruled rows alone.
class SettingsGroupBox : public QWidget {
public:
    SettingsGroupBox(QList<QWidget *> rows, bool ruled) : _ruled(ruled) {
        setObjectName(QStringLiteral("settings-group"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (QWidget *r : rows) {
            col->addWidget(r);
            _rows << r;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Ruled rows draw their own ground, so the box adds neither a card nor lines.
        if (_ruled)
            return;
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = t->radius(QStringLiteral("lg"));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(clip, t->color(QStringLiteral("app-paper-2")));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        // Starts at the second row, since a line belongs between two rows. It is centred on the
        // row's top edge: with a hairline of 1 and a row at 56, it covers 55.5 to 56.5.
        for (int i = 1; i < _rows.size(); ++i)
            p.fillRect(QRectF(0, _rows[i]->y() - hair / 2, width(), hair), t->color(QStringLiteral("app-rule")));
        if (t->raw(QStringLiteral("app-card-line")).value_or(QString()).trimmed() == u"hairline") {
            p.setPen(QPen(t->color(QStringLiteral("app-card-rule")), hair));
            p.setBrush(Qt::NoBrush);
            // Moved in by half the pen's width, because a stroke lies half on each side of its
            // path and the outer half would fall outside the card.
            p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), r, r);
        }
    }
    void resizeEvent(QResizeEvent *) override {
        if (_ruled)
            return clearMask();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double r = t ? t->radius(QStringLiteral("lg")) : 12;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), r, r);
        // The mask also cuts the rows inside the box, so the fill of a selected first or last row
        // does not stick out of the rounded corners.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }

private:
    bool _ruled;
    QList<QWidget *> _rows;
};

double clearance(const brisomar::Tokens &t) {
    // The floating pill: its ring, twice step 2 and a hairline, and its inset
    // on both sides.
    const double ring = 2;
    // With a step 2 of 8, a hairline of 1 and a step 4 of 16 this gives 2 + 2 × 9 + 2 × 16 = 52.
    return ring + 2 * (t.space(2) + t.len(QStringLiteral("brisomar-hairline"))) + 2 * t.space(4);
}

} // namespace

SettingsList::SettingsList(SettingsModel *model, QList<SettingsSection> sections,
                           std::function<void(const SettingsSection &)> onOpen, std::optional<QString> selected,
                           bool wide, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settings-list"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const brisomar::TokensPtr t = parent ? brisomar::BrisomarTheme::maybeOf(parent) : nullptr;
    // Ruled rows need both a wide window and a look that asks for them. Without a parent or a
    // theme the list falls back to cards.
    _ruled = wide && t && t->raw(QStringLiteral("app-rows")).value_or(QString()).trimmed() == u"rule";
    QList<QPair<QString, QList<SettingsSection>>> grouped;
    for (const SettingsSection &s : sections) {
        // Groups stand in the order in which they first appear, and a later section joins the
        // group it names: sections of groups A, B, A give A with two rows, then B with one.
        auto it = std::find_if(grouped.begin(), grouped.end(), [&](const auto &g) { return g.first == s.group; });
        if (it == grouped.end())
            grouped.append({s.group, {s}});
        else
            it->second.append(s);
    }
    const bool rail = parent && shell::AppShell::railOf(parent);
    // Room kept free under the selected row for the floating pill, needed only in a wide window
    // without the rail. SettingsReveal counts a row inside this strip as out of view.
    const double extra = wide && !rail && t ? clearance(*t) : 0;
    int index = 0;
    for (const auto &[group, items] : grouped) {
        _groups << group;
        QList<QWidget *> rows;
        for (const SettingsSection &s : items) {
            SectionRowFields f;
            f.title = say(model, s.title);
            f.icon = s.icon;
            f.hue = s.hue;
            if (s.summary && model)
                if (const auto said = s.summary(*model))
                    f.summary = sayParts(model, *said);
            // Counts on across the groups, so the rows have one running order for SettingsRise and
            // not one that starts again in each card.
            f.index = index++;
            // Captures the section by value, as a tap comes long after the lists of this
            // constructor are gone.
            f.onPress = [onOpen, s] { onOpen(s); };
            // Narrow windows mark no row. In a wide one, an empty `selected` equals no id.
            f.selected = wide && selected == s.id;
            f.chevron = !wide;
            f.ruled = _ruled;
            auto *row = new SettingsSectionRow(std::move(f));
            // Replaces the row's general name. SettingsScreen::event() compares exactly this
            // prefix and id with the section the shell shows, so the two must change together.
            row->setObjectName(QStringLiteral("settings-row-") + s.id);
            _rows << row;
            // Index and selection are read back from the row because `f` was moved into it above.
            rows << new SettingsReveal(row->fields().selected, extra, new kit::SettingsRise(row->fields().index, row));
        }
        // Under the group's class, so look sheets can style settings groups.
        auto *groupScope = new brisomar::BrisomarScope({QStringLiteral("settingsScreen__group")}, {});
        groupScope->setContent(new SettingsGroupBox(rows, _ruled));
        col->addWidget(groupScope);
        col->addSpacing(int(t ? t->space(_ruled ? 4 : 5) : 20));
    }
}

// ---- settings screen

SettingsScreen::SettingsScreen(SettingsHub *hub, QWidget *parent) : QWidget(parent), _hub(hub) {
    setObjectName(QStringLiteral("settings-screen"));
    // Held until the destructor. Without a hub there is no model, and the screen stays without a
    // list.
    _model = hub ? hub->take() : nullptr;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(12);
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("settings-search"));
    field->setPlaceholder(brisomar::words::t(QStringLiteral("Search settings")));
    field->setIcon(lucide::search);
    QPointer<SettingsScreen> self = this;
    connect(field->lineEdit(), &QLineEdit::textChanged, this, [self](const QString &text) {
        if (self)
            self->setSearch(text);
    });
    // Committing the field opens the first search hit. Hits hold only ids, so the section is
    // looked up again and nothing opens if it is no longer present; without a search there are no
    // hits at all.
    field->setOnCommit([self] {
        if (self && !self->_hits.isEmpty() && self->_model)
            if (auto s = self->_model->section(self->_hits.first().section))
                self->open(*s, self->_hits.first().seek);
    });
    _field = field;
    col->addWidget(field);
    auto *holder = new QWidget;
    _body = new QVBoxLayout(holder);
    _body->setContentsMargins(0, 0, 0, 0);
    col->addWidget(holder);
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // Has to follow setWidget(), which turns the widget's background fill on.
    body->setAutoFillBackground(false);
    // A list long enough to scroll keeps to the width beside its scroll bar.
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Settings");
    o.body = scroll;
    o.showBack = false;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(page);
    if (_model)
        connect(_model, &SettingsModel::changed, this, &SettingsScreen::rebuild);
    // Summaries may have changed while the app was away: read them afresh.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
            if (self && state == Qt::ApplicationActive && self->_model)
                self->_model->refresh();
        });
    rebuild();
}

SettingsScreen::~SettingsScreen() {
    // Returns the hold taken in the constructor; the model ends when the last holder has done so.
    if (_hub && _model)
        _hub->give(_model);
}

bool SettingsScreen::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::LanguageChange) {
        // The shell's state (wide, the section shown) is known once placed.
        QPointer<SettingsScreen> self = this;
        // Being placed and being shown often come together. The flag turns them into one rebuild
        // after the frame.
        if (!_queued) {
            _queued = true;
            FrameScheduler::instance().afterFrame(this, [self] {
                if (!self)
                    return;
                self->_queued = false;
                self->rebuild();
            });
        }
        auto *s = shell::AppShell::maybeOf(this);
        // Connects once to the shell above and again only when the screen moves under another one,
        // so repeated show events do not pile up connections.
        if (s && s != _shellSeen) {
            if (_shellSeen)
                disconnect(_shellSeen, nullptr, this, nullptr);
            _shellSeen = s;
            // The shell's signal covers more than this list shows. It is rebuilt only when the
            // window turns wide or narrow, or when a row's selection no longer fits the section
            // shown.
            connect(s, &shell::AppShellState::changed, this, [self] {
                if (self && shell::AppShell::wideOf(self) != self->_wasWide)
                    self->rebuild();
                else if (self && self->_list) {
                    const auto shown = shell::AppShell::maybeOf(self)->shownSection();
                    for (SettingsSectionRow *r : self->_list->rows())
                        if (r->fields().selected != (r->objectName() == QStringLiteral("settings-row-") + shown.value_or(QString())))
                            return self->rebuild();
                }
            });
        }
    }
    return QWidget::event(e);
}

void SettingsScreen::setSearch(const QString &text) {
    // Also ends the loop with the field: setText() below reports its change back into this method,
    // which returns here because _search was stored first.
    if (text == _search)
        return;
    _search = text;
    auto *field = static_cast<brisomar::BrisomarInput *>(_field);
    if (field->lineEdit()->text() != text)
        field->lineEdit()->setText(text);
    rebuild();
}

void SettingsScreen::open(const SettingsSection &section, std::optional<QString> seek) {
    if (!_model)
        return;
    // The page to open may be the parent's, so id, page and sought setting are taken from `at` and
    // not from the section that was tapped.
    const settings::Opened at = settings::settingsOpenedAt(section, *_model, seek);
    if (auto *s = shell::AppShell::maybeOf(this)) {
        s->settings(at.section.id, at.seek);
        return;
    }
    // Without a shell: a page of its own.
    QWidget *page = at.section.ownPage ? at.section.ownPage(this, *_model)
                                       : new SectionPage(at.section, _model, at.seek);
    kit::common::push(this, page);
}

void SettingsScreen::rebuild() {
    if (_current) {
        // The old list is deleted later and not at once, since a rebuild can start from a signal
        // of one of its own rows.
        _current->hide(); // out of the layout at once
        _current->deleteLater();
    }
    if (!_model)
        return;
    const bool wide = shell::AppShell::wideOf(this);
    // Remembered for event(), which compares it with the shell's width when the shell changes.
    _wasWide = wide;
    std::optional<QString> selected;
    if (auto *s = shell::AppShell::maybeOf(this))
        selected = s->shownSection();
    QList<SettingsSection> top;
    const QList<SettingsSection> all = _model->sections();
    // Filled again only while there is a search, so committing an empty field opens nothing.
    _hits.clear();
    const QString sought = folded(_search);
    for (const SettingsSection &s : all) {
        if (!s.isPresent(*_model))
            continue;
        if (sought.isEmpty()) {
            // Without a search, child sections stay off the list unless marked separate. A search
            // goes through them too.
            if (!s.parent || s.separate)
                top << s;
            continue;
        }
        // Tried in order: the title, the section's own words, then what it offers as findable. The
        // first match settles it, and a match on the title leaves `seek` empty, so no single
        // setting is sought in the page.
        std::optional<QString> seek;
        bool hit = matches(_model, s.title, sought);
        for (const QString &w : own_words::of(s.id)) {
            if (hit)
                break;
            if (matches(_model, w, sought)) {
                hit = true;
                // Kept in the language shown, since the page looks the setting up by the words it
                // displays.
                seek = say(_model, w);
            }
        }
        if (!hit && s.findable)
            for (const auto &[title, words] : s.findable(*_model)) {
                // Findable texts are compared as the section gives them, without a translation
                // here.
                if (folded(title).contains(sought) || (!words.isEmpty() && folded(words).contains(sought))) {
                    hit = true;
                    seek = title;
                    break;
                }
            }
        if (hit) {
            top << s;
            _hits.append({s.id, seek});
        }
    }
    QWidget *made;
    if (!sought.isEmpty() && top.isEmpty()) {
        made = new kit::SettingsEmpty(lucide::search, QStringLiteral("Nothing found"),
                                      brisomar::words::t(QStringLiteral("No setting has these words.")));
        made->setObjectName(QStringLiteral("settings-nothing"));
    } else {
        QPointer<SettingsScreen> self = this;
        // The list's handler gets its own copy, so a tap seeks what the search that built that
        // list found, even after _hits has changed.
        QHash<QString, std::optional<QString>> seeks;
        for (const Hit &h : std::as_const(_hits))
            seeks.insert(h.section, h.seek);
        auto *list = new SettingsList(
            _model, top,
            [self, seeks](const SettingsSection &s) {
                if (self)
                    self->open(s, seeks.value(s.id));
            },
            selected, wide, _body->parentWidget());
        _list = list;
        made = list;
    }
    _current = made;
    _body->addWidget(made);
    // A wide window with no section open takes the first one, once.
    if (wide && !selected && sought.isEmpty() && !_tookFirst && !top.isEmpty() && shell::AppShell::maybeOf(this)) {
        // Set before the frame is awaited, so another rebuild in between does not open a second
        // time, and leaving the section later does not bring the first one back.
        _tookFirst = true;
        const SettingsSection first = top.first();
        QPointer<SettingsScreen> self = this;
        FrameScheduler::instance().afterFrame(this, [self, first] {
            // Only while nothing else was opened meanwhile.
            shell::AppShellState *s = self ? shell::AppShell::maybeOf(self) : nullptr;
            if (s && s->wide() && !s->shownSection() && s->settingsOpen())
                self->open(first);
        });
    }
}

// ---- section screen

namespace {

// Escape leaves the section, as its back control does, wherever the focus
// inside it let the key by; only while the section is the page on top.
class SectionEscape : public QObject {
public:
    explicit SectionEscape(QWidget *page) : QObject(page), _page(page) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // The filter sits on the page itself, so it sees the key only after the focused widget
        // inside has ignored it. A text field that uses Escape keeps it.
        if (watched != _page || e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier)
            return false;
        auto *nav = stelvane::view::Navigator::of(_page);
        stelvane::view::Route *route = stelvane::view::Navigator::routeOf(_page);
        // Acts only while the page's route is the current one and a shell stands above. Otherwise
        // the key travels on untouched.
        if (!nav || !route || nav->current() != route || !shell::AppShell::maybeOf(_page))
            return false;
        // When the navigator does not pop, the event is left unhandled so that others may still
        // use it.
        if (!nav->maybePop())
            return false;
        e->accept();
        return true;
    }

private:
    QWidget *_page;
};

} // namespace

SettingsSectionScreen::SettingsSectionScreen(SettingsHub *hub, QString id, std::optional<QString> reveal, QWidget *parent)
    : QWidget(parent), _hub(hub), _id(std::move(id)), _reveal(std::move(reveal)) {
    setObjectName(QStringLiteral("settings-section-screen"));
    installEventFilter(new SectionEscape(this));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // This hold is the screen's own, apart from the list's, so the model outlives a list that
    // closes first.
    _model = hub ? hub->take() : nullptr;
    if (_model)
        connect(_model, &SettingsModel::changed, this, &SettingsSectionScreen::rebuild);
    rebuild();
}

SettingsSectionScreen::~SettingsSectionScreen() {
    if (_hub && _model)
        _hub->give(_model);
}

namespace {
// Fills the page's ground while it is not yet known what will replace a missing section. Without a
// theme it paints nothing.
class BlankGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            QPainter(this).fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};
} // namespace

// Works out a key for the page that should show and a function that can make it, then calls that
// function only when the key differs from the one shown. A model change therefore does not throw
// away a page in use.
void SettingsSectionScreen::rebuild() {
    if (!_model)
        return;
    std::optional<SettingsSection> found = _model->section(_id);
    QString key;
    std::function<QWidget *()> make;
    if (!found) {
        // Whether a shell stands above is known once the screen is placed:
        // a blank until the frame after, then the pane closes (when this id
        // is still the one shown) or, with no shell, the whole list shows.
        key = QStringLiteral("gone");
        make = [this] {
            QPointer<SettingsSectionScreen> self = this;
            FrameScheduler::instance().afterFrame(this, [self] {
                // The section may have come back before this frame, in which case rebuild() has
                // already stored another key and nothing must be closed.
                if (!self || self->_shownKey != u"gone")
                    return;
                if (shell::AppShellState *s = shell::AppShell::maybeOf(self)) {
                    // The shell may have moved on to another section meanwhile, and that one must
                    // not be closed for this id.
                    if (s->shownSection() == self->_id)
                        s->settingsGone();
                    return;
                }
                if (self->_current)
                    self->_current->deleteLater();
                self->_shownKey = QStringLiteral("list");
                self->_current = new SettingsScreen(self->_hub);
                self->_column->addWidget(self->_current);
            });
            FrameScheduler::instance().requestFrame();
            auto *blank = new BlankGround;
            blank->setObjectName(QStringLiteral("settings-gone"));
            return static_cast<QWidget *>(blank);
        };
    } else if (!found->ownPage) {
        // Worked out anew on each model change, as a parent or sibling that comes or goes can
        // change where the section opens.
        const settings::Opened at = settings::settingsOpenedAt(*found, *_model, _reveal);
        // Holds the resolved id and the sought setting, such as "section-network-Direct". If a
        // change of siblings alters either, the key differs and the page is made again.
        key = QStringLiteral("section-") + at.section.id + u'-' + at.seek.value_or(QString());
        make = [this, at] { return static_cast<QWidget *>(new SectionPage(at.section, _model, at.seek)); };
    } else {
        key = QStringLiteral("own-") + found->id;
        const SettingsSection s = *found;
        make = [this, s] {
            // A page of its own does not pass through SectionPage, so the scope that carries the
            // sought setting is put around it here.
            auto *seek = new kit::SettingsPaneScope(
                kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>(), _reveal.has_value(), _reveal));
            seek->setContent(s.ownPage(this, *_model));
            return static_cast<QWidget *>(seek);
        };
    }
    // The page stays while it is the same page; it follows the model itself.
    if (_current && key == _shownKey)
        return;
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _shownKey = key;
    _current = make();
    // Keeps a name the page gave itself; only a nameless one is called by its key.
    _current->setObjectName(_current->objectName().isEmpty() ? key : _current->objectName());
    _column->addWidget(_current);
}

// ---- section page

effects::EffectLayer *SectionPage::effectLayer() const { return _effects; }

void SectionPage::playEffect(int effect) {
    // Nothing while the layer is not there.
    if (!_effects)
        return;
    const auto e = effects::ScreenEffect(effect);
    // Effect texts in the page's ink at 26, grown with the app's text size.
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(_effects)) {
        const QColor ink = t->color(QStringLiteral("app-ink"));
        // Set before each effect, so a change of theme or text size since the last one is taken
        // up.
        _effects->setTextStyle({kit::pageText(*t, 26 * stelvane::view::textScaleAt(_effects), ink).font(), ink});
    }
    _effects->play(e, effects::effectLabel(e));
}

SectionPage::SectionPage(SettingsSection section, SettingsModel *model, std::optional<QString> seek, QWidget *parent)
    : QWidget(parent), _section(std::move(section)), _model(model), _seek(std::move(seek)) {
    setObjectName(QStringLiteral("section-") + _section.id);
    // The scopes nest from the outside in: hue, pane scope, effects host, then the column. Rows
    // made by the section stand below all of them and can find each one among their ancestors.
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", _section.hue}});
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(_finder, _seek.has_value(), _seek));
    hue->setContent(pane);
    QPointer<SectionPage> me = this;
    auto *host = new effects::EffectsHost({[me](effects::ScreenEffect e) {
        if (me)
            me->playEffect(int(e));
    }});
    pane->setContent(host);
    auto *holder = new QWidget;
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    host->setContent(holder);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(hue);
    // Comes before the search for the sought setting, because it makes the scroll area and the
    // rows which that search needs.
    rebuild();
    if (_seek) {
        // The setting sought, once laid out: scrolled to and lit.
        QPointer<SectionPage> self = this;
        auto look = std::make_shared<std::function<void(int)>>();
        *look = [self, look](int tries) {
            // Looks for the setting once per frame, from 20 down to 0, so at most 21 times: the
            // body places its rows over several frames and the one sought may not be visible yet.
            // If it never is, the page stays where it was.
            if (!self)
                return;
            kit::FoundSetting *f = self->_finder->find(*self->_seek);
            if (f && f->element && self->_scroll && f->element->isVisible()) {
                kit::scrollToFound(f->element);
                f->light();
                return;
            }
            if (tries > 0)
                FrameScheduler::instance().afterFrame(self, [look, tries] { (*look)(tries - 1); });
            // Keeps frames coming while the page is otherwise still, so the next try is not left
            // waiting.
            FrameScheduler::instance().requestFrame();
        };
        FrameScheduler::instance().afterFrame(this, [look] { (*look)(20); });
    }
}

// The first call builds the page, its scroll area and the effect layer; later calls replace only
// what the scroll area holds, and put the scroll position and the keyboard focus back.
void SectionPage::rebuild() {
    if (!_model)
        return;
    // Runs once, which also means that the model's signal is connected once. Outside this block,
    // each later change would add another connection and multiply the rebuilds.
    if (!_scroll) {
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("section-scroll"));
        // Its rows take the focus, one by one; the scroll itself is no stop.
        _scroll->setFocusPolicy(Qt::NoFocus);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        brisomar::QuorvelPageOptions o;
        o.heading = say(_model, _section.title);
        o.body = _scroll;
        o.showBack = true;
        _current = new brisomar::QuorvelPage(std::move(o));
        _column->addWidget(_current);
        // The effect layer lies over the scrolling body.
        _effects = new effects::EffectLayer({}, {_model->services().effectSprites, {}}, _scroll);
        QPointer<SectionPage> self = this;
        connect(_model, &SettingsModel::changed, this, [self] {
            if (self)
                self->rebuild();
        });
    }
    // The rows are made again in place; the page and its scroll stay.
    const int at = _scroll->verticalScrollBar()->value();
    // So does the keyboard: the row that held it and its place in that row.
    int focusRow = -1;
    QStringList focusPath;
    if (QWidget *had = QApplication::focusWidget(); had && _rows && _scroll->isAncestorOf(had))
        for (int i = 0; i < _rows->size(); ++i)
            if (QWidget *row = (*_rows)[i]; row && (row == had || row->isAncestorOf(had))) {
                focusRow = i;
                // The old widget will be gone, so its place is kept as a path from the row. An
                // empty path means the row itself had the focus. The path fits the new row as long
                // as that row is built the same way.
                focusPath = row == had ? QStringList{} : stelvane::view::focusPathTo(*row, *had);
                break;
            }
    const QList<QWidget *> rows = _section.pane ? _section.pane(this, *_model) : QList<QWidget *>{};
    // Shared by the body's function and _rows. The guarded pointers turn null if a row is
    // destroyed before the body asks for it.
    auto parts = std::make_shared<QList<QPointer<QWidget>>>();
    for (QWidget *w : rows)
        parts->append(w);
    _rows = parts;
    auto *body = new kit::PaneBody(int(rows.size()), [parts, focusRow, focusPath](int i) -> QWidget * {
        // A row that is gone is replaced by an empty widget, so the indices and the count given to
        // the body still agree.
        QWidget *w = (*parts)[i] ? (*parts)[i].data() : new QWidget;
        w->show();
        if (i == focusRow) {
            QWidget *target = focusPath.isEmpty() ? w : stelvane::view::widgetAtPath(*w, focusPath);
            // Once the body has placed and shown it.
            stelvane::view::refocusWhenShown(target);
        }
        return w;
    });
    // Owned by the body until it places them, so none is lost.
    for (QWidget *w : rows) {
        // Hidden until the body asks for the row, where the function above shows it again.
        w->hide();
        w->setParent(body);
    }
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 8, 16, 24);
    col->addWidget(body);
    col->addStretch(1);
    // Taken out first, because setWidget() would delete the old contents at once, and this rebuild
    // may have been started by one of the old rows.
    if (QWidget *old = _scroll->takeWidget()) {
        // The rows it still had to place are the new body's now: its pending
        // frames must not take them back before it goes.
        stelvane::view::markRemoved(old);
        old->deleteLater();
    }
    _scroll->setWidget(inner);
    // The scroll area fills what it holds with the window's plain ground.
    inner->setAutoFillBackground(false);
    // Back where the user was once the new rows are placed: the body places
    // them over the frames after, so the range grows in steps.
    QObject::disconnect(_keepPlace);
    if (at > 0) {
        QScrollBar *bar = _scroll->verticalScrollBar();
        _keepPlace = connect(bar, &QScrollBar::rangeChanged, this, [this, bar, at](int, int max) {
            // Follows the range as it grows: to return to 500 while the maximum goes 200, 420,
            // 800, the bar is set to 200, 420 and then 500, and the connection ends there, so the
            // user can scroll freely.
            bar->setValue(std::min(at, max));
            if (max >= at)
                QObject::disconnect(_keepPlace);
        });
        // Tries at once too, as the range may already be large enough and then no change would be
        // reported.
        bar->setValue(std::min(at, bar->maximum()));
    }
}

// ---- factories

std::function<QWidget *()> SettingsScreensFactory::list(SettingsHub *hub) {
    // The returned function may outlive the hub. It then gives a null page instead of using a hub
    // that is gone.
    QPointer<SettingsHub> h = hub;
    return [h]() -> QWidget * { return h ? new SettingsScreen(h) : nullptr; };
}

std::function<QWidget *(QString, QString)> SettingsScreensFactory::section(SettingsHub *hub) {
    QPointer<SettingsHub> h = hub;
    return [h](QString id, QString seek) -> QWidget * {
        if (!h)
            return nullptr;
        // The caller passes plain strings, so an empty `seek` stands for nothing sought and
        // becomes an empty optional. Otherwise the page would go looking for a setting without a
        // name.
        return new SettingsSectionScreen(h, id, seek.isEmpty() ? std::nullopt : std::optional<QString>(seek));
    };
}

} // namespace quorvel::settings_screens
