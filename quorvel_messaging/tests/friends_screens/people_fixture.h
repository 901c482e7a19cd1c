/*
 * Builds an in-memory world in which the people screens run without a real phone link or clock.
 * PeopleWorld puts a navigator and toast provider in a themed window, then fills a PeopleServices
 * whose hooks record what a screen asks for and give fixed answers. A test may fill contacts or
 * call keepRecords(), hands s to a screen, moves time on with settle() or clock, and reads back
 * searches, opened, threads or the last toast. The hooks point into the world itself, so it must
 * outlive their use.
 */
#pragma once

// A themed window with a root navigator, a friend list of the user's own
// and the services the people screens take, over fakes.

#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/friends/buddy.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends_screens/people_services.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>

namespace quorvel::people_testing {

// The phone link's preferences from memory; everything else answers null.
class PeoplePhone : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls << method;
        if (method == u"prefs") {
            QVariantMap copy = prefs;
            co_return copy;
        }
        // The value is kept as a string and the call still ends in the null answer below; the next
        // "prefs" call sees the new entry.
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
};

struct PeopleWorld {
    // The body runs once the members are built, so s can take their addresses. The lambdas capture
    // this, so a copied or moved world would still write to the old one.
    explicit PeopleWorld(const QString &theme = QStringLiteral("light")) : ui(theme) {
        phone.setStandalone(true);
        first = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        s.buddies = me.list.get();
        s.phone = &phone;
        s.state = &state;
        s.ownUsername = [this]() -> std::optional<QString> { return username; };
        s.claimUsername = [this](QString name) -> QCoro::Task<void> {
            username = name;
            co_return;
        };
        // Gives the same contacts for any query and only records the words, so a test sees when a
        // search was made, not how it filters.
        s.searchContacts = [this](QString query) -> QCoro::Task<ContactMaps> {
            searches << query;
            ContactMaps copy = contacts;
            co_return copy;
        };
        // Every address list gets thread 77. This hook and openThread both append to opened, so
        // opening through both leaves two entries; read the last one.
        s.threadFor = [this](QStringList addresses) -> QCoro::Task<qint64> {
            opened << addresses;
            co_return qint64(77);
        };
        s.openThread = [this](QWidget *, qint64 thread, QStringList addresses) {
            threads << thread;
            opened << addresses;
        };
    }
    // Runs what deleteLater() has queued while the members still exist, since a destructor's body
    // comes before its members go.
    ~PeopleWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Moves time in steps of 40 ms, rounding up: 400 makes ten rounds, 100 makes three and so 120
    // ms. The clock goes first in a round, so frames and events that it makes due are handled in
    // the same round.
    void settle(qint64 ms = 400) {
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
    std::shared_ptr<PeoplePhone> calls = std::make_shared<PeoplePhone>();
    Sms phone{calls};
    AppState state{phone};
    PeopleServices s;
    ContactMaps contacts;
    QStringList searches;
    QList<QStringList> opened;
    QList<qint64> threads;
    QLabel *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;

    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Keeps these records as the stored list and reads it.
    void keepRecords(const QList<Buddy> &records) {
        // Replaces the port's whole stored text, so records of an earlier call are gone, and waits
        // for load() so that the list is read before the test goes on.
        stelvane::Json list = stelvane::Json::array();
        for (const Buddy &b : records)
            list.push_back(b.toJson());
        me.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
        auto loading = me.list->load();
        stelvane::testing::waitFor(std::move(loading));
    }
};

} // namespace quorvel::people_testing
