/*
 * Runs a five-page setup for a hosted relay: what it is, storage, traffic, circles and a summary.
 * The page on show is thrown away and built again from shared state (step, draft limits, chosen
 * rooms, drives, busy flag), so handlers change that state and ask for a rebuild instead of
 * touching widgets. The drives are asked for once at construction, and the draft is fitted to one
 * of them when the answer comes. Choices stay in the wizard until the last page's button runs
 * finish(), which hands over limits, then circles, then the pass phrase, and turns the relay on
 * last. Both coroutines hold the wizard by QPointer and check it again after waiting.
 */
#include "quorvel_screens/relay_host/host_wizard.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_editors.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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

// Decimal gigabyte, the unit for the first draft's disk space and the least that fitTo() allows.
constexpr qint64 kGB = 1000000000LL;

QString trW(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
// Looks up the translation first and fills the {key} places afterwards, so the text passed in must
// be the untranslated template. A key the template lacks changes nothing.
QString trWWith(const char *text, std::initializer_list<std::pair<const char *, QString>> values) {
    QString s = trW(text);
    for (const auto &[key, value] : values)
        s.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
    return s;
}

// Spacing in whole pixels. Without a theme in reach it counts 4 pixels a step, so wizardStep(w, 5)
// gives 20.
int wizardStep(QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? int(std::round(t->space(n))) : 4 * n;
}

// Tells whether the limits point at this drive. The app's own drive is stored as an empty path, so
// it matches by its flag as well as by its path; fitTo() writes that same form.
bool holdsLimits(const DriveChoice &d, const HostLimits &l) { return d.path == l.drive() || (d.own && l.drive().isEmpty()); }

// A text styled from the theme each time it changes.
class WizardText : public kit::Restyled<QLabel> {
public:
    // The size, weight and ink names are kept as bare pointers, so they must outlive the label, as
    // string literals do. A height of 0 leaves the line height unset.
    WizardText(const QString &text, const char *size, const char *weight, const char *ink, double height = 0, bool tracked = false)
        : Restyled(text), _size(size), _weight(weight), _ink(ink), _height(height), _tracked(tracked) {
        setWordWrap(true);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor c = t.color(QString::fromLatin1(_ink));
        double tracking = 0;
        // Letter spacing applies only to tracked text, and stays 0 when the theme has no such
        // token or a blank one.
        if (const auto raw = t.raw(QStringLiteral("app-tracking-title")); _tracked && raw && !raw->trimmed().isEmpty())
            tracking = t.lenOf(*raw);
        kit::inkLabel(this,
                      kit::pageText(t, t.fontSize(QString::fromLatin1(_size)) * stelvane::view::textScaleAt(this), c,
                                    _height > 0 ? std::optional<double>(_height) : std::nullopt, false, tracking,
                                    QString::fromLatin1(_weight)),
                      c);
    }

private:
    const char *_size, *_weight, *_ink;
    double _height;
    bool _tracked;
};

// Five bars, the steps so far in ink.
class StepBars : public QWidget {
public:
    // Takes a fixed step because a change of step rebuilds the whole page, bars included.
    explicit StepBars(int step) : _step(step) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Colours and gap both come from the theme, so nothing is drawn without one.
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double gap = t->space(1);
        const int n = HostRelayWizard::kSteps;
        // The gaps between bars come off first and the rest is shared evenly. With five bars, a
        // width of 216 and a gap of 4, each bar is (216 - 16) / 5 = 40 wide.
        const double w = (width() - gap * (n - 1)) / n;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < n; ++i) {
            // The current step counts as reached, so step 0 already shows one bar in ink.
            p.setBrush(t->color(i <= _step ? QStringLiteral("app-ink") : QStringLiteral("app-paper-3")));
            const double x = i * (w + gap);
            // Right-to-left layouts mirror the position: in a width of 216 with 40-wide bars, the
            // second bar starts at 44, or at 216 - 44 - 40 = 132 when mirrored.
            p.drawRoundedRect(QRectF(rtl ? width() - x - w : x, 0, w, 4), 2, 2);
        }
    }

private:
    int _step;
};

