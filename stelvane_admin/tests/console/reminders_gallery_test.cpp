// The reminder strip at the top of a chat through the console's real root,
// in light and dark, at 2x, at 150 % text and right to left, with long,
// empty and focused content (STELVANE_GALLERY_OUT).

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/common/app_gallery.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::galleryLooks;
using testing::ShotLook;

struct ReminderSet {
    const char *name;
    QList<std::pair<QString, QString>> reminders; // id, words
    bool focus = false;      // the card has the keyboard focus
    bool focusClose = false; // its close button has
};

// The runs of rows of a card's picture, between the columns from and to,
// where something other than the card's ground is drawn.
std::vector<int> inkedRuns(const QImage &img, int from, int to, QRgb ground) {
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < img.height(); ++y) {
        bool inked = false;
        for (int x = from; x < to && !inked; ++x) {
            const QRgb c = img.pixel(x, y);
            inked = std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
                        std::abs(qBlue(c) - qBlue(ground)) > 90;
        }
        if (inked) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run)
        runs.push_back(run);
    return runs;
}

// "Back from snooze" stands in the small size, as tall as the reminder's
// words in it: a reminder whose words are the same words shows two lines
// of one height.
TEST(RemindersOnTheRoot, TheHeadingIsInTheSmallSizeOfTheWords) {
    AppShot shot(ShotLook{QStringLiteral("light"), 1, 100, false, {640, 360}});
    quorvel::Snoozed store;
    const QString chat = quorvel::Snoozed::text(1);
    store.snoozeMessage(chat, QStringLiteral("m1"), QDateTime::currentDateTime().addSecs(-1), QStringLiteral("Ana"),
                        QStringLiteral("Back from snooze"));
    store.wakeDue();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new quorvel::SnoozedReminders(store, chat, [](const QString &) {}));
    column->addStretch(1);
    shot.put(page);
    shot.show();
    QWidget *card = page->findChild<QWidget *>(QStringLiteral("snoozed-m1"));
    ASSERT_NE(card, nullptr);
    constexpr int ratio = 4; // fine enough to tell the look's text sizes apart
    QImage img(card->size() * ratio, QImage::Format_ARGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    card->render(&painter);
    painter.end();
    const QRgb ground = img.pixel(img.width() / 2, 2 * ratio);
    // The text column: past the clock at the start (its padding, its size
    // and half a padding), clear of the close button at the end.
    const brisomar::TokensPtr t = shot.tokens();
    const double start = t->lenOf(QStringLiteral("0.6rem")) * 1.5 + t->lenOf(QStringLiteral("1.25rem"));
    const std::vector<int> lines = inkedRuns(img, int(start * ratio), img.width() * 60 / 100, ground);
    ASSERT_EQ(lines.size(), 2u) << "the heading and the words";
    EXPECT_LE(std::abs(lines[0] - lines[1]), ratio / 2) << "heading " << lines[0] << ", words " << lines[1];
}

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
            // The focus comes by Tab keys in the active window, so its ring
            // is the one the keyboard brings.
            QWidget *target = nullptr;
            if (set.focus)
                target = strip->findChild<brisomar::BrisomarPressable *>();
            if (set.focusClose)
                target = strip->findChild<QWidget *>(QStringLiteral("snoozed-put-away"));
            if (set.focus || set.focusClose) {
                ASSERT_NE(target, nullptr);
                shot.window.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&shot.window));
                for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i)
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shot.window, Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), target) << look.name().toStdString();
                if (auto *press = qobject_cast<brisomar::BrisomarPressable *>(target)) {
                    EXPECT_TRUE(press->pressState().focused) << look.name().toStdString();
                }
                if (auto *tap = qobject_cast<brisomar::IconTap *>(target)) {
                    EXPECT_TRUE(tap->look().ring) << look.name().toStdString();
                }
            }
            const QString path = shot.save(QStringLiteral("reminders-%1").arg(QString::fromUtf8(set.name)));
            EXPECT_EQ(QFileInfo::exists(path), !stelvane::testing::galleryFolder().isEmpty());
        }
    }
}

} // namespace
} // namespace stelvane::admin
