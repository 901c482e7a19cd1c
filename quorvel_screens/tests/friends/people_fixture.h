/*
 * Builds a window with a navigator and toasts, and fills a PeopleServices whose callbacks answer
 * from plain fields and log what they were asked. Fake phone calls, a fake friends link and a fake
 * groups port sit beneath Sms, Friends and Groups, so a test sets the fields, drives a screen and
 * reads the logs. Time moves when settle() steps the fake clock, runs frames and handles events.
 * Friend records and group members share ids through PeopleGroupsPort::idFor.
 */
#pragma once

// A themed window with a root navigator, a friend list of the user's own
// and the services the people screens take, over fakes.

#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/friends/buddy.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"

#include <QCryptographicHash>
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>

namespace quorvel::people_testing {

// The phone link's preferences from memory; everything else answers null.
class PeoplePhone : public SmsCalls {
public:
    // A preset in answers wins over the built-in replies, for setPref too: with one there, nothing
    // is written to prefs. Otherwise setPref stores the value as text and falls through to the
    // null reply.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls << method;
        if (answers.contains(method)) {
            QVariant copy = answers.value(method);
            co_return copy;
        }
        if (method == u"prefs") {
            QVariantMap copy = prefs;
            co_return copy;
        }
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        }
        if (method == u"deskScan") {
            QVariant copy = scan;
            co_return copy;
        }
        co_return QVariant();
    }
    QVariantMap prefs;
    QVariant scan;
    QStringList calls;
    QHash<QString, QVariant> answers; // by method, before any other answer
};

// The phone-link store of groups in memory; sends go nowhere.
class PeopleGroupsPort : public GroupsPort {
public:
    // As long as the 32 hex digits idFor gives, so the user's id has the same form as a friend's.
    QString own = QString(32, QLatin1Char('c'));
    QHash<QString, stelvane::Json> store;
    QList<std::pair<QString, QString>> notes;
    QList<QStringList> drafted;

    // Turns a group state with short member keys (i, k, a) into the stored form (id, key, address)
    // without saving it. A known group keeps its thread number; a new one gets 100 plus the count
    // saved so far, so the first is 100 and the second 101.
    stelvane::Json stored(const stelvane::Json &state) {
        using stelvane::Json;
        const QString id = stelvane::toQString(state.at("id").get<std::string>());
        Json g{{"id", state.at("id")}, {"name", state.at("name")}, {"v", state.at("v")},
               {"thread", store.contains(id) ? store.value(id).value("thread", qint64(100)) : qint64(100 + store.size())}};
        Json members = Json::array();
        for (const Json &m : state.at("members")) {
            const std::string i = m.at("i").get<std::string>();
            Json entry{{"id", i}, {"key", m.value("k", std::string())}, {"address", m.value("a", std::string())}};
            // Marks the user's own entry; the others carry no "me" key at all.
            if (stelvane::toQString(i) == own)
                entry["me"] = true;
            members.push_back(entry);
        }
        g["members"] = members;
        return g;
    }
    // The user goes in first and is the sole admin, then the friends in the order given. Nothing
    // enters the store here: that happens in save(), so two new groups drafted before a save get
    // the same thread number.
    QCoro::Task<stelvane::Json> draft(QString id, QString name, QStringList addresses) override {
        drafted << addresses;
        stelvane::Json members = stelvane::Json::array();
        members.push_back(stelvane::Json{{"i", stelvane::toStd(own)}, {"k", "kme"}, {"a", "+1"}});
        for (const QString &a : addresses)
            members.push_back(stelvane::Json{{"i", stelvane::toStd(idFor(a))}, {"k", "k"}, {"a", stelvane::toStd(a)}});
        stelvane::Json state{{"id", stelvane::toStd(id)}, {"name", stelvane::toStd(name)}, {"v", 1}, {"members", members},
                             {"admins", stelvane::Json::array({stelvane::toStd(own)})}};
        co_return stored(state);
    }
    QCoro::Task<stelvane::Json> save(stelvane::Json state) override {
        stelvane::Json g = stored(state);
        store.insert(stelvane::toQString(state.at("id").get<std::string>()), g);
        co_return g;
    }
    QCoro::Task<QList<stelvane::Json>> stored() override {
        QList<stelvane::Json> out = store.values();
        co_return out;
    }
    QCoro::Task<void> note(QString groupId, QString text) override {
        notes.append({groupId, text});
        co_return;
    }
    QCoro::Task<stelvane::Json> member(QString address) override {
        co_return stelvane::Json{{"i", stelvane::toStd(idFor(address))}, {"k", "k"}, {"a", stelvane::toStd(address)}};
    }
    QCoro::Task<qint64> storeOut(QString, QString) override { co_return qint64(1); }
    QCoro::Task<void> storeIn(QString, QString, QString, qint64, QString) override { co_return; }
    QCoro::Task<void> rowState(qint64, QString) override { co_return; }
    QCoro::Task<void> keepOwed(QString) override { co_return; }
    QCoro::Task<QString> owedKept() override { co_return QString(); }
    QCoro::Task<Delivery> send(Peer, Envelope envelope) override {
        Delivery d;
        d.id = envelope.id();
        co_return d;
    }
    std::optional<Peer> peer(const QString &) const override { return std::nullopt; }
    bool internet() const override { return true; }
    bool hereNow(const QString &) const override { return false; }
    void wake(const Peer &) override {}
    bool isFriend(const QString &) const override { return true; }
    bool isBlocked(const QString &) const override { return false; }
    QString ownId() const override { return own; }
    // A fixed time, apart from the fake clock: settle() does not move it.
    qint64 nowMs() const override { return 1'700'000'000'000; }
    // A stable id for a friend's address.
    static QString idFor(const QString &address) {
        // The same address gives the same 32 hex digits, which lets a member built here match the
        // friend made by befriendByText.
        return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex());
    }
};