SettingRow *infoRow(const LucideIcon &icon, const char *title, const char *subtitle) {
    return new SettingRow(SettingRowFields::titled(trW(title)).with([&](SettingRowFields &r) {
        r.icon = icon;
        r.subtitle = trW(subtitle);
    }));
}

} // namespace

namespace host_wizard {

// The draft used when the caller passes no limits: 20 GB of disk, with the month starting on day
// 1.
HostLimits firstLimits() {
    HostLimits::Fields f;
    f.disk = 20 * kGB;
    f.resetDay = 1;
    return HostLimits(f);
}

// Points the limits at a drive and brings the disk space within what it can give. The cut sticks:
// 20 GB fitted to a drive with 12 GB free and 3 GB kept becomes 15 GB, and stays 15 GB if a larger
// drive is picked next.
HostLimits fitTo(const DriveChoice &drive, const HostLimits &limits) {
    // The upper bound never drops below 1 GB, because std::clamp needs its bounds in order. A
    // drive with only 0.4 GB to give therefore still yields 1 GB.
    const qint64 most = std::max(drive.free + drive.kept, kGB);
    return limits.copyWith({.disk = std::clamp(limits.disk(), kGB, most), .drive = drive.own ? QString() : drive.path});
}

} // namespace host_wizard

HostRelayWizard::HostRelayWizard(ManagedRelay *host, std::vector<HostCircle> circles, std::optional<HostLimits> limits,
                                 std::function<void()> onDone, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), _host(host), _circles(std::move(circles)), _onDone(std::move(onDone)), _onCancel(std::move(onCancel)),
      _limits(limits.value_or(host_wizard::firstLimits())) {
    // No page is built here; that waits for the first Polish event or a requested rebuild.
    setObjectName(QStringLiteral("host-wizard"));
    // Starts from what the host already has chosen, so finish() can later send only the
    // differences.
    if (_host)
        _chosen = _host->circlesChosen();
    // One field serves the wizard's whole life, since pages are rebuilt often and a field made
    // with the page would lose the typed text. It stays hidden until ready() places it.
    _pass = new brisomar::BrisomarInput(this);
    _pass->setObjectName(QStringLiteral("host-wizard-pass"));
    _pass->setType(brisomar::BrisomarInputType::password);
    _pass->setFieldSize(brisomar::BrisomarFieldSize::md);
    _pass->setPlaceholder(trW("A long pass phrase"));
    _pass->setAccessibleName(trW("The relay's pass phrase"));
    _pass->hide();
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object.
    auto t = askDrives(this);
    Q_UNUSED(t);
}

// Static, with a guarded pointer, because the wizard can be destroyed while the host is still
// answering.
QCoro::Task<void> HostRelayWizard::askDrives(QPointer<HostRelayWizard> self) {
    if (!self || !self->_host)
        co_return;
    std::vector<DriveChoice> drives;
    // A failure is only logged and leaves the list empty. The wizard then carries on with the
    // draft as it is and shows no drive choice.
    try {
        auto asked = self->_host->drives();
        drives = co_await std::move(asked);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("the relay's drives: %1").arg(QString::fromUtf8(e.what())));
    }
    // The wait may have outlived the wizard, so the pointer is checked before any member is read.
    if (!self)
        co_return;
    // Prefers the drive the limits already name and falls back to the first one listed. The limits
    // are read after the wait, so edits made meanwhile count.
    std::optional<DriveChoice> use;
    for (const DriveChoice &d : drives)
        if (holdsLimits(d, self->_limits)) {
            use = d;
            break;
        }
    if (!use && !drives.empty())
        use = drives.front();
    // With no drives at all, the draft keeps its disk space and drive untouched.
    if (use)
        self->_limits = host_wizard::fitTo(*use, self->_limits);
    // From here _drives holds a value, even if an empty list, which tells an answer apart from
    // still waiting. `use` is a copy, so moving the list doesn't disturb it.
    self->_drives = std::move(drives);
    self->later();
}

// Whether the last page offers the pass phrase field. Both ready() and finish() ask this, so text
// is only read from the field when the host would want it.
bool HostRelayWizard::asksPass() const {
    if (!_host || !_host->takesPass())
        return false;
    // Only a RelayHost can say here whether it already has a pass phrase; one that has is not
    // asked again. Other hosts that take one are asked each time.
    const auto *own = qobject_cast<const RelayHost *>(_host.data());
    return !own || !own->hasPass();
}

