/*
 * Shows a hosted relay's state, figures, circles, limits and activity as one page that is built
 * anew from the relay's current data. Handlers change either the relay or a few members of the
 * dashboard, such as the draft limits or which parts are open, and then a rebuild is asked for.
 * Widgets are thrown away with each page, so a choice that must outlast a rebuild has to live in a
 * member. The first build waits for the polish event, when the look can be found. Work that waits
 * on the relay runs in coroutines that hold guarded pointers and check them again after waiting. A
 * relay set to run in its own app gets a shorter page without live figures.
 */
#include "quorvel_screens/relay_host/host_dashboard.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/relay_host/host_reach.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/manage_desk.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_editors.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "quorvel_screens/relay_host/traffic_chart.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::relay_host {

namespace lucide = stelvane::icons::lucide;
using kit::SettingRow;
using kit::SettingRowFields;
using stelvane::icons::LucideIcon;

namespace {

QString tr0(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
// A translated text with its placeholders filled.
QString trWith(const char *text, std::initializer_list<std::pair<const char *, QString>> values) {
    // Translates first and fills afterwards, so a translation may put its placeholders in another
    // order. For "{free} free of {total}" the pairs name free and total without their braces, and
    // each occurrence is replaced.
    QString s = tr0(text);
    for (const auto &[key, value] : values)
        s.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
    return s;
}

// The look's spacing step n in whole pixels. Without a look it counts 4 px a step, so step 3 is 12
// and layouts still get usable gaps.
int step(QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? int(std::round(t->space(n))) : 4 * n;
}

// Goes into object names; the handlers use the full room instead, since two rooms could share
// their first eight characters. A shorter key is used whole.
QString shortId(const QString &key) { return key.left(8); }

// Hands the widget back so that a part can be named in the same expression that makes it.
QWidget *keyed(QWidget *w, const QString &key) {
    w->setObjectName(key);
    return w;
}

SettingRow *plainRow(const LucideIcon &icon, const QString &title, const QString &subtitle = {}) {
    return new SettingRow(SettingRowFields::titled(title).with([&](SettingRowFields &r) {
        r.icon = icon;
        r.subtitle = subtitle;
    }));
}

// The dot of a health chip.
class HealthDot : public QWidget {
public:
    HealthDot(bool ok, bool warn) : _ok(ok), _warn(warn) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // ok wins over warn, and a dot with neither is a quiet grey, meaning not known or not
        // running rather than trouble.
        p.setBrush(_ok ? kit::app_colors::online(*t) : _warn ? kit::app_colors::warn(*t) : t->color(QStringLiteral("app-ink-4")));
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    bool _ok, _warn;
};

// A rounded chip on paper-3: icon, title and a dot; its text as a tip.
class HealthChip : public kit::Restyled<QWidget> {
public:
    HealthChip(const LucideIcon &icon, const QString &title, const QString &text, bool ok, bool warn) {
        // The text is otherwise seen just as a hover tip, so it is put into the accessible name as
        // well, as "title: text".
        setAccessibleName(title + QStringLiteral(": ") + text);
        setAccessibleDescription(text);
        _icon = new brisomar::AppIcon(icon, 14);
        _title = new QLabel(title);
        auto *row = new QHBoxLayout(this);
        row->addWidget(_icon);
        row->addWidget(_title);
        row->addWidget(new HealthDot(ok, warn));
        new kit::HoverTip(this, text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { kit::paintPillFill(this, QStringLiteral("app-paper-3")); }

private:
    // Font, ink and margins depend on the look and the text scale, so they are set here and not in
    // the constructor; a change of look then redoes them all on the same widgets.
    void applyTokens(const brisomar::Tokens &t) override {
        _icon->setColor(t.color(QStringLiteral("app-ink-2")));
        const QColor ink = t.color(QStringLiteral("app-ink"));
        kit::inkLabel(_title, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink,
                                            std::nullopt, false, 0,
                                            QStringLiteral("medium")),
                      ink);
        const int s2 = int(std::round(t.space(2))), s3 = int(std::round(t.space(3)));
        layout()->setContentsMargins(s3, s2, s3, s2);
        layout()->setSpacing(s2);
    }
    brisomar::AppIcon *_icon;
    QLabel *_title;
};

// Figure tiles, so many to a line by the width.
class TileLines : public QWidget {
public:
    explicit TileLines(std::vector<QWidget *> tiles, int gap) : _tiles(std::move(tiles)), _gap(gap) {
        // The tiles become children of this widget, which places them itself and deletes them with
        // itself.
        for (QWidget *w : _tiles)
            w->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    // A hint has no width to go by, so the height is worked out for 900, which is six columns at
    // normal text size.
    QSize sizeHint() const override { return {900, arrange(900, false)}; }
    // The smallest height is that of two columns at 320, while the width may shrink to nothing.
    QSize minimumSizeHint() const override { return {0, arrange(320, false)}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        arrange(e->size().width(), true);
        QWidget::resizeEvent(e);
    }

private:
    // Measures and places in one pass, so heightForWidth and the real placing agree. With apply
    // false no tile is touched, which lets the size hints call it freely.
    int arrange(int width, bool apply) const {
        // Larger text takes the room of a narrower window.
        const double scale = std::max(1.0, TextScaler::of(this).textScaleFactor());
        // At a text scale of 1.5 a width of 900 counts as 600 and gives three columns instead of
        // six. A scale below 1 is taken as 1, so small text adds no columns.
        const int cols = dashboard::tileColumns(width / scale);
        // Kept as a fraction: 900 wide with six columns and a gap of 8 gives (900 - 40) / 6 =
        // 143.33.
        const double w = (width - (cols - 1) * _gap) / double(cols);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int y = 0, lineH = 0;
        for (size_t i = 0; i < _tiles.size(); ++i) {
            const int c = int(i) % cols;
            // A new line starts below the tallest tile of the line before. The first tile is left
            // out, so there is no gap at the top.
            if (c == 0 && i > 0) {
                y += lineH + _gap;
                lineH = 0;
            }
            const int h = _tiles[i]->sizeHint().height();
            lineH = std::max(lineH, h);
            if (apply) {
                // Rounds each position from the exact width so that errors do not add up. The
                // sixth tile of the 900 px example starts at 5 × 151.33, rounded to 757, and ends
                // at 900; steps of 151 would end it at 898.
                const int x = int(std::round(c * (w + _gap)));
                _tiles[i]->setGeometry(rtl ? width - x - int(w) : x, y, int(w), h);
            }
        }
        return y + lineH;
    }
    std::vector<QWidget *> _tiles;
    int _gap;
};

QWidget *rowBox(QWidget *child) { return new brisomar::SettingRowBox(child); }

// A null among the children stands for a stretch, which pushes whatever follows it to the far end.
QWidget *hbox(std::initializer_list<QWidget *> children, int gap) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget *c : children) {
        if (c)
            l->addWidget(c);
        else
            l->addStretch(1);
    }
    return w;
}

// The words end up in object names, so they are fixed and not translated. The chosen state leaves
// the switch and takes the last return.
QString stateIconName(HostCircleState s) {
    switch (s) {
    case HostCircleState::waiting:
        return QStringLiteral("waiting");
    case HostCircleState::accepted:
        return QStringLiteral("accepted");
    case HostCircleState::declined:
        return QStringLiteral("declined");
    case HostCircleState::chosen:
        break;
    }
    return QStringLiteral("chosen");
}

const LucideIcon &stateIcon(HostCircleState s) {
    switch (s) {
    case HostCircleState::waiting:
        return lucide::hourglass;
    case HostCircleState::accepted:
        return lucide::circleCheck;
    case HostCircleState::declined:
        return lucide::circleX;
    case HostCircleState::chosen:
        break;
    }
    return lucide::users;
}

QWidget *statePill(HostCircleState s) {
    auto *pill = new brisomar::BrisomarPill;
    pill->setVariant(brisomar::BrisomarPillVariant::soft);
    // Keeps the pill at the size of its label, whatever room the row has.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    switch (s) {
    case HostCircleState::chosen:
        pill->setLabel(tr0("Not offered yet"));
        pill->setTone(brisomar::BrisomarPillTone::neutral);
        break;
    case HostCircleState::waiting:
        pill->setLabel(tr0("Waiting"));
        pill->setTone(brisomar::BrisomarPillTone::warning);
        break;
    case HostCircleState::accepted:
        pill->setLabel(tr0("Accepted"));
        pill->setTone(brisomar::BrisomarPillTone::success);
        break;
    case HostCircleState::declined:
        pill->setLabel(tr0("Declined"));
        pill->setTone(brisomar::BrisomarPillTone::danger);
        break;
    }
    // The name carries the state, as in host-pill-waiting, so the state can be read without the
    // translated label.
    pill->setObjectName(QStringLiteral("host-pill-") + stateIconName(s));
    return pill;
}

const LucideIcon &activityIconOf(RelayEvent event) {
    // Built once, on the first call. The names are those hosting_words gives for events, so a new
    // name there needs a row here; until then its event shows the general activity icon.
    static const std::vector<std::pair<QString, const LucideIcon *>> known = {
        {QStringLiteral("play"), &lucide::play},           {QStringLiteral("pause"), &lucide::pause},
        {QStringLiteral("gauge"), &lucide::gauge},         {QStringLiteral("calendar-days"), &lucide::calendarDays},
        {QStringLiteral("hard-drive"), &lucide::hardDrive}, {QStringLiteral("sliders-horizontal"), &lucide::slidersHorizontal},
        {QStringLiteral("users"), &lucide::users},         {QStringLiteral("wifi"), &lucide::wifi},
        {QStringLiteral("triangle-alert"), &lucide::triangleAlert}, {QStringLiteral("circle-check"), &lucide::circleCheck},
    };
    const QString name = hosting_words::activityIcon(event);
    for (const auto &[n, icon] : known)
        if (n == name)
            return *icon;
    return lucide::activity;
}

} // namespace

