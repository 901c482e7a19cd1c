/*
 * Builds the pages and sections through which a person reaches relays on other devices and shares
 * their own with everyone on Stelvane. The flow runs from the list of paired relays to a pairing
 * page, and from either of them to a relay's own page, which waits for the relay to load and then
 * shows a HostRelayPane. Sections and pages redraw by building a new widget and swapping it in
 * through replaceIn, often on a "changed" signal, so state that must last is kept in members and
 * not in the rows. Callbacks and coroutines can finish after their widget is gone, so they hold
 * QPointers and test them again after each wait. The public share is made by free functions that
 * return fresh widgets for a host that is on.
 */
#include "quorvel_screens/relay_host/host_pages.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/platform.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QProcess>
#include <QScrollArea>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::relay_host {

namespace lucide = stelvane::icons::lucide;
using kit::SettingRow;
using kit::SettingRowFields;

namespace {

QString trP(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
// Translates first and fills in the {key} marks afterwards, so a translation has to keep the marks
// as they are: "{n} h" with n = 5 gives "5 h".
QString trPWith(const char *text, std::initializer_list<std::pair<const char *, QString>> values) {
    QString s = trP(text);
    // The pairs are applied in turn to the same string, so a value that itself holds a later
    // pair's mark would have that mark replaced too.
    for (const auto &[key, value] : values)
        s.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
    return s;
}

// Returns its argument so a widget can be named in the middle of a list of rows.
QWidget *named(QWidget *w, const QString &key) {
    w->setObjectName(key);
    return w;
}

// A column of parts that a rebuild replaces as a whole.
QWidget *columnOf(QList<QWidget *> parts, int gap) {
    // The layout makes each part a child of this widget, so the parts are deleted together with
    // the column.
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap);
    for (QWidget *p : parts)
        col->addWidget(p);
    return w;
}

// Takes the pointer by reference: the caller's member follows the swap and names the widget to
// retire the next time. The old widget is retired before the new one is placed.
void replaceIn(QVBoxLayout *column, QPointer<QWidget> &current, QWidget *next) {
    retirePage(current);
    current = next;
    placePage(column, next);
}

} // namespace

namespace remote_relay_ui {

// Puts the sections in one scrolling column under a heading. The sections become children of the
// body, and so of the page, which owns them from then on.
QWidget *page(const QString &title, QList<QWidget *> sections, bool back) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("host-page-body"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(20); // space step 5 between sections
    for (QWidget *s : sections)
        col->addWidget(s);
    // Takes up the spare height, so a few short sections stay at the top instead of spreading over
    // the page.
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("host-page-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport; with the sideways bar off, contents wider than
    // that would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // Has to come after setWidget, which turns the body's background filling on; set earlier it
    // would be undone.
    body->setAutoFillBackground(false);
    brisomar::QuorvelPageOptions options;
    options.heading = title;
    options.body = scroll;
    options.showBack = back;
    return new brisomar::QuorvelPage(options);
}

// Translates only the fixed sentences listed here and passes other text through as it came, such
// as the text of an exception. The match is exact, so a sentence reworded where it is produced has
// to be reworded here too, or it shows untranslated.
QString said(const QString &text) {
    static const QSet<QString> known{QStringLiteral("Type the code your relay printed."),
                                     QStringLiteral("This build can't pair with a relay on another device yet."),
                                     QStringLiteral("This build can't manage a relay on another device yet."),
                                     QStringLiteral("It can't be reached just now.")};
    return known.contains(text) ? brisomar::words::t(text) : text;
}

} // namespace remote_relay_ui

// StelvaneRelaySection

StelvaneRelaySection::StelvaneRelaySection(RelayHost *host, std::function<void(QUrl)> openLink, QWidget *parent)
    : QWidget(parent), _host(host), _openLink(std::move(openLink)) {
    setObjectName(QStringLiteral("host-relay-app"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_host)
        connect(_host, &ManagedRelay::changed, this, &StelvaneRelaySection::rebuild);
    rebuild();
}

QString StelvaneRelaySection::appProgram() {
    // Looks along the PATH on each call; the result is empty when the program isn't found, and
    // openApp then does nothing.
    return QStandardPaths::findExecutable(QStringLiteral("stelvane-relay"));
}

QCoro::Task<void> StelvaneRelaySection::openApp() {
    const QString program = appProgram();
    if (program.isEmpty())
        co_return;
    // Started on its own: it outlives this app. A failure is passed over.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, QString(), &pid))
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("Stelvane Relay did not start"));
    co_return;
}

QUrl StelvaneRelaySection::serverDocs() { return QUrl(kit::common::docsLink(QStringLiteral("relay-server"))); }

// A given _openLink takes the place of the browser. Otherwise the browser is asked, and a failure
// goes only to the log. Nothing after the wait touches a member, which matters because the section
// may be gone by then.
QCoro::Task<void> StelvaneRelaySection::_link(QUrl url) {
    // Opening a page never reports a failure.
    if (_openLink) {
        _openLink(url);
        co_return;
    }
    auto opening = stelvane::platform::openInBrowser(url.toString());
    if (!co_await std::move(opening))
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("the page did not open"));
}

