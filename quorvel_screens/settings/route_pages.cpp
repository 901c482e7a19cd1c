/*
 * Builds the settings pages for reachable people, LoRa, the local network and SMS, and the section
 * list that says when each page is present. Each page function reads Net from the model's services
 * and returns its widgets in order, or nothing when there is no Net. Row presses come long after a
 * page is built, so their handlers hold QPointers and test them before use. Pressing a person
 * leads from the choice sheet through runRouteTest to Net::test, and testOutcome turns the result
 * into a toast. LoraBoardBox outlives a build of its page and redraws its rows on Net::changed.
 */
#include "quorvel_screens/settings/route_pages.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/element.h"
#include "stelvane_routes/lora/lora_radio.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel::routes {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using settings_screens::SettingsModel;
using settings_screens::SettingsSection;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

// An empty key leaves the row without an object name, and an empty onPress is handed on as it is.
kit::SettingRow *pageRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                         const QString &subtitle = {}, std::function<void()> onPress = {}) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.subtitle = subtitle;
    f.onPress = std::move(onPress);
    auto *row = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        row->setObjectName(key);
    return row;
}

// Falls back to the bare id when there is no switchboard or the carrier is not listed, so a result
// that names a route still reads as something.
QString routeName(const Net &net, const QString &id) {
    if (Switchboard *board = net.switchboard())
        if (Carrier *c = board->carrier(id))
            return c->name();
    return id;
}

// The sheet answers after this call has returned, so context and net are held as QPointers and the
// peer is copied into each action.
void showTestChoices(QWidget *context, Net &net, const Peer &peer) {
    QList<kit::Choice> choices;
    QPointer<QWidget> at = context;
    QPointer<Net> n = &net;
    static const std::pair<const char *, const stelvane::icons::LucideIcon *> icons[] = {
        {"", &lucide::send},       {"hub", &lucide::globe},        {"p2p", &lucide::link2},
        {"lan", &lucide::wifi},    {"sms", &lucide::messageSquare},
    };
    for (const auto &[route, label] : testChoices(net)) {
        // The choice without a route matches no entry in the table and keeps this icon, as would a
        // route the table lacks.
        const stelvane::icons::LucideIcon *icon = &lucide::send;
        for (const auto &[id, i] : icons)
            if (route && *route == QString::fromUtf8(id))
                icon = i;
        kit::Choice c{label, *icon};
        // The list from testChoices lives only as long as the loop, so the route is copied into
        // the action. No value there means the test is not tied to one route.
        c.action = [at, n, peer, only = route] {
            if (at && n)
                runRouteTest(at, *n, peer, only);
        };
        choices << c;
    }
    kit::ChoicesOptions options;
    options.title = tr("Test the way to ") + peerLabel(peer);
    kit::common::showChoices(context, choices, options);
}

} // namespace

// ---- People

TestOutcome testOutcome(const Net &net, const NetTest &result) {
    // The order of the checks matters: no route at all comes first, since the later lines read
    // *d.via. An acknowledgement then wins over held, and what remains is sent but unconfirmed.
    // Only the first case is marked as danger. With acked set and tookMs 420 the text ends in "in
    // 420 ms".
    const Delivery &d = result.delivery;
    if (!d.via)
        return {tr("Couldn't send it: ") + d.notes.join(QStringLiteral("; ")), true};
    const QString route = routeName(net, *d.via);
    if (d.acked)
        return {tr("Reached them by ") + route + tr(" in ") + QString::number(result.tookMs) + tr(" ms"), false};
    if (d.handed == Handed::held)
        return {tr("They are away: the relay server is keeping it for them"), false};
    return {tr("Sent by ") + route + tr(". Their phone shows it under Settings \u203a Routes."), false};
}

// Without a switchboard the answer is empty. With one that offers no carrier for the peer it reads
// "By no route now", so the two cases can be told apart.
QString reachWords(const Net &net, const Peer &peer) {
    Switchboard *board = net.switchboard();
    if (!board)
        return {};
    QStringList names;
    for (Carrier *c : board->routes(peer, true))
        names << c->name();
    return tr("By ") + (names.isEmpty() ? tr("no route now") : names.join(QStringLiteral(", ")));
}

