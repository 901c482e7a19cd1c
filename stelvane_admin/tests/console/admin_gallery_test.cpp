// Renders the console's kit, frame and home from fixtures, in the console's
// dark look and the plain light theme, at 1x and 2x, to PNG files for people
// to look at (STELVANE_TEST_OUT, else /tmp/admin-gallery).
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_kit.h"

#include "../common/console_fixture.h"

#include "stelvane_icons/src/icon_data.h"

#include <QFileInfo>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::ConsoleWindow;
namespace lucide = stelvane::icons::lucide;

const QColor kGalleryBlue("#8FC1E3");
const QColor kGalleryGold("#F2C14E");
const QColor kGalleryRed("#F2766B");

QWidget *galleryRowOf(std::vector<QWidget *> items) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    for (QWidget *i : items)
        h->addWidget(i);
    h->addStretch();
    return w;
}

void fillKit(ConsoleWindow &w) {
    w.add(new AdminPlaceHead({.icon = lucide::users, .color = kGalleryBlue, .title = "Night Owls",
                              .subtitle = "4 spaces · 128 people. The circle's own settings open beside it, with its "
                                          "roles, bans and invites.",
                              .button = new AdminButton({.label = "Settings", .icon = lucide::settings, .action = [] {}})}));
    w.add(galleryRowOf({new AdminChip("sdk", kGalleryGold), new AdminChip("owner", kGalleryBlue),
                        new AdminChip("banned", kGalleryRed), new AdminDisc(lucide::layoutGrid, kGalleryBlue, 22, 13),
                        new AdminDisc(lucide::code, kGalleryGold, 30), new AdminDisc(lucide::shieldCheck, kGalleryBlue, 30)}));
    w.add(galleryRowOf({new AdminButton({.label = "Add", .icon = lucide::plus, .filled = true, .action = [] {}}),
                        new AdminButton({.label = "Copy HTML", .icon = lucide::code, .color = kGalleryGold,
                                         .action = [] {}}),
                        new AdminButton({.label = "Ban", .color = kGalleryRed, .action = [] {}}),
                        new AdminButton({.label = "Not in this build"})}));
    auto *stats = galleryRowOf({new AdminStat(lucide::users, kGalleryBlue, "1,204", "Members", "12 here now"),
                                new AdminStat(lucide::messageSquare, kGalleryGold, "38", "Spaces")});
    w.add(new AdminPanel("Circles", stats, [](const brisomar::Tokens &) { return Insets{}; },
                         AdminPanel::trailingText("2")));
    auto *rows = new QWidget;
    auto *v = new QVBoxLayout(rows);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new AdminRow(new AdminCardHead(lucide::users, kGalleryBlue, "Ann Lee", "Member of 2 circles"), [] {},
                              "Ann Lee"));
    v->addWidget(new AdminRow(new AdminCardHead(lucide::users, kGalleryBlue, "bob", "Banned from Night Owls"), [] {},
                              "bob", true));
    w.add(new AdminCard(rows, [](const brisomar::Tokens &) { return Insets{}; }));
    w.add(new AdminNote("Bans take effect at once and the circle's key is renewed, so a banned person can't read "
                        "what comes after.", lucide::info));
    w.add(new BlueprintDashed(new AdminNote("A dashed box")));
}

TEST(AdminGallery, Kit) {
    for (const QString theme : {"dark", "light"}) {
        for (double ratio : {1.0, 2.0}) {
            ConsoleWindow w(theme, ratio, QSize(560, 720));
            auto *ground = new BlueprintGround;
            w.theme_->setContent(ground);
            auto *content = new QWidget;
            w.column = new QVBoxLayout(content);
            w.column->setContentsMargins(20, 20, 20, 20);
            w.column->setSpacing(12);
            ground->setChild(content);
            fillKit(w);
            w.column->addStretch();
            w.show();
            const QString path = w.save(QStringLiteral("kit-%1-%2x").arg(theme).arg(int(ratio)));
            EXPECT_TRUE(QFileInfo::exists(path));
        }
    }
}

TEST(AdminGallery, FramedPageAndEmpty) {
    for (const QString theme : {"dark", "light"}) {
        ConsoleWindow w(theme, 1, QSize(800, 600));
        auto *page = new QWidget;
        auto *v = new QVBoxLayout(page);
        v->addWidget(new AdminEmpty("This place isn't in this build.", lucide::info));
        w.theme_->setContent(new AdminFramedPage(page));
        w.show();
        w.save(QStringLiteral("framed-%1").arg(theme));
    }
}

} // namespace
} // namespace stelvane::admin