void StelvaneRelaySection::rebuild() {
    // The press handler keeps this guarded pointer, not a bare one, since a press can be handled
    // after the section is deleted.
    QPointer<StelvaneRelaySection> self = this;
    auto *server = new SettingRow(SettingRowFields::titled(trP("On a server")).with([&](SettingRowFields &r) {
        r.icon = lucide::globe;
        r.subtitle = trP("Linux or a Mac with no screen, behind a home router too: the server program, paired from here.");
        r.onPress = [self] {
            if (!self)
                return;
            // The coroutine has already started when the call returns, and dropping the task
            // doesn't stop it. The result is held in a variable only to be let go on purpose.
            auto t = self->_link(serverDocs());
            Q_UNUSED(t);
        };
    }));
    auto *section = new kit::PaneSection(trP("Stelvane Relay"), {named(server, QStringLiteral("stelvane-relay-server"))}, {},
                                         trP("Stelvane Relay isn't out for this computer yet. On a computer that stays "
                                             "on, run the server program instead."));
    section->setObjectName(QStringLiteral("stelvane-relay"));
    replaceIn(_column, _current, section);
}

// RemoteRelaysSection

RemoteRelaysSection::RemoteRelaysSection(RemoteRelays *relays, HostRelayPane::CirclesNow circles, Circles *offering,
                                         QWidget *parent)
    : QWidget(parent), _relays(relays), _circles(std::move(circles)), _offering(offering) {
    setObjectName(QStringLiteral("host-other-devices"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_relays)
        connect(_relays, &RemoteRelays::changed, this, &RemoteRelaysSection::rebuild);
    rebuild();
}

// Lists the paired relays in the order the store gives them, then the row that adds one. With no
// store the last row is still shown, but pressing it does nothing.
void RemoteRelaysSection::rebuild() {
    QList<QWidget *> rows;
    QPointer<RemoteRelaysSection> self = this;
    if (_relays)
        for (const PairedRelay &p : _relays->all()) {
            auto *row = new SettingRow(SettingRowFields::titled(p.label).with([&](SettingRowFields &r) {
                r.icon = lucide::hardDrive;
                // Holds its own copy of the paired relay: the loop's reference is no longer valid
                // by the time of the press. The store is tested again then, as it may have gone.
                r.onPress = [self, p] {
                    if (self && self->_relays)
                        kit::common::push(self, new RemoteRelayPage(self->_relays, p, self->_circles, self->_offering));
                };
            }));
            rows << named(row, QStringLiteral("host-remote-") + p.relay.left(8));
        }
    auto *add = new SettingRow(SettingRowFields::titled(trP("Manage a relay on another device")).with([&](SettingRowFields &r) {
        r.icon = lucide::plus;
        r.onPress = [self] {
            if (self && self->_relays)
                kit::common::push(self, new RemoteRelayPairPage(self->_relays, self->_circles, self->_offering));
        };
    }));
    rows << named(add, QStringLiteral("host-manage-other"));
    auto *section = new kit::PaneSection(trP("Other devices"), rows, {},
                                         trP("A relay on a home server or another computer, set up and watched from "
                                             "here. Nothing is opened on its network."));
    replaceIn(_column, _current, section);
}

// RemoteRelayPairPage

RemoteRelayPairPage::RemoteRelayPairPage(RemoteRelays *relays, HostRelayPane::CirclesNow circles, Circles *offering,
                                         QWidget *parent)
    : QWidget(parent), _relays(relays), _circles(std::move(circles)), _offering(offering) {
    setObjectName(QStringLiteral("host-pair-page"));
    // Made once here and not in rebuild, which only moves it into the new row.
    _code = new brisomar::BrisomarInput;
    _code->setObjectName(QStringLiteral("host-pair-code"));
    _code->setPlaceholder(trP("Pairing code"));
    _code->setSemanticLabel(trP("Pairing code"));
    // Committing the field and pressing the button both go through pair(), so its busy test covers
    // both ways in.
    _code->setOnCommit([this] { pair(); });
    auto *body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(remote_relay_ui::page(trP("Manage a relay on another device"), {body}));
    rebuild();
}

void RemoteRelayPairPage::rebuild() {
    QList<QWidget *> rows;
    if (_problem) {
        auto *problem = new SettingRow(SettingRowFields::titled(*_problem).with([](SettingRowFields &r) {
            r.icon = lucide::triangleAlert;
        }));
        rows << named(problem, QStringLiteral("host-pair-problem"));
    }
    // The field stays across rebuilds, keeping what was typed.
    _code->setParent(nullptr);
    auto *field = new SettingRow(SettingRowFields::titled(trP("Pairing code")).with([&](SettingRowFields &r) {
        r.icon = lucide::keyRound;
        r.layout = kit::SettingRowLayout::stacked;
        r.extra = _code;
    }));
    rows << field;
    auto *section = new kit::PaneSection(
        trP("Pair with it"), rows, {},
        trP("Start the relay on the other device, such as a home server. It prints a pairing code: type it here. "
            "It works behind CGNAT, with no port opened."));
    QPointer<RemoteRelayPairPage> self = this;
    // Left empty while a pairing runs, so the button then has nothing to call. The rebuild after
    // the answer gives it back.
    std::function<void()> onTap;
    if (!_busy)
        onTap = [self] {
            if (self)
                self->pair();
        };
    auto *button = new InkButton(QStringLiteral("Pair"), onTap);
    button->setObjectName(QStringLiteral("host-pair"));
    auto *line = new QWidget;
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(button);
    replaceIn(_column, _current, columnOf({section, line}, 12));
}

// The busy test keeps one pairing at a time: a second one would take its own list of known relays
// and both could open a page.
void RemoteRelayPairPage::pair() {
    if (_busy)
        return;
    auto t = pairNow(this, _code->text());
    Q_UNUSED(t);
}

// Runs one pairing from start to end: marks the page busy, notes the relays known so far, waits
// for the answer, then shows the problem or opens the new relay. The page comes as a guarded
// pointer and the code as a copy, because the page can be closed during the wait.
QCoro::Task<void> RemoteRelayPairPage::pairNow(QPointer<RemoteRelayPairPage> self, QString code) {
    if (!self || !self->_relays)
        co_return;
    self->_busy = true;
    self->_problem.reset();
    self->rebuild();
    // A guarded pointer of its own, so the store can be tested after the wait apart from the page.
    QPointer<RemoteRelays> relays = self->_relays;
    // Taken before pairing starts, since the new relay is found by comparison: with a and b known
    // before and a, b and c after, c is opened.
    QSet<QString> before;
    for (const PairedRelay &p : relays->all())
        before.insert(p.relay);
    std::optional<QString> said;
    // A thrown error becomes text like a returned one, so the code below has a single failure path
    // and the busy mark is still cleared.
    try {
        auto pairing = relays->pair(code);
        said = co_await std::move(pairing);
    } catch (const std::exception &e) {
        said = QString::fromUtf8(e.what());
    }
    // The page may have closed during the wait, so this test comes before the first use of its
    // members.
    if (!self)
        co_return;
    self->_busy = false;
    self->_problem = said ? std::optional<QString>(remote_relay_ui::said(*said)) : std::nullopt;
    self->rebuild();
    if (said || !relays)
        co_return;
    const std::vector<PairedRelay> now = relays->all();
    std::optional<PairedRelay> open;
    for (const PairedRelay &p : now)
        if (!before.contains(p.relay)) {
            open = p;
            break;
        }
    // No new key turns up when the code belongs to a relay that was already paired. The last one
    // in the list is opened then, which need not be the one just paired.
    if (!open && !now.empty())
        open = now.back();
    if (!open)
        co_return;
    // This page gives way to the relay's own.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(self);
    if (!nav)
        co_return;
    // Built before the pop, while this page's circles and offering can still be read.
    auto *next = new RemoteRelayPage(relays, *open, self->_circles, self->_offering);
    // Popped before the push, so that going back from the relay's page skips the pairing page.
    // From here on the code uses only nav and next, as this page may be gone.
    nav->pop();
    kit::common::pushOn(nav, nav, next);
}

// RemoteRelayPage

RemoteRelayPage::RemoteRelayPage(RemoteRelays *relays, PairedRelay paired, HostRelayPane::CirclesNow circles,
                                 Circles *offering, QWidget *parent)
    : QWidget(parent), _relays(relays), _paired(std::move(paired)), _circles(std::move(circles)), _offering(offering) {
    setObjectName(QStringLiteral("host-remote-page"));
    // Without a store there is no relay to open: the top stays empty and only the row that stops
    // managing it is shown.
    if (_relays)
        _relay = _relays->open(_paired);
    auto *top = new QWidget;
    _top = new QVBoxLayout(top);
    _top->setContentsMargins(0, 0, 0, 0);
    QPointer<RemoteRelayPage> self = this;
    auto *forget = new SettingRow(SettingRowFields::titled(trP("Stop managing it from here")).with([&](SettingRowFields &r) {
        r.icon = lucide::unlink;
        r.subtitle = trP("It keeps running as it is.");
        // Forgets the pairing by the relay's key and then leaves the page. The page closes even if
        // the store is gone.
        r.onPress = [self] {
            if (!self)
                return;
            if (self->_relays)
                self->_relays->forget(self->_paired.relay);
            if (auto *nav = stelvane::view::Navigator::of(self))
                nav->pop();
        };
    }));
    auto *forgetSection = new kit::PaneSection(QString(), {named(forget, QStringLiteral("host-remote-forget"))});
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(remote_relay_ui::page(_paired.label, {top, forgetSection}));
    if (_relay)
        connect(_relay.get(), &ManagedRelay::changed, this, &RemoteRelayPage::rebuildTop);
    rebuildTop();
}

// Members are destroyed before the QWidget base deletes its children. Left to that order, the pane
// would outlive _relay while still pointing at it. Deleting a null pointer does nothing, so an
// empty top is fine.
RemoteRelayPage::~RemoteRelayPage() {
    // The pane goes before the relay it shows.
    delete _current.data();
}

// Shows one of three things: a waiting row, a failed row that tries again when pressed, or the
// pane once the relay has loaded. It runs on every change of the relay, but a pane already shown
// is left alone while the relay stays loaded, so what is open in it isn't lost.
void RemoteRelayPage::rebuildTop() {
    if (!_relay)
        return;
    if (_relay->loaded()) {
        if (_pane)
            return; // the pane follows the relay on its own
        auto *pane = new HostRelayPane(_relay.get(), _circles, circlesOffers(_relay.get(), _offering.data()));
        _pane = pane;
        replaceIn(_top, _current, pane);
        return;
    }
    const bool failed = _relay->state() == HostState::failed;
    // The row's handler gets a guarded pointer so that it neither keeps the relay alive nor calls
    // one that is gone.
    QPointer<RemoteRelay> relay = _relay.get();
    auto *row = new SettingRow(
        SettingRowFields::titled(failed ? remote_relay_ui::said(_relay->problem().value_or(
                                              QStringLiteral("It can't be reached just now.")))
                                        : trP("Reaching it…"))
            .with([&](SettingRowFields &r) {
                r.icon = lucide::hardDrive;
                if (failed) {
                    r.subtitle = trP("It answers over Stelvane's relays while it runs.");
                    r.onPress = [relay] {
                        if (relay) {
                            auto t = relay->refresh();
                            Q_UNUSED(t);
                        }
                    };
                }
            }));
    replaceIn(_top, _current, new kit::PaneSection(QString(), {named(row, QStringLiteral("host-remote-reaching"))}));
}

// The public share

namespace host_relay_public {

// Rounds down to whole hours, or to whole minutes under one hour: 90 minutes gives "1 h" and 59
// minutes 59 seconds gives "59 min". The least shown is "1 min", for zero and negative waits as
// well.
QString waitWords(qint64 ms) {
    const qint64 hours = ms / 3600000;
    if (hours >= 1)
        return trPWith("{n} h", {{"n", QString::number(hours)}});
    return trPWith("{n} min", {{"n", QString::number(std::max<qint64>(1, ms / 60000))}});
}

// Counts in steps of 1024 though the units read KB, MB and GB: 1610612736 bytes give "1.5 GB". The
// limits are tested before rounding, so one byte under a GiB shows as "1024.0 MB".
QString sizeText(qint64 bytes) {
    constexpr qint64 kGiB = 1073741824, kMiB = 1048576;
    if (bytes >= kGiB)
        return QString::number(double(bytes) / double(kGiB), 'f', 1) + QStringLiteral(" GB");
    // Rounds up, so a single byte shows as "1 KB" and 1025 bytes as "2 KB", while zero stays "0
    // KB".
    if (bytes < kMiB)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / double(kMiB), 'f', 1) + QStringLiteral(" MB");
}

// Any state not named here, an empty one included, reads as not linked. The time left is added
// only when the view carries one.
QString publicShareState(const PublicShareView &view) {
    if (view.state == u"public")
        return trP("Sharing");
    if (view.state == u"waiting")
        return view.waitMs ? trPWith("Waiting · {time} left", {{"time", waitWords(*view.waitMs)}}) : trP("Waiting");
    if (view.state == u"full")
        return trP("No room on Stelvane's relays now");
    return trP("Not linked yet");
}

QWidget *publicShareRow(bool on, std::function<void(bool)> onChanged) {
    auto *toggle = new brisomar::BrisomarSwitch;
    // Set before the callback is attached, so the starting value can't be reported as a choice.
    toggle->setValue(on);
    toggle->setAccessibleName(trP("Share with everyone on Stelvane"));
    toggle->setOnChanged(std::move(onChanged));
    auto *row = new SettingRow(SettingRowFields::titled(trP("Share with everyone on Stelvane")).with([&](SettingRowFields &r) {
        r.icon = lucide::globe;
        r.subtitle = trP("Stelvane's relays pass it sealed files and copies for anyone, within the same limits. It never "
                         "sees anyone's address or what they say, and nobody connects to it but Stelvane's relays, which "
                         "watch it for a day before they give it anything.");
        r.extra = toggle;
    }));
    return named(row, QStringLiteral("host-public-share"));
}

namespace {

// A choice that could not be kept puts the switch back and says why.
// The window stands in for a switch that a rebuild replaced meanwhile.
QCoro::Task<void> sharePublicNow(QPointer<RelayHost> host, QPointer<brisomar::BrisomarSwitch> toggle, bool on) {
    if (!host)
        co_return;
    // Looked up before the wait, while the switch still exists; afterwards there may be no switch
    // to ask for its window.
    QPointer<QWidget> window = toggle ? toggle->window() : nullptr;
    auto setting = host->setSharePublic(on);
    const std::optional<QString> problem = co_await std::move(setting);
    if (!problem)
        co_return;
    // Goes back to what the host holds now, which may differ from the value before the press. With
    // the host gone, the opposite of the failed choice is the best answer left.
    if (toggle)
        toggle->setValue(host ? host->sharePublic() : !on);
    if (QWidget *context = toggle ? toggle.data() : window.data())
        kit::common::toast(context, *problem, std::nullopt, brisomar::BrisomarToastTone::danger);
}

} // namespace

// Gives no section at all when there is no host or it is off, so the caller can add the result
// without a test.
QList<QWidget *> publicShareSections(RelayHost *host) {
    if (!host || !host->on())
        return {};
    QPointer<RelayHost> held = host;
    // The callback is needed to build the row, but the switch exists only once the row is built.
    // The shared holder joins the two: the callback keeps it now and the switch is filled in
    // below. It holds a guarded pointer, so it doesn't own the switch and reads null once the
    // switch is deleted.
    auto toggle = std::make_shared<QPointer<brisomar::BrisomarSwitch>>();
    QWidget *row = publicShareRow(host->sharePublic(), [held, toggle](bool v) {
        auto t = sharePublicNow(held, *toggle, v);
        Q_UNUSED(t);
    });
    *toggle = row->findChild<brisomar::BrisomarSwitch *>();
    QList<QWidget *> rows{row};
    // The line on the share's state appears only while sharing is on. It shows the values of this
    // moment, so a later change needs the sections built again.
    if (host->sharePublic())
        rows << new PublicShareLine(host->publicShare());
    return {new kit::PaneSection(trP("Everyone on Stelvane"), rows, {},
                                 trP("Lend your relay to all of Stelvane, not only your circles. Every byte still goes "
                                     "through Stelvane's own relays first."))};
}

} // namespace host_relay_public

namespace {

// A free function because the row's fields have to be ready before the SettingRow base is
// constructed. A share in use reads, for example, "Sharing · 1.5 GB kept for everyone".
SettingRowFields publicLineFields(const PublicShareView &view) {
    return SettingRowFields::titled(trP("Everyone on Stelvane")).with([&](SettingRowFields &r) {
        r.icon = lucide::users;
        r.subtitle = trPWith("{state} · {size} kept for everyone", {{"state", host_relay_public::publicShareState(view)},
                                                                      {"size", host_relay_public::sizeText(view.bytes)}});
    });
}

} // namespace

PublicShareLine::PublicShareLine(const PublicShareView &view, QWidget *parent)
    : SettingRow(publicLineFields(view), parent) {
    setObjectName(QStringLiteral("host-public-line"));
}

} // namespace quorvel::relay_host