// Keeps the step within 0 to kSteps - 1, which head() relies on to index its titles.
void HostRelayWizard::goTo(int step) {
    _step = std::clamp(step, 0, kSteps - 1);
    later();
}

// Replaces the whole draft, so a caller must pass limits derived from the current ones or lose
// other edits.
void HostRelayWizard::setDraft(const HostLimits &limits) {
    _limits = limits;
    later();
}

// Handlers go through here and not straight to rebuild(), because they are often called from
// widgets on the very page a rebuild retires.
void HostRelayWizard::later() { _rebuildLater.ask(); }

bool HostRelayWizard::event(QEvent *e) {
    // Qt sends Polish before a widget is first shown, later than the constructor, when the wizard
    // usually has its place in the window and a theme can be found. The check on _current keeps
    // this from building a second page over an existing one.
    if (e->type() == QEvent::Polish && !_current)
        rebuild();
    return QWidget::event(e);
}

void HostRelayWizard::rebuild() {
    // The pass phrase field may sit inside the old page. It has to come back to the wizard before
    // that page is retired, or it could go with it, typed text and all.
    _pass->hide();
    _pass->setParent(this);
    retirePage(_current);
    _current = build();
    ++_builds;
    placePage(_column, _current);
    // A new step opens at its top, whatever the last one was scrolled to.
    if (_builtStep != _step) {
        // Remembering the step built last lets a rebuild within one step, such as after a switch
        // is flipped, leave the scroll position alone.
        _builtStep = _step;
        // Only the nearest scroll area above the wizard is moved; with none, nothing happens.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->verticalScrollBar()->setValue(0);
                break;
            }
    }
}

// The drive the draft points at. Empty while the drives are still being asked for, after a
// failure, or when no listed drive matches.
std::optional<DriveChoice> HostRelayWizard::chosenDrive() const {
    if (!_drives)
        return std::nullopt;
    for (const DriveChoice &d : *_drives)
        if (holdsLimits(d, _limits))
            return d;
    return std::nullopt;
}

// Builds the page for the current step from scratch: heading, sections, then buttons. The trailing
// stretch keeps short pages at the top.
QWidget *HostRelayWizard::build() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("host-step-%1").arg(_step));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(wizardStep(this, 5));
    col->addWidget(head());
    QList<QWidget *> sections;
    switch (_step) {
    case 0: sections = whatItIs(); break;
    case 1: sections = storage(); break;
    case 2: sections = traffic(); break;
    case 3: sections = circlesStep(); break;
    default: sections = ready(); break;
    }
    for (QWidget *s : sections)
        col->addWidget(s);
    col->addWidget(nav());
    col->addStretch(1);
    return body;
}

QWidget *HostRelayWizard::head() {
    // One title for each step, in the order of the switch in build(); a step added or moved there
    // must be matched here.
    static const char *titles[] = {"What a circle relay is", "Storage", "Traffic", "Circles", "Ready"};
    auto *count = new WizardText(trWWith("Step {n} of {all}", {{"n", QString::number(_step + 1)}, {"all", QString::number(kSteps)}}),
                                 "sm", "medium", "app-ink-3");
    count->setObjectName(QStringLiteral("host-step-count"));
    auto *title = new WizardText(trW(titles[_step]), "2xl", "semibold", "app-ink", 1.15, true);
    title->setObjectName(QStringLiteral("host-step-title"));
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(wizardStep(this, 2));
    l->addWidget(count);
    l->addWidget(title);
    l->addWidget(new StepBars(_step));
    return w;
}

