// Summaries of unread texts in the conversation list's rows, with a
// summariser of the test's own over a real standalone store: which rows ask,
// which show it, and how the rows look with one (STELVANE_GALLERY_OUT).
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_messaging/chat_helpers/summaries.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;
using quorvel::conversation_list::ConversationRowView;
using quorvel::conversation_list::ConversationsScreen;

void settleSummaryRows(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A store, its phone link and a summariser that answers with the number of
// lines it was given, untrimmed, as a model on the device might.
struct SummaryPhone {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    quorvel::Snoozed snoozed;
    QStringList asked; // the texts the summariser was given
    std::unique_ptr<quorvel::Summaries> summaries;

    explicit SummaryPhone(quorvel::AppState &settings) {
        stelvane::testing::waitFor(store->loadAgain());
        phone = std::make_unique<quorvel::Sms>(store);
        phone->setStandalone(true);
        quorvel::Summaries::Deps deps = quorvel::Summaries::Deps::of(*phone);
        deps.summarize = [this](QString text) -> QCoro::Task<std::optional<QString>> {
            asked << text;
            co_return QStringLiteral("  %1 texts: lunch on Friday by the river, and which train to take\n")
                .arg(text.count(u'\n') + 1);
        };
        summaries = std::make_unique<quorvel::Summaries>(std::move(deps));
        summaries->attach(settings);
        summaries->setStatus(QStringLiteral("available"));
    }
    qint64 textIn(const QString &from, const QString &body, qint64 at) {
        static int mid = 0;
        stelvane::testing::waitFor(phone->netTextIn(from, body, at, QStringLiteral("sum-%1").arg(++mid)));
        return stelvane::testing::waitFor(phone->threadFor({from}));
    }
    ClientServices services() {
        ClientServices s;
        s.phone = phone.get();
        s.snoozed = &snoozed;
        s.summaries = summaries.get();
        return s;
    }
};

struct SummaryWindow {
    ClientShot &shot;
    ClientHost host;
    QWidget *window = nullptr;

    SummaryWindow(ClientShot &s, SummaryPhone &p) : shot(s), host(&s.state, &s.keys, nullptr, p.services()) {
        window = host.open();
        window->resize(760, 640);
        settleSummaryRows(shot.clock);
    }
    ~SummaryWindow() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ConversationRowView *row(qint64 thread) const {
        return window->findChild<ConversationRowView *>(QStringLiteral("conversation-row-t:%1").arg(thread));
    }
    bool until(const std::function<bool()> &pred, int frames = 300) {
        for (int i = 0; i < frames && !pred(); ++i)
            settleSummaryRows(shot.clock, 1);
        return pred();
    }
};

// 2026-03-04, 16:00.
qint64 summaryNowMs() { return QDateTime(QDate(2026, 3, 4), QTime(16, 0)).toMSecsSinceEpoch(); }

void threeFromAnn(SummaryPhone &a, qint64 now, qint64 *ann, qint64 *bob, qint64 *cy) {
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Are you free on Friday?"), now - 300000);
    a.textIn(QStringLiteral("@ann"), QStringLiteral("There's a new place by the river"), now - 240000);
    *ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("We could take the 12:40 train"), now - 180000);
    *bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("are you there?"), now - 120000);
    a.textIn(QStringLiteral("@cy"), QStringLiteral("Did you see the match"), now - 90000);
    *cy = a.textIn(QStringLiteral("@cy"), QStringLiteral("What a finish"), now - 60000);
    stelvane::testing::waitFor(a.phone->setDraft(*cy, QStringLiteral("Unbelievable")));
}

// Three unread texts are summed up once and shown with the summary's mark;
// a single short text and a draft keep their previews; a newer text shows
// the last message until its summary is made; a read chat shows none.
TEST(ConversationListSummaries, AnUnreadRunIsSummedUpInItsRowUntilReadOrOutdated) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    shot.clock.setWallMs(summaryNowMs());
    SummaryPhone a(shot.state);
    const qint64 now = shot.clock.nowMs();
    qint64 ann = 0, bob = 0, cy = 0;
    threeFromAnn(a, now, &ann, &bob, &cy);
    SummaryWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.row(ann) && w.row(ann)->props().summary; }));
    const QString summary = QStringLiteral("3 texts: lunch on Friday by the river, and which train to take");
    EXPECT_EQ(w.row(ann)->props().preview, summary);
    EXPECT_TRUE(w.row(ann)->accessibleName().contains(QStringLiteral("Summary: ") + summary))
        << w.row(ann)->accessibleName().toStdString();
    EXPECT_TRUE(a.asked.contains(QStringLiteral("Them: Are you free on Friday?\nThem: There's a new place by the river\n"
                                                "Them: We could take the 12:40 train")))
        << a.asked.join(u'|').toStdString();
    // Bob's one short text needs none; Cy's draft stands over its summary.
    ASSERT_TRUE(w.row(bob) && w.row(cy));
    EXPECT_FALSE(w.row(bob)->props().summary);
    EXPECT_EQ(w.row(bob)->props().preview, QStringLiteral("are you there?"));
    EXPECT_FALSE(w.row(cy)->props().summary);
    EXPECT_TRUE(w.row(cy)->props().draft);
    // Made once per last message, however often the rows are built.
    settleSummaryRows(shot.clock, 30);
    EXPECT_EQ(a.asked.size(), 2) << a.asked.join(u'|').toStdString(); // Ann's and Cy's
    EXPECT_TRUE(shot.state.choice(QStringLiteral("summary_%1").arg(ann), QString()).endsWith(summary));

    // A newer text outdates it; the next summary comes with the next build.
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Or the 13:10 if you're late"), now - 1000);
    ASSERT_TRUE(w.until([&] { return w.row(ann) && w.row(ann)->props().preview.startsWith(u"4 texts"); }));
    EXPECT_TRUE(w.row(ann)->props().summary);
    // Read, it shows the last message.
    stelvane::testing::waitFor(a.phone->markRead(ann));
    ASSERT_TRUE(w.until([&] { return w.row(ann) && !w.row(ann)->props().summary; }));
    EXPECT_EQ(w.row(ann)->props().preview, QStringLiteral("Or the 13:10 if you're late"));
    // With the choice off, nothing is asked or shown.
    shot.state.setFlag(QStringLiteral("summaries"), false);
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Let me know!"), now);
    const int asked = int(a.asked.size());
    ASSERT_TRUE(w.until([&] { return w.row(ann) && w.row(ann)->props().preview == u"Let me know!"; }));
    settleSummaryRows(shot.clock, 30);
    EXPECT_FALSE(w.row(ann)->props().summary);
    EXPECT_EQ(a.asked.size(), asked);
}

