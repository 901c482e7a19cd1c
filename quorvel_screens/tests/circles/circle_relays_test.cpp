/*
 * Checks the relay part of a circle's page: how sizes and limits are worded, which row a running
 * relay gets, and which cards an offer gets. A RelayRig holds the data and hands out callbacks
 * that read and write it, so a test sets its fields, builds widgets from services(), presses them
 * and then reads what was recorded. Pressing starts coroutines, so the tests pump the event loop
 * until the record or the toast shows up. The builders return widgets without a parent, which a
 * test must place in a layout or delete itself.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_relays_ui.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QImage>
#include <QLabel>
#include <QTest>

namespace quorvel {
namespace {

// Relays and offers as told; the answers recorded.
struct RelayRig {
    bool mayGrant = false;
    QString me = "me-id";
    std::vector<CircleRelayOffer> offers;
    std::vector<CircleRelay> live;
    QStringList accepted, withdrawn;

    // The callbacks hold a pointer to this rig, not copies of its fields. A field changed after
    // this call is therefore seen by the next callback, and the rig must stay in place for as long
    // as the services are used.
    circle_relays_ui::RelayRowsServices services() {
        circle_relays_ui::RelayRowsServices s;
        s.mayGrant = [this](const Circle &) { return mayGrant; };
        s.waiting = [this](const Circle &) { return offers; };
        s.live = [this](const Circle &) { return live; };
        // The circle and the relay name are taken by value because a coroutine keeps its
        // parameters in its own frame, where a reference could outlive what it points to.
        s.accept = [this](Circle, QString relay) -> QCoro::Task<bool> {
            accepted << relay;
            co_return true;
        };
        s.withdraw = [this](Circle, QString relay) -> QCoro::Task<bool> {
            withdrawn << relay;
            co_return true;
        };
        s.me = [this] { return me; };
        // Only two ids are known here. A relay or offer under another id, such as "left-id",
        // stands for someone who is no longer a member, and Ann's name carries markup to show that
        // it is printed as it is.
        s.people = [](const Circle &) {
            std::vector<CirclePerson> people(2);
            people[0].id = "me-id";
            people[0].name = "Me";
            people[0].me = true;
            people[1].id = "ann-id";
            people[1].name = "<b>Ann</b>";
            return people;
        };
        return s;
    }
};

// Leaving both rates at 0 gives a relay whose line shows the disk size alone.
CircleRelay relayBy(const QString &name, const QString &host, qint64 disk, qint64 up = 0, qint64 down = 0) {
    CircleRelay r;
    r.relay = name;
    r.host = host;
    r.disk = disk;
    r.up = up;
    r.down = down;
    return r;
}

TEST(CircleRelaysUi, SizesAndLimitLines) {
    // Units step by 1000, with one decimal that is dropped when it is zero: 1049 is 1.049 KB,
    // which rounds to 1.0 and reads "1 KB". TB is the largest unit, so larger sizes keep counting
    // in it.
    const std::pair<qint64, QString> sizes[] = {{0, "0 B"},          {1500, "1.5 KB"},  {2'000'000'000, "2 GB"},
                                                {1049, "1 KB"},      {999, "999 B"},    {1'000'000, "1 MB"},
                                                {2'500'000, "2.5 MB"}, {5'000'000'000'000'000LL, "5000 TB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(circle_relays_ui::relaySize(bytes), text) << bytes;
    EXPECT_EQ(circle_relays_ui::relayLimitsLine(500'000'000'000, 0, 0), "500 GB");
    // Of the two rates only 2.5 MB/s is printed, not the 1 MB/s beside it. With both at 0 the rate
    // part is left out.
    EXPECT_EQ(circle_relays_ui::relayLimitsLine(500'000'000'000, 1'000'000, 2'500'000), "500 GB, up to 2.5 MB/s");
}

TEST(CircleRelaysUi, RowsTitlesAndWhoMayWithdraw) {
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    nav->setMinimumSize(420, 640);
    ui.show();
    RelayRig rig;
    Circle circle;
    circle.manifest.name = "Tea club";
    EXPECT_TRUE(circle_relays_ui::circleRelayRows(rig.services(), circle).isEmpty()) << "no heading without relays";

    // Given out of order on purpose: the rows are expected by relay name, alpha, gone, mid, zeta.
    // The hosts cover a known member, the user, an empty id and an id that is not among the
    // people.
    rig.live = {relayBy("zeta", "ann-id", 500'000'000'000), relayBy("alpha", "me-id", 1500, 1'000'000, 2'500'000),
                relayBy("mid", "", 0), relayBy("gone", "left-id", 0)};
    const QList<QWidget *> rows = circle_relays_ui::circleRelayRows(rig.services(), circle);
    ASSERT_EQ(rows.size(), 6); // heading, four rows, the gap
    auto *heading = qobject_cast<QLabel *>(rows[0]);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "Circle relays — 4");
    struct Want {
        const char *key;
        const char *title;
        const char *line;
        bool pressable;
    };
    // The marks around Ann's name are Unicode direction isolates, which keep a right-to-left name
    // from reordering the words after it. Without the right to grant, only the user's own relay
    // can be pressed.
    const Want want[] = {{"circle-relay-alpha", "Your relay", "1.5 KB, up to 2.5 MB/s", true},
                         {"circle-relay-gone", "Someone's relay", "0 B", false},
                         {"circle-relay-mid", "A member's relay", "0 B", false},
                         {"circle-relay-zeta", "\u2068<b>Ann</b>\u2069's relay", "500 GB", false}};
    // The heading takes index 0, so relay i is found at rows[i + 1].
    for (int i = 0; i < 4; ++i) {
        auto *row = qobject_cast<kit::SettingRow *>(rows[i + 1]);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->objectName(), want[i].key);
        EXPECT_EQ(row->row().title, want[i].title);
        EXPECT_EQ(row->row().subtitle, want[i].line);
        EXPECT_EQ(bool(row->row().onPress), want[i].pressable) << want[i].key;
        // The drive sits in a 32 px round badge of paper-3, drawn in ink-2.
        auto *badge = row->findChild<QWidget *>(QStringLiteral("circle-relay-badge"));
        ASSERT_TRUE(badge) << want[i].key;
        EXPECT_EQ(badge->size(), QSize(32, 32));
        auto *icon = badge->findChild<brisomar::AppIcon *>(QStringLiteral("circle-relay-badge-icon"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->sizeHint(), QSize(16, 16));
    }
    {
        // The row is borrowed for a picture and must come back without a parent, since
        // removeWidget alone leaves it a child of the host.
        auto *row = qobject_cast<kit::SettingRow *>(rows[1]);
        auto *host = ui.add(new QWidget);
        host->setLayout(new QVBoxLayout);
        host->layout()->addWidget(row);
        ui.show();
        stelvane::view::pumpFrames();
        QWidget *badge = row->findChild<QWidget *>(QStringLiteral("circle-relay-badge"));
        const QImage shot = badge->grab().toImage();
        // In a 32 px circle around (16, 16), the point (16, 3) is 13 px from the centre and so
        // inside, above the icon. The corner point (1, 1) is about 21 px away, beyond the radius
        // of 16.
        EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 3)).rgb(), ui.tokens()->color("app-paper-3").rgb());
        EXPECT_NE(QColor(shot.pixel(1, 1)).rgb(), ui.tokens()->color("app-paper-3").rgb()) << "round, not square";
        host->layout()->removeWidget(row);
        row->setParent(nullptr);
    }
    // Index 4 is zeta, the row with Ann's name in its title.
    for (QLabel *l : rows[4]->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << "a peer's name is never markup";

    // The own relay's menu withdraws it and says so.
    auto *mine = static_cast<kit::SettingRow *>(rows[1]);
    first->setLayout(new QVBoxLayout);
    first->layout()->addWidget(mine);
    stelvane::view::pumpFrames();
    mine->row().onPress();
    stelvane::view::pumpFrames();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 1);
    sheet->choose(0);
    // The toast is awaited separately below, because the recorded call and the message need not
    // come in the same turn of the event loop.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.withdrawn.isEmpty(); }));
    EXPECT_EQ(rig.withdrawn, QStringList{"alpha"});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); }));
    EXPECT_EQ(toasts->current()->message, "Relay withdrawn");

    // Whoever may sign the manifest may act on every row.
    rig.mayGrant = true;
    const QList<QWidget *> granted = circle_relays_ui::circleRelayRows(rig.services(), circle);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(static_cast<kit::SettingRow *>(granted[i])->row().onPress) << i;
    // rows[1] now belongs to the page's layout and goes with it, so it is skipped here. The other
    // rows never got a parent.
    qDeleteAll(rows.mid(2));
    qDeleteAll(granted);
    delete rows[0];
}

TEST(CircleRelaysUi, OffersOnlyForWhoMayGrant) {
    brisomar::testing::Themed ui;
    RelayRig rig;
    Circle circle;
    CircleRelayOffer a;
    a.relay = "r1";
    a.by = "left-id";
    a.disk = 500'000'000'000;
    // Both offers share the disk size and differ in relay and member, so the recorded names tell
    // which card was pressed.
    CircleRelayOffer b = a;
    b.relay = "r2";
    b.by = "me-id";
    rig.offers = {a, b};
    EXPECT_TRUE(circle_relays_ui::circleRelayOffers(rig.services(), circle).isEmpty())
        << "not even the offering member sees offers without the right to sign";
    rig.mayGrant = true;
    const QList<QWidget *> cards = circle_relays_ui::circleRelayOffers(rig.services(), circle);
    ASSERT_EQ(cards.size(), 2);
    auto *host = new QWidget;
    auto *col = new QVBoxLayout(host);
    for (QWidget *c : cards)
        col->addWidget(c);
    ui.add(host);
    ui.show();
    QStringList texts;
    for (QLabel *l : cards[0]->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Someone offered a circle relay: 500 GB")) << texts.join("|").toStdString();
    for (QWidget *c : cards) {
        EXPECT_TRUE(c->findChild<QWidget *>("circle-relay-accept"));
        EXPECT_TRUE(c->findChild<QWidget *>("circle-relay-decline"));
    }
    // One card is accepted and the other declined, so a mix-up of cards or buttons would show in
    // the lists. Declining goes through the same withdraw callback that ends a running relay.
    cards[1]->findChild<QWidget *>("circle-relay-accept")->findChild<brisomar::BrisomarPressable *>()->activate();
    cards[0]->findChild<QWidget *>("circle-relay-decline")->findChild<brisomar::BrisomarPressable *>()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.accepted.isEmpty() && !rig.withdrawn.isEmpty(); }));
    EXPECT_EQ(rig.accepted, QStringList{"r2"});
    EXPECT_EQ(rig.withdrawn, QStringList{"r1"});
}

} // namespace
} // namespace quorvel