QWidget *HostRelayWizard::nav() {
    QPointer<HostRelayWizard> self = this;
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    // The first page has nowhere to go back to, so it shows a button only when the caller gave a
    // way to cancel.
    if (_step > 0 || _onCancel) {
        InkButton *back;
        if (_step > 0)
            back = new InkButton(QStringLiteral("Back"), [self] { if (self) self->goTo(self->_step - 1); }, std::nullopt, true);
        else
            back = new InkButton(QStringLiteral("Cancel"), [self] { if (self && self->_onCancel) self->_onCancel(); }, std::nullopt, true);
        back->setObjectName(QStringLiteral("host-back"));
        l->addWidget(back);
    }
    l->addStretch(1);
    InkButton *next;
    if (_step < kSteps - 1) {
        next = new InkButton(QStringLiteral("Next"), [self] { if (self) self->goTo(self->_step + 1); });
    } else {
        std::function<void()> run;
        // While finish() is at work the button gets an empty function, so a second press has
        // nothing to run. finish() checks the flag as well, for a press that lands before the
        // rebuild.
        if (!_busy)
            run = [self] {
                if (self) {
                    auto t = finish(self);
                    Q_UNUSED(t);
                }
            };
        // Only the wording and icon differ: both buttons run finish(), which skips turning on a
        // relay that is on already.
        const bool on = _host && _host->on();
        next = on ? new InkButton(QStringLiteral("Save"), run) : new InkButton(QStringLiteral("Start relay"), run, lucide::play);
    }
    next->setObjectName(QStringLiteral("host-next"));
    l->addWidget(next);
    return row;
}

QList<QWidget *> HostRelayWizard::whatItIs() {
    return {
        new kit::PaneSection(trW("What it does for your circles"),
                             {infoRow(lucide::rotateCcwClock, "Keeps their history", "A month of each circle's chats, so members who were away catch up."),
                              infoRow(lucide::send, "Carries their messages and files", "DMs between members too, and it carries on when Stelvane's relays are down."),
                              infoRow(lucide::hardDrive, "Adds room to their Files spaces", "Members keep using the space as now; it simply holds more."),
                              infoRow(lucide::shield, "Hides members' addresses", "It passes connections on for other members, so no one sees another's IP address.")},
                             trW("Your computer becomes a relay for the circles you choose, beside Stelvane's own.")),
        new kit::PaneSection(trW("What it costs you"),
                             {infoRow(lucide::database, "The disk space you give it", "Never more than you choose. Pause it, and the space stays yours."),
                              infoRow(lucide::activity, "Upload and download", "Capped per second and per month, as you choose."),
                              infoRow(lucide::laptop, "This device kept on", "It runs while Stelvane is open. The circle carries on without it.")}),
        new kit::PaneSection(trW("What you can and can't see"),
                             {infoRow(lucide::lock, "Nothing anyone says", "Everything it carries is sealed on the sender's device."),
                              infoRow(lucide::eyeOff, "No one's address", "You never see a member's IP address, and they never see yours."),
                              infoRow(lucide::gauge, "Only how much each circle uses", "Its share of traffic and storage, never who sent what.")}),
    };
}

QList<QWidget *> HostRelayWizard::storage() {
    QList<QWidget *> out;
    const std::optional<DriveChoice> drive = chosenDrive();
    QPointer<HostRelayWizard> self = this;
    // The drive list appears only when there is a real choice. With one drive, or before the
    // answer, the page holds just the disk box.
    if (_drives && _drives->size() > 1) {
        QList<QWidget *> rows;
        for (size_t i = 0; i < _drives->size(); ++i) {
            // A copy, because the handler below keeps it after the loop and perhaps after the list
            // itself.
            const DriveChoice d = (*_drives)[i];
            const QString mount = hosting_words::ownWords(d.mount);
            // Picking a drive refits the current draft, so the disk space may shrink along with
            // the move.
            auto *pick = new kit::Pick(drive && *drive == d, d.mount, [self, d] {
                if (self)
                    self->setDraft(host_wizard::fitTo(d, self->_limits));
            });
            auto *row = new SettingRow(SettingRowFields::titled(d.own ? trWWith("{drive} (this app's)", {{"drive", mount}}) : mount)
                                           .with([&](SettingRowFields &r) {
                                               r.icon = lucide::hardDrive;
                                               r.subtitle = trWWith("{free} free of {total}", {{"free", hosting_words::sizeWords(d.free)},
                                                                                                {"total", hosting_words::sizeWords(d.total)}});
                                               r.extra = pick;
                                           }));
            row->setObjectName(QStringLiteral("host-drive-%1").arg(i));
            rows << row;
        }
        out << new kit::PaneSection(trW("Drive"), rows);
    }
    // The drive may be empty here, since this page can be opened before the drives are known.
    out << new HostDiskBox(_limits, [self](const HostLimits &l) { if (self) self->setDraft(l); }, drive);
    return out;
}