// The first entry has no route and is there even without a switchboard, so the sheet is never
// empty. The ids must match the carrier ids, as they are handed to Net::test, and the icon table
// in showTestChoices.
QList<std::pair<std::optional<QString>, QString>> testChoices(const Net &net) {
    QList<std::pair<std::optional<QString>, QString>> out{{std::nullopt, QStringLiteral("Send a test")}};
    Switchboard *board = net.switchboard();
    if (!board)
        return out;
    if (board->carrier(QStringLiteral("hub")))
        out.append({QStringLiteral("hub"), QStringLiteral("By the relay server only")});
    if (board->carrier(QStringLiteral("p2p")))
        out.append({QStringLiteral("p2p"), QStringLiteral("By a direct link only")});
    // A listed local network carrier is not enough: the route must also be switched on.
    if (board->carrier(QStringLiteral("lan")) && net.lanOn())
        out.append({QStringLiteral("lan"), QStringLiteral("By the local network only")});
    if (board->carrier(QStringLiteral("sms")))
        out.append({QStringLiteral("sms"), QStringLiteral("By SMS only (one text on your plan)")});
    return out;
}

QString inviteBody() {
    return tr("Join me on Stelvane: calls and private chats straight between our phones. Get it at ") + siteOrigin();
}

// Shows the first sixteen characters in two groups of eight: "0123456789abcdef77" becomes
// "01234567 89abcdef". The rest is dropped, so this is for reading and not for looking anyone up.
QString ownIdWords(const QString &id) { return id.left(8) + u' ' + id.mid(8, 8); }

void runRouteTest(QWidget *context, Net &net, Peer peer, std::optional<QString> only) {
    // The lambda captures nothing and takes everything as by-value parameters. Parameters are
    // copied into the coroutine's frame and last across the co_await, while captures would die
    // with the lambda object at the end of this statement.
    auto testing = [](QPointer<QWidget> at, QPointer<Net> n, Peer p, std::optional<QString> route) -> QCoro::Task<void> {
        auto sent = n->test(std::move(p), std::move(route));
        const NetTest result = co_await std::move(sent);
        // A page that has gone, or is covered, drops the outcome; the
        // network's own event stays.
        if (!at || !n || !at->isVisible() || !stelvane::view::stillShown(at))
            co_return;
        // Worded only now, from the network as it is after the wait. If the carrier has gone from
        // the switchboard meanwhile, routeName shows its id instead.
        const TestOutcome said = testOutcome(*n, result);
        kit::common::toast(at, said.text, std::nullopt,
                           said.danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
    }(context, &net, std::move(peer), std::move(only));
    // Nobody waits for the task: the coroutine reports by its own toast, and this function returns
    // while the test is still running.
    Q_UNUSED(testing);
}

QList<QWidget *> routesPeoplePage(QWidget *place, SettingsModel &model) {
    QList<QWidget *> parts;
    Net *net = model.services().net;
    if (!net)
        return parts;
    QPointer<QWidget> at = place;
    QPointer<Net> n = net;
    // A copy of the list, and each row's handler copies its own Peer again, so a press does not
    // depend on this vector.
    const std::vector<Peer> people = net->people();
    QList<QWidget *> rows;
    if (people.empty())
        rows << pageRow(QStringLiteral("people-none"), lucide::users, tr("Nobody to reach yet"));
    for (const Peer &p : people) {
        kit::SettingRowFields f;
        f.icon = lucide::userRound;
        f.title = peerLabel(p);
        f.subtitle = reachWords(*net, p);
        f.onPress = [at, n, p] {
            if (at && n)
                showTestChoices(at, *n, p);
        };
        f.menuOnPress = true;
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("people-") + p.id);
        rows << row;
    }
    // The hint to press a person is left out while the list holds only the "Nobody to reach yet"
    // row, which has no press handler.
    parts << new kit::PaneSection(
        QString(), rows, people.empty() ? QString() : tr("Press one to send a test and see which route carries it."),
        tr("It works with the people encryption is on with: exchanging keys by text is what introduces two phones. "
           "Nothing is sent anywhere until there is one. Everything that crosses is sealed between the two phones."));

    auto *invite = pageRow(QStringLiteral("routes-invite"), lucide::userPlus, tr("Invite someone by text"),
                           tr("Opens a new chat with an invitation written. Choose who, change the words if you like, "
                              "and send it as any text."),
                           [at] {
                               // Only opens a chat with the words filled in; nothing is sent from
                               // here. Outside an AppShell the press does nothing.
                               if (!at)
                                   return;
                               // The message-writing screen opens through the shell.
                               if (shell::AppShellState *shellState = shell::AppShell::maybeOf(at))
                                   shellState->compose(inviteBody());
                           });
    parts << new kit::PaneSection(tr("Invite"), {invite}, QString(),
                                  tr("Once they have the app and you text each other, it offers to turn encryption on "
                                     "between you. From then they are someone the routes reach."));

    // The id section appears only once there is a signer with a non-empty id, so no blank row is
    // shown before that.
    if (const auto signer = net->signer(); signer && !signer->id().isEmpty()) {
        auto *me = pageRow(QStringLiteral("routes-own-id"), lucide::keyRound, ownIdWords(signer->id()));
        parts << new kit::PaneSection(tr("This phone"), {me}, QString(),
                                      tr("A name made from this phone's encryption key. A relay server and the other "
                                         "phones know this phone by it, and learn no number or name from it."));
    }
    return parts;
}