// The rows with a summary in each look: cards, ruled and the retro line,
// light and dark, at 150 % text and right to left.
TEST(ConversationListSummaries, Gallery) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {
        {"light-2x", "light", 100, false},
        {"dark-2x", "dark", 100, false},
        {"light-150-2x", "light", 150, false},
        {"dark-rtl-2x", "dark", 100, true},
    };
    for (const client_gallery::RowsStyle &style : client_gallery::rowsStyles) {
        for (const Look &look : looks) {
            ClientShot shot({look.theme, 2, look.text, {760, 640}});
            shot.clock.setWallMs(summaryNowMs());
            SummaryPhone a(shot.state);
            qint64 ann = 0, bob = 0, cy = 0;
            threeFromAnn(a, shot.clock.nowMs(), &ann, &bob, &cy);
            SummaryWindow w(shot, a);
            if (style.rules[0]) {
                auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
                ASSERT_NE(app, nullptr);
                auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
                for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QString::fromUtf8(style.rules)).rules) {
                    r.order = 100000;
                    sheet->rules.append(r);
                }
                sheet->sort();
                app->theme()->setSheet(sheet);
            }
            w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            ASSERT_TRUE(w.until([&] { return w.row(ann) && w.row(ann)->props().summary; }));
            settleSummaryRows(shot.clock, 30);
            QWidget *window = w.window;
            w.window = nullptr;
            shot.saveAndClose(window, (std::string("conversation-summaries-") + style.name + "-" + look.name).c_str());
        }
    }
}

// Through the console's start-up: the list's rows have the service the
// start made. Nothing makes the summary model available, so the service
// stays "unknown", nothing is asked and every row shows its last message;
// a summary kept in the settings shows once the service is attached, and
// what the rows ask for then goes to the on-device features, which have no
// model to sum up with.
TEST(AdminMain, TheListsRowsReadTheStartedConsolesSummaries) {
    QTemporaryDir dir;
    stelvane::testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    {
        ClientCore core;
        QWidget window;
        stelvane::testing::waitFor(adminMain(&window, {}, core));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.net->started(); }));
        ASSERT_TRUE(core.summaries && core.client);
        EXPECT_EQ(core.summaries->status(), QStringLiteral("unknown"));
        for (int i = 1; i <= 3; ++i)
            stelvane::testing::waitFor(core.phone->netTextIn(
                QStringLiteral("@ann"), QStringLiteral("Text %1 of a long run about the weekend").arg(i), 1000 * i,
                QStringLiteral("run-%1").arg(i)));
        const qint64 ann = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        const QString key = QStringLiteral("summary_%1").arg(ann);
        QPointer<QWidget> client = core.client->open();
        ASSERT_TRUE(client);
        const auto rowOf = [&]() -> ConversationRowView * {
            return client->findChild<ConversationRowView *>(QStringLiteral("conversation-row-t:%1").arg(ann));
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rowOf() != nullptr; }));
        EXPECT_FALSE(rowOf()->props().summary);
        EXPECT_EQ(rowOf()->props().preview, QStringLiteral("Text 3 of a long run about the weekend"));
        EXPECT_TRUE(core.state->choice(key, QString()).isEmpty());

        // Attached and available, a kept summary of the last message shows.
        core.state->set(key, QStringLiteral("3000\tThree texts about the weekend"));
        core.summaries->attach(*core.state);
        core.summaries->setStatus(QStringLiteral("available"));
        Q_EMIT core.summaries->changed();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rowOf() && rowOf()->props().summary; }));
        EXPECT_EQ(rowOf()->props().preview, QStringLiteral("Three texts about the weekend"));
        // A newer text outdates it; the row asks again, and with no model
        // the record kept has no text.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("And one more"), 4000,
                                                         QStringLiteral("run-4")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return rowOf() && rowOf()->props().preview == QStringLiteral("And one more");
        }));
        EXPECT_FALSE(rowOf()->props().summary);
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return core.state->choice(key, QString()) == QStringLiteral("4000\t"); }))
            << core.state->choice(key, QString()).toStdString();
        delete client.data();
        stelvane::testing::waitFor(
            std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
        stelvane::testing::waitFor(core.net->shutdown());
        core.scheduled->unlink();
    }
    quorvel::Net::setHomeHub(QString());
}

} // namespace
} // namespace stelvane::admin