QList<QWidget *> HostRelayWizard::traffic() {
    QPointer<HostRelayWizard> self = this;
    return {new HostTrafficBox(_limits, [self](const HostLimits &l) { if (self) self->setDraft(l); })};
}

QList<QWidget *> HostRelayWizard::circlesStep() {
    QPointer<HostRelayWizard> self = this;
    QList<QWidget *> rows;
    if (_circles.empty()) {
        rows << infoRow(lucide::users, "You aren't in any circles yet", "Join or make one, then offer it your relay.");
    }
    for (const HostCircle &c : _circles) {
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setValue(_chosen.contains(c.room));
        sw->setAccessibleName(c.name);
        // Copied for the handler, which runs long after the loop's reference is gone.
        const QString room = c.room;
        // Flipping a switch changes only the wizard's own set. The rebuild is needed because the
        // footer and the shares box both depend on that set.
        sw->setOnChanged([self, room](bool on) {
            if (!self)
                return;
            if (on)
                self->_chosen.insert(room);
            else
                self->_chosen.remove(room);
            self->later();
        });
        auto *row = new SettingRow(SettingRowFields::titled(c.name).with([&](SettingRowFields &r) {
            r.icon = lucide::users;
            r.subtitle = hosting_words::circleLine(c);
            r.extra = sw;
        }));
        row->setObjectName(QStringLiteral("host-circle-") + c.room.left(8));
        rows << row;
    }
    QString footer;
    if (!_circles.empty())
        footer = _chosen.isEmpty() ? trW("None chosen yet: you can offer it later from the dashboard.")
                                   : trWWith("Waiting to be offered: {n}", {{"n", QString::number(_chosen.size())}});
    QList<QWidget *> out{new kit::PaneSection(
        trW("Offer it to"), rows,
        trW("Each circle's owner or an admin accepts it before members use it. Offers go out once you start the relay."), footer)};
    // Shares make sense only with something to share between: at least one chosen circle, or a
    // public relay.
    if (!_chosen.isEmpty() || _limits.isPublic()) {
        std::vector<HostCircle> served;
        for (const HostCircle &c : _circles)
            if (_chosen.contains(c.room))
                served.push_back(c);
        // The box may come back null, in which case no section is added.
        if (QWidget *shares = hostSharesBox(_limits, served, [self](const HostLimits &l) { if (self) self->setDraft(l); }, std::nullopt))
            out << shares;
    }
    // The handler reads the draft at the moment of the change, not as it was when the page was
    // built, so other edits are kept.
    out << new kit::PaneSection(QString(), {directWhenDownRow(_limits.directWhenDown(), [self](bool on) {
                                    if (self)
                                        self->setDraft(self->_limits.copyWith({.directWhenDown = on}));
                                })});
    return out;
}

QList<QWidget *> HostRelayWizard::ready() {
    const std::optional<DriveChoice> drive = chosenDrive();
    const auto valued = [](const LucideIcon &icon, const char *title, const QString &value, const QString &subtitle) {
        return new SettingRow(SettingRowFields::titled(trW(title)).with([&](SettingRowFields &r) {
            r.icon = icon;
            r.value = value;
            r.subtitle = subtitle;
        }));
    };
    // Names follow the order of the circle list, as the set of chosen rooms has none.
    QStringList names;
    for (const HostCircle &c : _circles)
        if (_chosen.contains(c.room))
            names << c.name;
    // With no known drive, the line falls back to words made from the limits alone.
    auto *disk = valued(lucide::database, "Storage", hosting_words::sizeWords(_limits.disk()),
                        drive ? trWWith("{size} on {drive}", {{"size", hosting_words::sizeWords(_limits.disk())},
                                                              {"drive", hosting_words::ownWords(drive->mount)}})
                              : hosting_words::holdsWords(_limits));
    disk->setObjectName(QStringLiteral("host-ready-disk"));
    auto *circles = valued(lucide::users, "Circles", QString::number(names.size()),
                           names.isEmpty() ? trW("None yet") : names.join(QStringLiteral(", ")));
    circles->setObjectName(QStringLiteral("host-ready-circles"));
    QList<QWidget *> out{new kit::PaneSection(
        trW("Your choices"),
        {disk, valued(lucide::arrowUp, "Upload", hosting_words::rateChoice(_limits.up()), {}),
         valued(lucide::arrowDown, "Download", hosting_words::rateChoice(_limits.down()), {}),
         valued(lucide::calendarDays, "Each month", hosting_words::monthChoice(_limits.month()),
                _limits.month() != 0 ? trWWith("Starts again on day {n}", {{"n", QString::number(_limits.resetDay())}}) : QString()),
         valued(lucide::wifi, "Only on Wi-Fi or Ethernet", _limits.wifiOnly() ? trW("On") : trW("Off"), {}), circles})};
    // The field was hidden and taken back by rebuild(), so it has to be shown again after being
    // placed in its new box.
    if (asksPass()) {
        auto *box = new brisomar::SettingRowBox(_pass);
        _pass->show();
        out << new kit::PaneSection(trW("Pass phrase"), {box},
                                    trW("Optional. Only those you give it to can use your relay directly; your circles reach it either way."));
    }
    out << new WizardText(trW("It starts at once, and opens its dashboard: everything it does, and every limit, is there."), "sm",
                          "regular", "app-ink-3");
    return out;
}