// The services hold addresses of the members and the callbacks capture this, so a world must stay
// where it was built.
struct PeopleWorld {
    explicit PeopleWorld(const QString &theme = QStringLiteral("light")) : ui(theme) {
        phone.setStandalone(true);
        first = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        s.buddies = me.list.get();
        s.friends = &friendsPort;
        s.groups = &groups;
        s.phone = &phone;
        s.state = &state;
        s.ownUsername = [this]() -> std::optional<QString> { return username; };
        s.claimUsername = [this](QString name) -> QCoro::Task<void> {
            username = name;
            co_return;
        };
        // Answers with the whole of contacts whatever the query; a test that needs a narrower
        // result has to change that field.
        s.searchContacts = [this](QString query) -> QCoro::Task<ContactMaps> {
            searches << query;
            ContactMaps copy = contacts;
            co_return copy;
        };
        s.threadFor = [this](QStringList addresses) -> QCoro::Task<qint64> {
            opened << addresses;
            co_return qint64(77);
        };
        s.openThread = [this](QWidget *, qint64 thread, QStringList addresses) {
            // Filled here and nowhere else in the fixture, so an entry in threads shows that a
            // conversation was opened, while opened also grows when threadFor is asked for a
            // thread.
            threads << thread;
            opened << addresses;
        };
    }
    // Widgets waiting on deleteLater are deleted here, while the members they may use still exist.
    ~PeopleWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle(qint64 ms = 400) {
        // Steps of 40 ms, rounded up: 400 gives ten, 50 gives two and so 80 ms. The clock moves
        // before the frames run, so each frame sees the new time.
        for (qint64 done = 0; done < ms; done += 40) {
            clock.advance(40);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    QWidget *top() const { return nav->current()->page(); }

    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    friends_testing::Side me{QStringLiteral("ana")};
    std::optional<QString> username = QStringLiteral("ana");
    // Members are built in the order declared: calls before phone, phone before state, friendsLink
    // before friendsPort and groupsPort before groups. The later one of each pair takes the
    // earlier, so the order must hold.
    std::shared_ptr<PeoplePhone> calls = std::make_shared<PeoplePhone>();
    Sms phone{calls};
    AppState state{phone};
    std::shared_ptr<friends_testing::FakeFriendsLink> friendsLink = std::make_shared<friends_testing::FakeFriendsLink>();
    Friends friendsPort{friendsLink};
    std::shared_ptr<PeopleGroupsPort> groupsPort = std::make_shared<PeopleGroupsPort>();
    Groups groups{groupsPort};
    PeopleServices s;
    ContactMaps contacts;
    QStringList searches;
    QList<QStringList> opened;
    QList<qint64> threads;
    QLabel *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;

    // Accepted encrypted-text friends, as the phone link lists them.
    void befriendByText(const QList<std::pair<QString, QString>> &people) {
        // Replaces the friends of an earlier call rather than adding to them.
        friendsLink->list.clear();
        for (const auto &[address, name] : people) {
            E2eState e = friends_testing::stateOf(address, PeopleGroupsPort::idFor(address), QStringLiteral("yes"));
            // An empty name becomes no name, leaving a person known by address.
            e.person = Person{address, name.isEmpty() ? std::nullopt : std::optional(name), std::nullopt, std::nullopt};
            friendsLink->list << e;
        }
        auto refreshing = friendsPort.refresh();
        stelvane::testing::waitFor(std::move(refreshing));
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Keeps these records as the stored list and reads it.
    void keepRecords(const QList<Buddy> &records) {
        stelvane::Json list = stelvane::Json::array();
        for (const Buddy &b : records)
            list.push_back(b.toJson());
        // Written as JSON text to the fake port and then loaded, so the records pass through
        // toJson and the list's own reading.
        me.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
        auto loading = me.list->load();
        stelvane::testing::waitFor(std::move(loading));
    }
};

} // namespace quorvel::people_testing
