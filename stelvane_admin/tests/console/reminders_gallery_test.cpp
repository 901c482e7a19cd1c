// The reminder strip at the top of a chat through the console's real root,
// in light and dark, at 2x, at 150 % text and right to left, with long,
// empty and focused content (STELVANE_GALLERY_OUT).

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/common/app_gallery.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::galleryLooks;

struct ReminderSet {
    const char *name;
    QList<std::pair<QString, QString>> reminders; // id, words
    bool focus = false;      // the card has the keyboard focus
    bool focusClose = false; // its close button has
};

TEST(RemindersGallery, TheStripInEveryLook) {
    const stelvane::testing::ShotException emptyStrip(stelvane::testing::ShotRule::textSizeIgnored,
        "the empty strip holds no words to grow", 1, "reminders-empty");
    const QString longWords = QStringLiteral(
        "Don't forget to bring the spare keys for the flat on Rue des Écoles, and the parcel that came on Tuesday, "
        "before the landlord's visit on Friday morning");
    const ReminderSet sets[] = {
        {"long", {{QStringLiteral("m1"), longWords}, {QStringLiteral("m2"), QString()}, {QStringLiteral("m3"), QStringLiteral("<b>lunch</b> at 1?")}}},
        {"empty", {}},
        {"focus", {{QStringLiteral("m1"), QStringLiteral("Call the bank")}}, true},
        {"focus-close", {{QStringLiteral("m1"), QStringLiteral("Call the bank")}}, false, true},
    };
    for (const auto &look : galleryLooks({640, 360})) {
        for (const ReminderSet &set : sets) {
            AppShot shot(look);
            quorvel::Snoozed store;
            const QString chat = quorvel::Snoozed::text(1);
            const QDateTime past = QDateTime::currentDateTime().addSecs(-1);
            for (const auto &[id, words] : set.reminders)
                store.snoozeMessage(chat, id, past, QStringLiteral("Ana"), words);
            store.wakeDue();
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(24, 24, 24, 24);
            auto *strip = new quorvel::SnoozedReminders(store, chat, [](const QString &) {});
            column->addWidget(strip);
            column->addStretch(1);
            shot.put(page);
            shot.show();
            EXPECT_EQ(strip->findChildren<brisomar::BrisomarPressable *>().size(), set.reminders.size());
            if (set.focus) {
                auto *press = strip->findChild<brisomar::BrisomarPressable *>();
                ASSERT_NE(press, nullptr);
                press->setFocus(Qt::TabFocusReason);
            }
            if (set.focusClose) {
                auto *close = strip->findChild<QWidget *>(QStringLiteral("snoozed-put-away"));
                ASSERT_NE(close, nullptr);
                close->setFocus(Qt::TabFocusReason);
            }
            const QString path = shot.save(QStringLiteral("reminders-%1").arg(QString::fromUtf8(set.name)));
            EXPECT_EQ(QFileInfo::exists(path), !stelvane::testing::galleryFolder().isEmpty());
        }
    }
}

} // namespace
} // namespace stelvane::admin