// ---- LoRa

QString loraNodeWords(quint32 node) { return u'!' + QStringLiteral("%1").arg(node, 8, 16, QLatin1Char('0')); }

// Two parts with different lifetimes: _rows is emptied and refilled by rebuild(), while the field,
// the refusal line and the "Use this board" row are made once here. That keeps typed text through
// a rebuild.
LoraBoardBox::LoraBoardBox(Net *net, QWidget *parent) : QWidget(parent), _net(net) {
    setObjectName(QStringLiteral("lora-board"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    _rows = new QVBoxLayout;
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addLayout(_rows);
    auto *words = new QVBoxLayout;
    words->setContentsMargins(16, 4, 16, 0);
    words->setSpacing(6);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("lora-board-field"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setAutocorrect(false);
    _field->setSemanticLabel(tr("LoRa board"));
    _field->setAccessibleName(tr("LoRa board"));
    _field->setPlaceholder(QStringLiteral("192.168.1.20 \u00b7 /dev/cu.usbserial-0001 \u00b7 usb"));
    // Filled from the network once. Later board changes show in the rows above but do not
    // overwrite what the user is typing.
    _field->setInitialText(net ? net->loraBoard() : QString());
    QPointer<LoraBoardBox> self = this;
    _field->setOnSubmitted([self](const QString &) {
        if (self)
            self->use();
    });
    words->addWidget(_field);
    _refusedLine = new QLabel(tr("This device can't reach a board there."));
    _refusedLine->setObjectName(QStringLiteral("lora-board-refused"));
    _refusedLine->setTextFormat(Qt::PlainText);
    _refusedLine->setWordWrap(true);
    _refusedLine->hide();
    words->addWidget(_refusedLine);
    column->addLayout(words);
    column->addSpacing(4);
    // This row stands outside _rows on purpose of lifetime: its press leads to rebuild(), which
    // deletes the rows in there.
    column->addWidget(pageRow(QStringLiteral("lora-board-use"), lucide::check, tr("Use this board"), {}, [self] {
        if (self)
            self->use();
    }));
    // With this as the context object, Qt drops the connection when the box is destroyed.
    if (net)
        connect(net, &Net::changed, this, &LoraBoardBox::rebuild);
    // Must come last, as it uses _rows and _refusedLine.
    rebuild();
}

// Reuses the box already under place so half-typed text survives a rebuild of the page. A box tied
// to another Net is passed over, since its connection and field belong to that one. A new box has
// no parent yet; the caller has to place it.
LoraBoardBox *LoraBoardBox::keptIn(QWidget *place, Net *net) {
    if (place)
        if (auto *kept = place->findChild<LoraBoardBox *>(QStringLiteral("lora-board")))
            if (kept->_net == net)
                return kept;
    return new LoraBoardBox(net);
}

void LoraBoardBox::rebuild() {
    // Takes items until the layout is empty. The widgets are deleted at once, not with
    // deleteLater, so a row in here must not bring about a rebuild from within its own press
    // handler.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString board = _net ? _net->loraBoard() : QString();
    _rows->addWidget(pageRow(QStringLiteral("lora-board-place"), lucide::network, tr("LoRa board"),
                             board.isEmpty() ? tr("None. Name where your Meshtastic board is to send by radio when "
                                                  "nothing else reaches.")
                                             : board));
    LoraCarrier *lora = _net ? _net->lora() : nullptr;
    if (_net)
        for (const Peer &p : _net->loraFriends()) {
            // The node is known only while there is a LoRa carrier with a radio. Otherwise the
            // friend is still listed, with node 0 shown as "!00000000".
            const std::optional<quint32> node = lora && lora->radio() ? lora->radio()->nodeOf(p.id) : std::nullopt;
            // A missing name and one of only spaces count the same, and the first six characters
            // of the id stand in for it.
            const QString name = p.name.value_or(QString()).trimmed();
            _rows->addWidget(pageRow(QStringLiteral("lora-friend-") + p.id, lucide::users,
                                     name.isEmpty() ? p.id.left(6) : name, loraNodeWords(node.value_or(0))));
        }
    QPointer<LoraBoardBox> self = this;
    for (const QString &found : std::as_const(_found)) {
        // The board in use already has its own row at the top, so it is not offered again.
        if (found == board)
            continue;
        // A press only copies the place into the field; the board changes when the user then
        // submits it. The handler leaves the rows alone, so the pressed row stays alive.
        _rows->addWidget(pageRow(QStringLiteral("lora-found-") + found, lucide::usb, found, {}, [self, found] {
            if (self)
                self->_field->controller()->setValue(found);
        }));
    }
    // Applied on each rebuild, so the last answer from use() stays visible through rebuilds caused
    // by Net::changed.
    _refusedLine->setVisible(_refused);
    restyle();
}

bool LoraBoardBox::event(QEvent *e) {
    if (kit::isStyleEvent(e))
        restyle();
    // Events can arrive while the constructor is still running, before the field exists, hence the
    // null. _hadFocus carries the focus state from one event to the next.
    kit::keepFocusAcross(this, _field ? _field->lineEdit() : nullptr, _hadFocus, e);
    return QWidget::event(e);
}

void LoraBoardBox::restyle() {
    // A style event may come before the label has been made.
    if (!_refusedLine)
        return;
    brisomar::tokenGuard([&] {
        // Without a theme above this widget the label keeps the look it has; a later style event
        // tries again.
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            const QColor ink = kit::app_colors::danger(*tk);
            kit::inkLabel(_refusedLine, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink), ink);
        }
    });
}

// Reached from the field's submit and from the "Use this board" row. The text is passed on as
// typed, even when empty, and setLoraBoard decides whether to take it.
void LoraBoardBox::use() {
    if (!_net)
        return;
    auto naming = [](QPointer<LoraBoardBox> self, QPointer<Net> net, QString place) -> QCoro::Task<void> {
        auto set = net->setLoraBoard(std::move(place));
        const bool taken = co_await std::move(set);
        // The box may be destroyed while the network answers; the board setting itself does not
        // depend on the box.
        if (!self)
            co_return;
        self->_refused = !taken;
        // Needed even though Net::changed also rebuilds: a rebuild from that signal may have run
        // before _refused was updated, and this one shows or hides the refusal line.
        self->rebuild();
    }(this, _net, _field->text());
    Q_UNUSED(naming);
}

// Needs only the board's name from Net, so the row can be made without a switchboard or a LoRa
// carrier.
QWidget *loraStandIn(const Net &net, std::function<void()> onPress) {
    const QString board = net.loraBoard();
    return pageRow(QStringLiteral("route-lora"), routeIcon(QStringLiteral("lora")), QStringLiteral("LoRa"),
                   board.isEmpty() ? tr("No board named yet") : board, std::move(onPress));
}

// ---- Local network

QString lanFoundWords(int n) {
    if (n <= 0)
        return tr("Nobody's device found on this network yet");
    if (n == 1)
        return tr("Found 1 device on this network");
    return tr("Found ") + QString::number(n) + tr(" devices on this network");
}

QString lanLinkedWords(int n) {
    if (n <= 0)
        return tr("Not linked to any now");
    if (n == 1)
        return tr("Linked to 1 device now");
    return tr("Linked to ") + QString::number(n) + tr(" devices now");
}

QWidget *lanSection(const Net &net, const lan::LanCarrier &lan) {
    // Read once, so the count in the title and the lines beneath it come from the same list. With
    // no links the joined text is empty and the row has no subtitle.
    const QList<lan::LanLinked> links = lan.links();
    QStringList lines;
    for (const lan::LanLinked &l : links)
        lines << usedName(net, l.id) + tr(" at ") + l.address;
    QList<QWidget *> rows{
        pageRow(QStringLiteral("lan-seen"), lucide::wifi, lanFoundWords(lan.seen()),
                tr("Your own devices and your friends', while they have Stelvane open on the same Wi-Fi or wired "
                   "network with this route switched on. A device is found within a few seconds of joining the "
                   "network.")),
        pageRow(QStringLiteral("lan-linked"), lucide::link2, lanLinkedWords(int(links.size())),
                lines.join(u'\n')),
    };
    return new kit::PaneSection(
        tr("Local network"), rows,
        tr("Straight between devices on the network this one is on, with no server and no internet. Used when the "
           "relay server can't carry something, and by itself where there is no internet at all."),
        tr("Every few seconds this device says it is here in a way only your own devices and your friends' can "
           "recognise. Anyone else on the network sees that a copy of the app is at this address, never who you "
           "are. While you are shown as Invisible only your own devices can tell it is yours: it starts over under "
           "a new name, so your friends' devices lose the one they knew, but a copy of the app is still seen at "
           "this address."));
}

// ---- The pages

QList<QWidget *> routesLoraPage(QWidget *place, SettingsModel &model) {
    Net *net = model.services().net;
    // The same condition on the switchboard as the section's present test below, checked again
    // because the network can change between the two.
    if (!net || !net->switchboard())
        return {};
    QList<QWidget *> parts = routeHead(*net, QStringLiteral("lora"));
    // keptIn has to run while the earlier box is still under place, otherwise the search finds
    // nothing and the typed text is lost.
    parts << new kit::PaneSection(QString(), {LoraBoardBox::keptIn(place, net)});
    return parts;
}

QList<QWidget *> routesLanPage(QWidget *, SettingsModel &model) {
    Net *net = model.services().net;
    if (!net)
        return {};
    QList<QWidget *> parts = routeHead(*net, QStringLiteral("lan"));
    // The head is shown in any case; the live section needs a carrier to read from and the route
    // switched on. The lan() test also guards the dereference below.
    if (net->switchboard() && net->lan() && net->lanOn())
        parts << lanSection(*net, *net->lan());
    return parts;
}

QList<QWidget *> routesSmsPage(QWidget *, SettingsModel &model) {
    Net *net = model.services().net;
    return net ? routeHead(*net, QStringLiteral("sms")) : QList<QWidget *>{};
}

QList<SettingsSection> routePageSections() {
    QList<SettingsSection> all;
    // Makes a present test for one carrier id. The id is captured by value because the returned
    // lambda outlives this call, and the network is looked up each time the test runs, so a
    // section follows carriers that come and go. The checks run left to right, which keeps the
    // null pointers from being followed.
    const auto carrierListed = [](const QString &id) {
        return [id](const SettingsModel &m) {
            Net *net = m.services().net;
            return m.services().ownNetwork && net && net->switchboard() && net->switchboard()->carrier(id);
        };
    };
    SettingsSection lan;
    lan.id = QStringLiteral("routes-lan");
    lan.title = QStringLiteral("Local network");
    lan.icon = lucide::wifi;
    lan.hue = QStringLiteral("blue");
    lan.group = QStringLiteral("Network");
    lan.present = carrierListed(QStringLiteral("lan"));
    lan.pane = routesLanPage;
    all << lan;

    SettingsSection sms;
    sms.id = QStringLiteral("routes-sms");
    sms.title = QStringLiteral("SMS");
    sms.icon = lucide::messageSquare;
    sms.hue = QStringLiteral("blue");
    sms.group = QStringLiteral("Network");
    sms.present = carrierListed(QStringLiteral("sms"));
    sms.pane = routesSmsPage;
    all << sms;

    SettingsSection lora;
    lora.id = QStringLiteral("routes-lora");
    lora.title = QStringLiteral("LoRa");
    lora.icon = lucide::wavesHorizontal;
    lora.hue = QStringLiteral("blue");
    lora.group = QStringLiteral("Network");
    // Asks for a switchboard but not for a "lora" carrier, so the page with the board field can be
    // opened before such a carrier is listed.
    lora.present = [](const SettingsModel &m) { return m.services().ownNetwork && m.services().net && m.services().net->switchboard(); };
    lora.pane = routesLoraPage;
    all << lora;

    SettingsSection people;
    people.id = QStringLiteral("routes-people");
    people.title = QStringLiteral("People you can reach");
    people.icon = lucide::users;
    people.hue = QStringLiteral("blue");
    people.group = QStringLiteral("Network");
    // No switchboard is needed here: without one, reachWords leaves the subtitles empty and
    // testChoices offers just the plain test.
    people.present = [](const SettingsModel &m) { return m.services().ownNetwork && m.services().net; };
    people.pane = routesPeoplePage;
    all << people;
    return all;
}

} // namespace quorvel::routes
