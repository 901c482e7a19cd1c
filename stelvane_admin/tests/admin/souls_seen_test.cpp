// Gifts of Quintar over the project's relay on loopback: the relay lists
// them while unseen, the chip tells them in one sheet, and the device says
// once that it has seen them.

#include "quorvel_messaging/tests/account/account_fixture.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;

// The relay's Quintar: "souls?" is answered by the gifts not yet seen;
// "souls-seen" marks the ones it names.
class GiftsOverRelay : public DirectoryRelay {
protected:
    // The base class sets up the directory first; the hook then answers the gift requests.
    // Returning no value means that the hook has no reply to give.
    void SetUp() override {
        DirectoryRelay::SetUp();
        directory.other = [this](const QString &kind, const Json &request) -> std::optional<Json> {
            if (kind == u"souls-seen") {
                // A request without ids counts as an empty list, and ids that aren't strings are
                // skipped.
                for (const Json &id : request.value("ids", Json::array()))
                    if (id.is_string())
                        seen.insert(QString::fromStdString(id.get<std::string>()));
                return std::nullopt;
            }
            if (kind != u"souls?")
                return std::nullopt;
            Json list = Json::array();
            // Two gifts, g20 worth 20 and g5 worth 5. Each is listed until its id has been marked
            // as seen.
            for (const auto &[id, n] : {std::pair{"g20", 20}, std::pair{"g5", 5}})
                if (!seen.contains(QString::fromLatin1(id)))
                    list.push_back(Json{{"g", id}, {"souls", n}});
            // The total stays 25 even when the list has run empty; only the list tells whether
            // there is something new.
            return Json{{"dir", "souls-gifts"}, {"n", 25}, {"list", list}};
        };
    }

    // Written by the hook and read by the test at the end. It outlives single requests, which is
    // why a second question gets an empty list.
    QSet<QString> seen;
};

// Frames and events take turns for 20 rounds, since handling one can give rise to the other.
void settle() {
    for (int i = 0; i < 20; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

TEST_F(GiftsOverRelay, GiftsOf20And5MakeOneSheetAndOneSoulsSeen) {
    Device &d = device(QStringLiteral("al"));
    bootUp(d);

    brisomar::testing::Themed ui;
    souls::SoulsServices services;
    services.me = d.me.get();
    services.badgeName = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    // Both addresses are the test relay's, so the device's relay is also the default one.
    services.relay = [this] { return url; };
    services.defaultRelay = [this] { return url; };
    auto *home = new QWidget;
    auto *column = new QVBoxLayout(home);
    column->addWidget(new souls::SoulsChip);
    column->addStretch(1);
    auto *nav = new stelvane::view::Navigator(home);
    auto *toasts = new brisomar::BrisomarToastProvider(nav);
    auto *scope = ui.add(new souls::SoulsScope(services));
    scope->setContent(toasts);
    nav->setMinimumSize(420, 700);
    ui.window.resize(452, 740);
    ui.show();
    settle();

    // Gives null when no page is open or the current one is another kind, so it can be polled
    // while the sheet is still coming.
    const auto sheet = [&]() -> kit::ChoiceSheet * {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    };
    d.me->askSouls();
    // Settling inside the wait keeps the screen moving while the relay's answer is on its way.
    ASSERT_TRUE(until([&] {
        settle();
        return sheet() != nullptr && directory.count(QStringLiteral("souls-seen")) >= 1;
    }));
    QStringList titles;
    for (QLabel *l : sheet()->findChildren<QLabel *>())
        titles << l->text();
    // 20 + 5 = 25: both gifts are told as one sum, and no toast repeats it.
    EXPECT_TRUE(titles.contains(QStringLiteral("You got 25 quintar"))) << titles.join(u'|').toStdString();
    EXPECT_TRUE(toasts->entries().empty());

    // Asked again, the relay lists nothing: no second sheet, nothing more said.
    d.me->askSouls();
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("souls?")) >= 2; }));
    // There is no event to wait for when nothing should happen, so 10 × 20 rounds give a wrong
    // second message time to show up.
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_EQ(directory.count(QStringLiteral("souls-seen")), 1);
    EXPECT_EQ(seen, (QSet<QString>{QStringLiteral("g20"), QStringLiteral("g5")}));
    EXPECT_TRUE(d.me->gifts().empty());
}

} // namespace
} // namespace quorvel::testing