namespace dashboard {

// The dashboard has six tiles, and 6, 3 and 2 all divide six, so no column count leaves a last
// line part empty.
int tileColumns(double width) {
    if (width >= 900)
        return 6;
    if (width >= 560)
        return 3;
    return 2;
}

// An empty drive in the limits means the entry marked as the relay's own; otherwise the paths must
// match exactly. The first match is returned. While the list is still empty, or the chosen drive
// is not in it, there is no result and callers must do without one.
std::optional<DriveChoice> driveFor(const std::vector<DriveChoice> &drives, const HostLimits &limits) {
    for (const DriveChoice &d : drives)
        if (d.path == limits.drive() || (d.own && limits.drive().isEmpty()))
            return d;
    return std::nullopt;
}

} // namespace dashboard

HostRelayDashboard::HostRelayDashboard(ManagedRelay *host, std::vector<HostCircle> circles, std::function<void()> onEdit,
                                       OfferState offerState, QWidget *parent)
    : QWidget(parent), _host(host), _circles(std::move(circles)), _onEdit(std::move(onEdit)),
      _offerState(std::move(offerState)) {
    setObjectName(QStringLiteral("host-dashboard"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_host) {
        // Both signals lead to the same request for a rebuild, because the page does not track
        // which figure changed.
        connect(_host, &ManagedRelay::statsChanged, this, &HostRelayDashboard::scheduleRebuild);
        connect(_host, &ManagedRelay::changed, this, &HostRelayDashboard::scheduleRebuild);
    }
    // The task object can be dropped: a QCoro coroutine starts at once and runs on without it. Its
    // answer comes in by way of _drives and a rebuild.
    auto t = askDrives(this);
    Q_UNUSED(t);
}

// Takes a guarded pointer instead of using this, because the dashboard may be deleted while the
// relay is still answering.
QCoro::Task<void> HostRelayDashboard::askDrives(QPointer<HostRelayDashboard> self) {
    if (!self || !self->_host)
        co_return;
    std::vector<DriveChoice> drives;
    try {
        auto asked = self->_host->drives();
        drives = co_await std::move(asked);
    } catch (const std::exception &e) {
        // A failure is logged and not shown. _drives stays as it was, so the page still works,
        // just without figures for the chosen drive.
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("the relay's drives: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // The check before the wait says nothing about now, so it is made again before any member is
    // written.
    if (!self)
        co_return;
    self->_drives = std::move(drives);
    self->scheduleRebuild();
}

// Replaces the whole list. Which of the circles are chosen is not stored here; the relay is asked
// at each build.
void HostRelayDashboard::setCircles(std::vector<HostCircle> circles) {
    _circles = std::move(circles);
    scheduleRebuild();
}

void HostRelayDashboard::scheduleRebuild() { _rebuildLater.ask(); }

// Polish comes before the first show, when the dashboard has its place in the tree and the look
// can be found from there. Building in the constructor would give fallback spacing. The _current
// test skips this build when a page is already there.
bool HostRelayDashboard::event(QEvent *e) {
    if (e->type() == QEvent::Polish && !_current)
        rebuild();
    return QWidget::event(e);
}

// The old page leaves the tree before the new one is built, so the two do not stand in the column
// together and an object name does not turn up in both.
void HostRelayDashboard::rebuild() {
    retirePage(_current);
    _current = build();
    ++_builds;
    placePage(_column, _current);
}

QWidget *HostRelayDashboard::build() {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(step(this, 5));
    // _host is a guarded pointer, empty when no relay was given or once the relay is deleted. The
    // methods called below use it without asking again, so this check has to come first.
    if (!_host)
        return body;
    // The cast gives null for any other kind of managed relay, and such a relay is not treated as
    // away and gets no reach or pairing sections.
    auto *shared = qobject_cast<RelayHost *>(_host.data());
    const bool away = shared && shared->away();
    col->addWidget(away ? awayTop(shared) : top());
    // While the relay is away its counts are in the other app's window, so tiles, traffic and
    // activity are left out. Circles and limits stay in both cases.
    if (!away) {
        col->addWidget(tiles());
        col->addWidget(traffic());
    }
    col->addWidget(circlesSection());
    for (QWidget *w : limitsSections())
        col->addWidget(w);
    if (!away)
        col->addWidget(activitySection());
    if (shared && !away) {
        col->addWidget(reachSection());
        // The sections behind the "How it's reached" row are built while it is open; the pairing
        // section also needs a relay that is running.
        if (_reachOpen) {
            for (QWidget *w : relayHostMoreSections(shared))
                col->addWidget(w);
            if (shared->running())
                col->addWidget(pairingSection(shared));
        }
    }
    // Takes up spare height, so the sections keep together at the top.
    col->addStretch(1);
    return body;
}

QWidget *HostRelayDashboard::top() {
    ManagedRelay &h = *_host;
    const RelayStats &s = h.stats();
    const bool up = h.state() == HostState::up;
    const LucideIcon &icon = up ? lucide::hardDrive : h.state() == HostState::failed ? lucide::triangleAlert : lucide::pause;
    // Three cases: up says running, switched on but not up takes its words from the relay's state,
    // and switched off says paused. A failed start therefore has its problem as the title.
    const QString title = up ? tr0("Running") : h.on() ? brisomar::words::t(hosting_words::hostStateWords(h)) : tr0("Paused");
    QString text;
    // A relay that is up but has no start time falls through to the next branch and shows its
    // problem, if it has one.
    if (up && h.runningSince())
        text = trWith("For {time}", {{"time", hosting_words::forWords(h.runningSince()->msecsTo(QDateTime::currentDateTime()))}});
    else if (h.on())
        text = h.problem().value_or(QString());
    else
        text = tr0("Your circles carry on through Stelvane's relays.");
    // A failed start's title is already its problem: not said twice.
    if (text == title)
        text.clear();
    std::optional<kit::PaneHero::Status> status;
    // There is room for one status, so the more serious wins: the month's cap, then a nearly full
    // drive, then the number connected. A relay that is not up and has neither trouble shows none.
    if (s.capped)
        status = kit::PaneHero::Status{tr0("Month's cap reached: trickling until it starts again"), false};
    else if (s.diskLow)
        status = kit::PaneHero::Status{tr0("Drive nearly full: no new files"), false};
    else if (up)
        status = kit::PaneHero::Status{trWith("{n} connected", {{"n", QString::number(s.connections)}}), true};
    // The button's action is settled from on() when the page is built, so it takes a rebuild to
    // turn Pause into Resume. The handlers hold a guarded pointer because the relay may go while
    // the button is still on screen. The labels are passed untranslated, since InkButton
    // translates them itself.
    QPointer<ManagedRelay> host = _host;
    auto *pause = h.on() ? new InkButton(QStringLiteral("Pause"), [host] { if (host) { auto t = host->setOn(false); Q_UNUSED(t); } },
                                         lucide::pause, true)
                         : new InkButton(QStringLiteral("Resume"), [host] { if (host) { auto t = host->setOn(true); Q_UNUSED(t); } },
                                         lucide::play, false);
    pause->setObjectName(QStringLiteral("host-pause"));
    auto *hero = new kit::PaneHero(icon, title, text, status, pause);
    hero->setObjectName(QStringLiteral("host-hero"));

    const ViaLink via = h.viaLink();
    QString linkText;
    switch (via.kind) {
    case ViaKind::off: linkText = tr0("While it runs."); break;
    case ViaKind::linking: linkText = tr0("Linking…"); break;
    case ViaKind::stays: linkText = tr0("Linked: its circles reach it through them."); break;
    case ViaKind::linkedOnly: linkText = tr0("Linked, not yet taken as a circle relay."); break;
    case ViaKind::refused: linkText = tr0("Refused for now."); break;
    case ViaKind::down: linkText = tr0("Can't reach them just now."); break;
    }
    // Both linked states give the ok dot, even when the relay is not yet taken as a circle relay.
    // Linking gives the warning dot; off, refused and down give the grey one.
    auto *link = keyed(new HealthChip(lucide::globe, tr0("Linked"), linkText,
                                      via.kind == ViaKind::stays || via.kind == ViaKind::linkedOnly, via.kind == ViaKind::linking),
                       QStringLiteral("host-health-link"));
    // The door on the local network listens only while the lan setting is on.
    QString reachText = tr0("While it runs.");
    // A door that could not open says why (the port taken, say), not that it listens.
    const std::optional<QString> doorProblem = up ? h.problem() : std::nullopt;
    // The order matters: a relay without a local door is sorted out first, then a door that is on
    // but has a problem, and after that the port is named. Testing lan() alone first would claim
    // an open port that failed to open.
    if (up) {
        auto *shared = qobject_cast<RelayHost *>(_host.data());
        if (!shared)
            reachText = tr0("Through its own link out.");
        else if (shared->lan() && doorProblem)
            reachText = *doorProblem;
        else if (shared->lan())
            reachText = trWith("Through its own link out, and on your local network at port {port}.",
                               {{"port", QString::number(shared->port())}});
        else
            reachText = tr0("Through its own link out: no port opened on your network.");
    }
    // The ok dot needs a running relay, no problem, and a link that is neither down nor refused. A
    // relay that is up with its link down therefore shows grey, while a reported problem shows the
    // warning dot.
    auto *reach = keyed(new HealthChip(lucide::route, tr0("Reachable"), reachText,
                                       up && !doorProblem && via.kind != ViaKind::down && via.kind != ViaKind::refused,
                                       up && doorProblem.has_value()),
                        QStringLiteral("host-health-reach"));
    // The free space may be missing, in which case the title is just "Disk" and the dot stays
    // grey.
    const QString diskTitle = s.driveFree ? trWith("{free} free", {{"free", hosting_words::sizeWords(*s.driveFree)}}) : tr0("Disk");
    QString diskText;
    // Low space comes before the figures, because that the relay takes no new files matters more
    // than how much is left.
    if (s.diskLow)
        diskText = tr0("Nearly full: it takes no new files until there is room.");
    else if (!s.driveFree)
        diskText = tr0("While it runs.");
    else
        diskText = trWith("{free} free of {total}", {{"free", hosting_words::sizeWords(*s.driveFree)},
                                                     {"total", hosting_words::sizeWords(s.driveTotal.value_or(0))}});
    auto *disk = keyed(new HealthChip(lucide::hardDrive, diskTitle, diskText, !s.diskLow && s.driveFree.has_value(), s.diskLow),
                       QStringLiteral("host-health-disk"));
    // HostWrap becomes the chips' parent and moves them to a new line when the width is too small.
    auto *chips = new HostWrap({link, reach, disk}, step(this, 2), step(this, 2));

    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(step(this, 3));
    col->addWidget(hero);
    col->addWidget(rowBox(chips));
    return w;
}

QWidget *HostRelayDashboard::awayTop(RelayHost *shared) {
    // Away means the relay is set to run in the other app; this asks whether that app is really
    // running it, and decides the icon, title, text and status below.
    const bool there = shared->windowRuns();
    std::optional<kit::PaneHero::Status> status;
    if (there)
        status = kit::PaneHero::Status{tr0("In the menu bar"), true};
    auto *hero = new kit::PaneHero(there ? lucide::laptop : lucide::triangleAlert,
                                   there ? tr0("Running in Stelvane Relay") : tr0("Stelvane Relay isn't open"),
                                   there ? tr0("It keeps going with Stelvane closed. Its counts are in Stelvane Relay's window.")
                                         : tr0("The relay is set to run there, so nothing runs it now. Open Stelvane Relay, or run it here."),
                                   status);
    hero->setObjectName(QStringLiteral("host-hero"));
    // Passing there as the subtle flag makes this button solid ink just while nothing runs the
    // relay, when opening the app is what is called for.
    auto *open = new InkButton(QStringLiteral("Open Stelvane Relay"), [] {
        auto t = StelvaneRelaySection::openApp();
        Q_UNUSED(t);
    }, lucide::externalLink, there);
    open->setObjectName(QStringLiteral("host-away-open"));
    QPointer<HostRelayDashboard> self = this;
    QPointer<RelayHost> host = shared;
    std::function<void()> back;
    // While the relay is being brought back the handler stays empty, and InkButton shows itself
    // disabled when it has none.
    if (!_goingBack)
        back = [self, host] {
            // The flag is tested again here because a second tap can come before the rebuild has
            // put the disabled button in place.
            if (self && !self->_goingBack) {
                auto t = goBack(self, host);
                Q_UNUSED(t);
            }
        };
    auto *here = new InkButton(QStringLiteral("Run it here"), back, lucide::undo2, true);
    here->setObjectName(QStringLiteral("host-away-back"));
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(step(this, 3));
    col->addWidget(hero);
    col->addWidget(new HostWrap({open, here}, step(this, 2), step(this, 2)));
    return w;
}

// Marks the move as under way and asks for a rebuild before it waits, so that the button dims at
// once. When the move is done, the flag is cleared and the page built again.
QCoro::Task<void> HostRelayDashboard::goBack(QPointer<HostRelayDashboard> self, QPointer<RelayHost> shared) {
    if (!self || !shared)
        co_return;
    self->_goingBack = true;
    self->scheduleRebuild();
    auto ran = shared->runIn(false);
    try {
        co_await std::move(ran);
    } catch (...) {
        // A failed move must clear the flag too, or the button would stay disabled on every later
        // page. The exception is then passed on.
        if (self) {
            self->_goingBack = false;
            self->scheduleRebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    self->_goingBack = false;
    self->scheduleRebuild();
}

QWidget *HostRelayDashboard::tiles() {
    const RelayStats &s = _host->stats();
    std::vector<QWidget *> tiles;
    // A missing fill means a tile without a share to show, and a null key leaves the tile without
    // an object name.
    const auto tile = [&](const LucideIcon &icon, const char *label, QString value, QString note, std::optional<double> fill,
                          bool warn, const char *key) {
        auto *t = new kit::StatTile({icon, tr0(label), std::move(value), std::move(note), fill, warn});
        if (key)
            t->setObjectName(QString::fromLatin1(key));
        tiles.push_back(t);
    };
    tile(lucide::arrowUp, "Upload", hosting_words::rateWords(s.up), tr0("Now"), std::nullopt, false, nullptr);
    tile(lucide::arrowDown, "Download", hosting_words::rateWords(s.down), tr0("Now"), std::nullopt, false, nullptr);
    // The month counts both directions together against one cap.
    const qint64 used = s.monthUp + s.monthDown;
    QString monthNote;
    std::optional<double> monthFill;
    // With a cap the bar shows the used part and stops at full: 150 used of 100 is counted as 100
    // / 100 = 1. Without a cap there is no bar, and the note gives the date the month starts
    // again, if that is known.
    if (s.monthCap > 0) {
        monthNote = trWith("of {cap}", {{"cap", hosting_words::sizeWords(s.monthCap)}});
        monthFill = double(std::min(used, s.monthCap)) / double(std::max<qint64>(s.monthCap, 1));
    } else if (s.resets) {
        monthNote = trWith("Starts again on {date}", {{"date", hosting_words::dayWords(*s.resets)}});
    } else {
        monthNote = tr0("No monthly cap");
    }
    tile(lucide::calendarDays, "This month", hosting_words::sizeWords(used), monthNote, monthFill, s.capped, "host-month-used");
    const qint64 stored = s.historyBytes + s.filesBytes + s.heldBytes;
    const auto &limits = _host->limits();
    // Takes the room the stats report and, while that is 0, the disk limit that was saved. With
    // neither it is 0, and the fill below is set to 0 instead of dividing by it; 30 stored of 120
    // given fills a quarter.
    const qint64 given = s.given != 0 ? s.given : limits ? limits->disk() : 0;
    tile(lucide::database, "Storage", hosting_words::sizeWords(stored),
         trWith("of {given}", {{"given", hosting_words::sizeWords(given)}}),
         given != 0 ? std::min(1.0, double(stored) / double(given)) : 0.0, s.diskLow, "host-storage-used");
    tile(lucide::users, "Connected", QString::number(s.connections), tr0("Installs signed in"), std::nullopt, false, nullptr);
    tile(lucide::route, "Hops now", QString::number(s.hopsNow), trWith("{n} in all", {{"n", QString::number(s.hopsAll)}}),
         std::nullopt, false, "host-hops-now");
    return new TileLines(std::move(tiles), step(this, 2));
}

QWidget *HostRelayDashboard::traffic() {
    const RelayStats &s = _host->stats();
    auto *span = new brisomar::BrisomarSegmentedControl;
    span->setObjectName(QStringLiteral("host-span"));
    span->setSemanticLabel(tr0("Over the last"));
    span->setSegmentedSize(brisomar::BrisomarSegmentedSize::sm);
    span->setOptions({{QStringLiteral("minute"), tr0("Minute"), std::nullopt, {}},
                      {QStringLiteral("hour"), tr0("Hour"), std::nullopt, {}},
                      {QStringLiteral("day"), tr0("Day"), std::nullopt, {}}});
    // The control is new with each page, so the span last picked is put back from _span.
    span->setValue(_span == TrafficSpan::minute ? QStringLiteral("minute") : _span == TrafficSpan::hour ? QStringLiteral("hour") : QStringLiteral("day"));
    QPointer<HostRelayDashboard> self = this;
    // Keeps the choice in the dashboard and has the page rebuilt with the matching chart. A value
    // that is neither hour nor day counts as minute.
    span->setOnChanged([self](const QString &v) {
        if (!self)
            return;
        self->_span = v == QLatin1String("hour") ? TrafficSpan::hour : v == QLatin1String("day") ? TrafficSpan::day : TrafficSpan::minute;
        self->scheduleRebuild();
    });
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a look a rem counts as 16 px, which makes the control 13 × 16 = 208 wide, or 312 at
    // a text scale of 1.5.
    const double rem = t ? kit::settings_kit::rem(*t) : 16;
    // 13 rem, grown with the text so its words stay whole.
    span->setFixedWidth(int(std::round(13 * rem * std::max(1.0, stelvane::view::textScaleAt(this)))));
    // The null between the legends and the span control is hbox's stretch, which moves the control
    // to the far end.
    auto *head = hbox({new TrafficLegend(QStringLiteral("app-ink"), QStringLiteral("Up")),
                       new TrafficLegend(QStringLiteral("app-ink-3"), QStringLiteral("Down")), nullptr, span},
                      step(this, 3));
    TrafficChart *chart = nullptr;
    // The two numbers multiply to the span in seconds: 1 × 60 is a minute, 60 × 60 an hour and 900
    // × 96 = 86400 a day. A change to one has to keep that product and match the series the relay
    // supplies.
    switch (_span) {
    case TrafficSpan::minute: chart = new TrafficChart(s.minute, 1, 60); break;
    case TrafficSpan::hour: chart = new TrafficChart(s.hour, 60, 60); break;
    case TrafficSpan::day: chart = new TrafficChart(s.day, 900, 96); break;
    }
    // The chart is 20 px taller than the 8 rem its canvas is promised, 148 against 128 at 16 px a
    // rem, so the canvas minimum fits inside the fixed height.
    chart->setFixedHeight(int(std::round(8 * rem)) + 20);
    chart->canvas()->setMinimumHeight(int(std::round(8 * rem)));
    // Held at 1 or more, so a relay without traffic gives empty bars and not a division by zero.
    // With 30 bytes of messages and 10 of hops the bars show 0.75 and 0.25.
    const qint64 sum = std::max<qint64>(s.messages + s.files + s.hops + s.history, 1);
    const auto kind = [&](const LucideIcon &icon, const char *label, qint64 bytes) -> QWidget * {
        return new KindChip(icon, QString::fromUtf8(label), hosting_words::sizeWords(bytes), double(bytes) / double(sum));
    };
    auto *kinds = new HostWrap({kind(lucide::messageSquare, "Messages", s.messages), kind(lucide::folder, "Files", s.files),
                                kind(lucide::route, "Hops", s.hops), kind(lucide::rotateCcwClock, "History catch-up", s.history)},
                               step(this, 4), step(this, 2));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(step(this, 3));
    col->addWidget(head);
    col->addWidget(chart);
    col->addWidget(kinds);
    return new kit::PaneSection(tr0("Traffic"), {rowBox(box)}, {}, tr0("By circle and by kind, never by person."));
}

QWidget *HostRelayDashboard::circlesSection() {
    // The relay is the source of what is chosen; the dashboard's own list just supplies names and
    // order. A chosen room that is not in _circles gets no row.
    const QSet<QString> chosenRooms = _host->circlesChosen();
    const RelayStats &s = _host->stats();
    std::vector<HostCircle> chosen, others;
    // Splits the circles into two lists and keeps their order within each.
    for (const HostCircle &c : _circles)
        (chosenRooms.contains(c.room) ? chosen : others).push_back(c);
    QList<QWidget *> rows;
    QPointer<ManagedRelay> host = _host;
    if (chosen.empty())
        rows << plainRow(lucide::users, tr0("Not offered to any circle yet"), tr0("Offer it to one below."));
    for (const HostCircle &c : chosen) {
        // Without an offer lookup each chosen circle counts as not offered yet, the neutral state.
        const HostCircleState state = _offerState ? _offerState(c.room) : HostCircleState::chosen;
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setValue(true);
        sw->setAccessibleName(c.name);
        // Copied for the handler, because c refers into a list that is gone when this method
        // returns.
        const QString room = c.room, name = c.name;
        // The row stands for a chosen circle, so switching off is the one change acted on. At the
        // next build the circle is counted among the others.
        sw->setOnChanged([host, room, name](bool on) {
            if (host && !on)
                host->chooseCircle(room, false, name);
        });
        auto *pill = statePill(state);
        auto *row = new SettingRow(SettingRowFields::titled(c.name).with([&](SettingRowFields &r) {
            r.icon = stateIcon(state);
            // The figures cover all of c.rooms, while choosing and the row's name go by c.room
            // alone.
            r.subtitle = trWith("{traffic} this month · {disk} kept",
                                {{"traffic", hosting_words::sizeWords(s.trafficOf(c.rooms))},
                                 {"disk", hosting_words::sizeWords(s.diskOf(c.rooms))}});
            r.extra = sw;
            r.titleTrail = pill;
        }));
        rows << keyed(row, QStringLiteral("host-dash-circle-") + shortId(c.room));
    }
    if (!others.empty()) {
        QPointer<HostRelayDashboard> self = this;
        auto *more = new SettingRow(SettingRowFields::titled(tr0("Offer it to another circle")).with([&](SettingRowFields &r) {
            r.icon = lucide::plus;
            r.subtitle = trWith("{n} more you're in", {{"n", QString::number(others.size())}});
            // The list of circles is copied into the handler, so the sheet offers those that were
            // unchosen when the page was built. The relay is checked again when a choice is made,
            // as it may have gone while the sheet was open.
            r.onPress = [self, host, others] {
                if (!self || !host)
                    return;
                QList<kit::Choice> choices;
                for (const HostCircle &c : others)
                    choices << kit::Choice{c.name, lucide::users,
                                           [host, c] {
                                               if (host)
                                                   host->chooseCircle(c.room, true, c.name);
                                           },
                                           false, {}, hosting_words::circleLine(c)};
                kit::common::showChoices(self, choices, {tr0("Offer your relay to"), nullptr, {}});
            };
        }));
        rows << keyed(more, QStringLiteral("host-offer-more"));
    }
    // This needs saved limits to start from. The switch saves at once, without the draft: copyWith
    // changes the one setting and keeps the rest as they were when the page was built.
    if (const auto &limits = _host->limits()) {
        const HostLimits now = *limits;
        rows << directWhenDownRow(now.directWhenDown(), [host, now](bool on) {
            if (!host)
                return;
            auto t = host->setLimits(now.copyWith({.directWhenDown = on}));
            Q_UNUSED(t);
        });
    }
    return new kit::PaneSection(tr0("Circles"), rows, {},
                                tr0("Each one you turn on gets an offer in its chat; where you're its owner or an admin it is "
                                    "accepted at once. Turn one off and its members stop using the relay."));
}

// Returns one of three things: a single row leading to setup when no limits are saved, a summary
// with an Edit button, or, while editing, that summary followed by the editors.
QList<QWidget *> HostRelayDashboard::limitsSections() {
    const auto &saved = _host->limits();
    QPointer<HostRelayDashboard> self = this;
    if (!saved) {
        auto *row = new SettingRow(SettingRowFields::titled(tr0("Set its limits")).with([&](SettingRowFields &r) {
            r.icon = lucide::slidersHorizontal;
            r.subtitle = tr0("Disk, speed and a monthly total, and the circles it serves.");
            r.onPress = [self] {
                if (self && self->_onEdit)
                    self->_onEdit();
            };
        }));
        return {new kit::PaneSection(tr0("Limits"), {keyed(row, QStringLiteral("host-set-up"))})};
    }
    // The editors start from the draft if there is one. The summary chips below read the saved
    // limits instead, so they show what is in force until the draft is saved.
    const HostLimits shown = _draft.value_or(*saved);
    // A draft that has been moved back to the saved values does not count as a change, so Undo and
    // Save disappear again.
    const bool changed = _draft && *_draft != *saved;
    // A limit of 0 means no cap and is written that way, not as a size or speed of zero.
    const auto capOr = [](qint64 v, bool rate) {
        return v == 0 ? tr0("No cap") : rate ? hosting_words::rateWords(v) : hosting_words::sizeWords(v);
    };
    std::vector<QWidget *> chips{
        new KindChip(lucide::hardDrive, QStringLiteral("Disk"), hosting_words::sizeWords(saved->disk())),
        new KindChip(lucide::arrowUp, QStringLiteral("Upload"), capOr(saved->up(), true)),
        new KindChip(lucide::arrowDown, QStringLiteral("Download"), capOr(saved->down(), true)),
        new KindChip(lucide::calendarDays, QStringLiteral("Month"), capOr(saved->month(), false)),
    };
    if (saved->isPublic())
        chips.push_back(new KindChip(lucide::globe, QStringLiteral("Shared"), tr0("Everyone")));
    // Done closes the editors and drops the draft without saving it; the limits are written by
    // "Save limits" further down.
    auto *edit = _editing ? new InkButton(QStringLiteral("Done"), [self] {
        if (!self)
            return;
        self->_editing = false;
        self->_draft.reset();
        self->scheduleRebuild();
    }, lucide::check, true)
                          : new InkButton(QStringLiteral("Edit"), [self] {
        if (!self)
            return;
        self->_editing = true;
        self->scheduleRebuild();
    }, lucide::slidersHorizontal, true);
    edit->setObjectName(QStringLiteral("host-limits-edit"));
    auto *wrap = new HostWrap(std::move(chips), step(this, 4), step(this, 2));
    auto *line = new QWidget;
    auto *ll = new QHBoxLayout(line);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(step(this, 3));
    // The chips take all the spare width and wrap within it, while the button keeps its own size.
    ll->addWidget(wrap, 1, Qt::AlignVCenter);
    ll->addWidget(edit, 0, Qt::AlignVCenter);
    QList<QWidget *> out{new kit::PaneSection(tr0("Limits"), {rowBox(line)})};
    if (!_editing)
        return out;
    // Each editor hands over a complete set of limits, which replaces the draft. The rebuild then
    // makes new editors from it, so what they show and what would be saved are the same.
    const auto setDraft = [self](const HostLimits &next) {
        if (!self)
            return;
        self->_draft = next;
        self->scheduleRebuild();
    };
    // Looked up for the limits being edited, so picking another drive shows that drive's figures
    // before saving. It is empty until the relay has listed its drives.
    std::optional<DriveChoice> drive = dashboard::driveFor(_drives, shown);
    const RelayStats &s = _host->stats();
    if (drive)
        drive->kept = s.historyBytes + s.filesBytes + s.heldBytes;
    std::vector<HostCircle> served;
    const QSet<QString> chosenRooms = _host->circlesChosen();
    // Shares are for circles that are chosen and have not declined. Without an offer lookup every
    // chosen circle is included.
    for (const HostCircle &c : _circles)
        if (chosenRooms.contains(c.room) && (!_offerState || _offerState(c.room) != HostCircleState::declined))
            served.push_back(c);
    out << new HostDiskBox(shown, setDraft, drive);
    // The box can be null, when there is nothing to add to the page.
    if (QWidget *shares = hostSharesBox(shown, served, setDraft, s.diskByRoom))
        out << shares;
    out << new HostTrafficBox(shown, setDraft);
    if (changed) {
        auto *undo = new InkButton(QStringLiteral("Undo"), [self] {
            if (!self)
                return;
            self->_draft.reset();
            self->scheduleRebuild();
        }, std::nullopt, true);
        undo->setObjectName(QStringLiteral("host-limits-undo"));
        // changed is true just when a draft exists, so it can be read here. The copy goes into the
        // Save handler, which then saves the values this page was built with.
        const HostLimits draft = *_draft;
        auto *save = new InkButton(QStringLiteral("Save limits"), [self, draft] {
            if (self) {
                auto t = saveDraft(self, draft);
                Q_UNUSED(t);
            }
        });
        save->setObjectName(QStringLiteral("host-limits-save"));
        auto *bar = hbox({undo, nullptr, save}, 0);
        // hbox sets its margins to 0, so the room above and below the bar is given afterwards.
        bar->layout()->setContentsMargins(0, step(this, 2), 0, step(this, 2));
        out << bar;
    }
    return out;
}

// Sends the limits to the relay and waits for its answer, which is a problem in words or nothing
// when they were taken.
QCoro::Task<void> HostRelayDashboard::saveDraft(QPointer<HostRelayDashboard> self, HostLimits draft) {
    if (!self || !self->_host)
        co_return;
    auto kept = self->_host->setLimits(draft);
    const std::optional<QString> problem = co_await std::move(kept);
    if (!self)
        co_return;
    // The draft goes in either case. After a problem the editors stay open, now showing the saved
    // limits again; after success they close.
    self->_draft.reset();
    if (!problem)
        self->_editing = false;
    self->scheduleRebuild();
    // Without a problem the toast confirms the new limits; otherwise it gives the relay's own
    // words in the danger tone.
    if (problem)
        kit::common::toast(self, *problem, std::nullopt, brisomar::BrisomarToastTone::danger);
    else
        kit::common::toast(self, tr0("Its new limits are in place"));
}

QWidget *HostRelayDashboard::activitySection() {
    // A copy, because it is cut to the first twelve entries in the relay's order. With 20 entries
    // four rows are shown, the last row says "Show all 12", and opening it shows those twelve.
    std::vector<RelayActivity> taken = _host->activity();
    if (taken.size() > 12)
        taken.resize(12);
    const size_t shownCount = _allActivity ? taken.size() : std::min<size_t>(taken.size(), 4);
    QList<QWidget *> rows;
    if (taken.empty())
        rows << plainRow(lucide::rotateCcwClock, tr0("Nothing yet"));
    // Read once, so that all the rows tell their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (size_t i = 0; i < shownCount; ++i) {
        const RelayActivity &a = taken[i];
        auto *row = new SettingRow(SettingRowFields::titled(hosting_words::activityWords(a)).with([&](SettingRowFields &r) {
            r.icon = activityIconOf(a.event);
            r.value = hosting_words::whenWords(a.at, now);
        }));
        // Named by position, not by event, so the same name can stand for another event after a
        // rebuild.
        rows << keyed(row, QStringLiteral("host-activity-%1").arg(i));
    }
    // With four entries or fewer all of them are shown already, so there is no row to open or
    // close the list.
    if (taken.size() > 4) {
        QPointer<HostRelayDashboard> self = this;
        const QString label = _allActivity ? tr0("Show less") : trWith("Show all {n}", {{"n", QString::number(taken.size())}});
        auto *more = new SettingRow(SettingRowFields::titled(label).with([&](SettingRowFields &r) {
            r.icon = _allActivity ? lucide::chevronUp : lucide::chevronDown;
            r.onPress = [self] {
                if (!self)
                    return;
                self->_allActivity = !self->_allActivity;
                self->scheduleRebuild();
            };
        }));
        rows << keyed(more, QStringLiteral("host-activity-more"));
    }
    return new kit::PaneSection(tr0("Activity"), rows);
}

// The row just flips _reachOpen; build() adds or leaves out the sections below it when the page is
// made again.
QWidget *HostRelayDashboard::reachSection() {
    QPointer<HostRelayDashboard> self = this;
    auto *row = new SettingRow(SettingRowFields::titled(tr0("How it's reached")).with([&](SettingRowFields &r) {
        r.icon = lucide::network;
        r.subtitle = tr0("The local network, Direct and its pass phrase.");
        r.onPress = [self] {
            if (!self)
                return;
            self->_reachOpen = !self->_reachOpen;
            self->scheduleRebuild();
        };
    }));
    return new kit::PaneSection(QString(), {keyed(row, QStringLiteral("host-reach-more"))});
}

// Managing this relay from another device: a fresh pairing code, shown as
// the words one types (the relay's id, then the code, which go through the
// network's default relay) and copied as the pairing link, which names the
// relay to go through: this relay's own door on the local network (on this
// device only when it has no local-network address), else the relay it stays
// linked to.
QWidget *HostRelayDashboard::pairingSection(RelayHost *shared) {
    QPointer<HostRelayDashboard> self = this;
    QPointer<RelayHost> host = shared;
    QList<QWidget *> rows;
    if (!_pairing) {
        auto *show = new SettingRow(SettingRowFields::titled(tr0("Show a pairing code")).with([&](SettingRowFields &r) {
            r.icon = lucide::keyRound;
            r.onPress = [self, host] {
                // A pairing needs the relay, its desk and its id. If one is missing the press does
                // nothing, and no code is asked for.
                ManageDesk *desk = host ? host->manageDesk() : nullptr;
                const auto id = host ? host->relayId() : std::nullopt;
                if (!self || !desk || !id)
                    return;
                QString via;
                // Tried in order: the first address on the local network, then this device itself
                // if the door is on and has no problem, then the relay it stays linked to.
                if (!host->lanUrls().isEmpty())
                    via = host->lanUrls().first();
                else if (host->lan() && !host->problem())
                    via = QStringLiteral("ws://127.0.0.1:%1/hub").arg(host->port());
                else
                    via = host->canonicalVia();
                // The code is made on the press and kept in _pairing with its link, so rebuilds
                // show the same code and do not ask for a new one each time.
                const QString code = desk->newCode();
                // Dashes split the code after four and eight characters to make it easier to type:
                // ABCDEFGHIJKL is shown as ABCD-EFGH-IJKL after the relay's id. The link gets the
                // code without dashes.
                self->_pairing = Pairing{*id + u' ' + code.mid(0, 4) + u'-' + code.mid(4, 4) + u'-' + code.mid(8),
                                         desk->pairingLink(code, via)};
                self->scheduleRebuild();
            };
        }));
        rows << keyed(show, QStringLiteral("host-pair-show"));
    } else {
        // Copied for the handler, so the button copies the link that belongs to the words beside
        // it.
        const QString link = _pairing->link;
        auto *copy = new InkButton(QStringLiteral("Copy link"), [link] {
            if (auto *clip = QGuiApplication::clipboard())
                clip->setText(link);
        }, lucide::copy, true);
        copy->setObjectName(QStringLiteral("host-pair-copy"));
        auto *code = new SettingRow(SettingRowFields::titled(_pairing->words).with([&](SettingRowFields &r) {
            r.icon = lucide::keyRound;
            r.subtitle = tr0("Works once, for 10 minutes.");
            r.extra = copy;
        }));
        rows << keyed(code, QStringLiteral("host-pair-words"));
    }
    return new kit::PaneSection(tr0("Manage it from another device"), rows, {},
                                tr0("On the other device, choose Manage a relay on another device and paste the link "
                                    "or type this pairing code there."));
}

} // namespace quorvel::relay_host