// Applies the draft in order: limits first, as they can be refused, then circles and pass phrase,
// and the relay is turned on last so that it starts with all of them in place.
QCoro::Task<void> HostRelayWizard::finish(QPointer<HostRelayWizard> self) {
    if (!self || self->_busy || !self->_host)
        co_return;
    // Set before the first wait, so a second press can't start another run alongside this one.
    self->_busy = true;
    self->later();
    // The host has its own guarded pointer because it and the wizard can go away separately during
    // a wait.
    QPointer<ManagedRelay> host = self->_host;
    auto stored = host->setLimits(self->_limits);
    const std::optional<QString> problem = co_await std::move(stored);
    if (!self || !host)
        co_return;
    // A wizard no longer shown (covered by another page) goes no further,
    // and takes a press again once it is back.
    if (!self->isVisible()) {
        self->_busy = false;
        self->later();
        co_return;
    }
    // Refused limits stop everything here: no circle, pass phrase or power change follows, and the
    // user stays on the page to correct them.
    if (problem) {
        self->_busy = false;
        self->later();
        kit::common::toast(self, *problem, std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // Taken once before the loop, so changes made by chooseCircle() don't affect the comparison.
    // With A and B chosen before and B and C now, A is withdrawn, C is added and B is left alone.
    const QSet<QString> before = host->circlesChosen();
    // Only circles the wizard was given are compared; a chosen room outside that list is not
    // touched.
    for (const HostCircle &c : self->_circles) {
        const bool now = self->_chosen.contains(c.room);
        if (now != before.contains(c.room))
            host->chooseCircle(c.room, now, c.name);
    }
    QString pass;
    if (self->asksPass())
        pass = self->_pass->text();
    // A blank or spaces-only entry counts as none given and sets nothing. Otherwise the text goes
    // over exactly as typed, spaces at the ends included.
    if (!pass.trimmed().isEmpty()) {
        auto set = host->setPass(pass);
        co_await std::move(set);
        if (!self || !host)
            co_return;
    }
    // A relay that is already on is not switched again; its new settings were handed over above.
    if (!host->on()) {
        auto on = host->setOn(true);
        co_await std::move(on);
    }
    if (!self || !host)
        co_return;
    self->_busy = false;
    // If the wizard was covered while the relay was starting, there is no message and _onDone
    // isn't called, though the settings have been handed over.
    if (!self->isVisible()) {
        self->later();
        co_return;
    }
    // Goes by the state the host reports, not by the call having returned. A relay that isn't up
    // shows its own problem, or a general sentence if it gives none.
    if (host->state() == HostState::up)
        kit::common::toast(self, trW("Your circle relay is running"));
    else
        kit::common::toast(self, host->problem().value_or(trW("It couldn't start")), std::nullopt, brisomar::BrisomarToastTone::danger);
    // Called whether or not the relay came up, since the choices are stored either way.
    if (self->_onDone)
        self->_onDone();
}

} // namespace quorvel::relay_host
