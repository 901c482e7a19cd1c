// Dressed faces, name effects, shader decorations and a profile card with
// its effect layer, frame and banner, through the client's real root: light
// and dark at 2x, 150 % text, right to left, long and empty names
// (STELVANE_GALLERY_OUT). The root hands the cosmetics their
// clock, layer cache, programs and art.
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/app_root_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/me/faces/cosmetic_art.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/me/faces/dressed_face.h"
#include "quorvel_screens/me/faces/ion_name.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/shader_cosmetic.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::Cosmetics;
using quorvel::CosmeticKind;
using quorvel::faces::DressedFace;
using quorvel::faces::NameEffectText;
using quorvel::faces::ProfileFace;

struct DressLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const DressLook kDressLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

using DressShotRoot = stelvane::admin::client_gallery::QuietRootShot;

// A glowing name loads its program on a thread of the root's layer: its
// pictures wait for it, so a fresh window and a turned one show the same.
void awaitNamePrograms(QWidget *root) {
    EXPECT_TRUE(stelvane::testing::pumpUntil([root] {
        for (auto *n : root->findChildren<quorvel::faces::IonNameText *>())
            if (n->isVisible() && !n->ready())
                return false;
        return true;
    })) << "a glowing name's program did not load";
}

Cosmetics dressedIn(const QString &border, const QString &decoration) {
    return Cosmetics{}.withKind(CosmeticKind::border, border).withKind(CosmeticKind::decoration, decoration);
}

struct DressPage {
    QWidget *page = nullptr;
    QList<DressedFace *> faces;
    QList<NameEffectText *> names;
    quorvel::faces::ProfileEffectLayer *effect = nullptr;
};

// Faces in a row, names in effects under them, and a profile card.
DressPage dressPage(bool longNames, int textPercent) {
    DressPage d;
    d.page = new QWidget;
    auto *grid = new QGridLayout(d.page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    const QString who[] = {QStringLiteral("ann"), QStringLiteral("ليلى"), QString(), QStringLiteral("Bo"),
                           QStringLiteral("chidi")};
    const std::pair<QString, QString> worn[] = {{QStringLiteral("neon-tube"), QStringLiteral("lotus-5-moonfae")},
                                                {QString(), QStringLiteral("aurora-ring")},
                                                {QStringLiteral("gold-laurel"), QStringLiteral("space-station")},
                                                {QString(), QStringLiteral("saturn")},
                                                {QStringLiteral("holo-foil"), QString()}};
    for (int i = 0; i < 5; ++i) {
        auto *face = new DressedFace(new ProfileFace({who[i], std::nullopt, {}, {}, 48.0 * textPercent / 100}),
                                     48.0 * textPercent / 100, dressedIn(worn[i].first, worn[i].second));
        d.faces << face;
        grid->addWidget(face, 0, i, Qt::AlignCenter);
    }
    const QString effects[] = {QStringLiteral("shimmer"),      QStringLiteral("rainbow"), QStringLiteral("spectral-glow"),
                               QStringLiteral("sunrise"),      QStringLiteral("flame"),   QStringLiteral("ion-thruster"),
                               QStringLiteral("prism"),        QStringLiteral("nothing")};
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(18 * textPercent / 100);
    font.setBold(true);
    for (int i = 0; i < 8; ++i) {
        const QString name = longNames ? QStringLiteral("Annabelle Oyelaran-Kristoffersen of the Allotments")
                                       : (i == 2 ? QString() : QStringLiteral("ann %1").arg(effects[i]));
        auto *text = new NameEffectText(name, effects[i], font);
        d.names << text;
        grid->addWidget(text, 1 + i / 2, (i % 2) * 2, 1, 2, Qt::AlignVCenter | Qt::AlignLeading);
    }
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("effect-card"));
    card->setFixedSize(220, 150);
    card->setAutoFillBackground(true);
    auto *cardLayout = new QVBoxLayout(card);
    auto *words = new QLabel(longNames ? QStringLiteral("A profile card with a rather long line of words") : QString());
    words->setWordWrap(true);
    cardLayout->addWidget(words);
    d.effect = new quorvel::faces::ProfileEffectLayer(QStringLiteral("aurora"), card);
    d.effect->setGeometry(card->rect());
    grid->addWidget(card, 1, 4, 4, 1, Qt::AlignCenter);
    grid->setColumnStretch(3, 1);
    // The shop's samples on the user's own face, card and name.
    const quorvel::faces::ShopViewer viewer{longNames ? QStringLiteral("Annabelle Oyelaran-Kristoffersen") : QString(), {}, {}, {}};
    const std::pair<CosmeticKind, const char *> offered[] = {{CosmeticKind::decoration, "galaxy-swirl"},
                                                             {CosmeticKind::effect, "god-rays"},
                                                             {CosmeticKind::frame, "star-spine"},
                                                             {CosmeticKind::nameplate, "stelvane"},
                                                             {CosmeticKind::name, "rainbow"}};
    for (int i = 0; i < 5; ++i) {
        const auto c = quorvel::CosmeticCatalog::find(offered[i].first, QString::fromLatin1(offered[i].second));
        auto *look = new quorvel::faces::ShopLook(c.value_or(quorvel::Cosmetic{}), false, viewer);
        look->setFixedSize(150 * textPercent / 100, 120 * textPercent / 100);
        grid->addWidget(look, 5, i, Qt::AlignCenter);
    }
    return d;
}

TEST(CosmeticsDressGallery, TheRootGivesCosmeticsTheirServicesAndTheyDraw) {
    for (const DressLook &look : kDressLooks)
        for (const bool longNames : {false, true}) {
            DressShotRoot g(look, look.textPercent > 100 ? QSize(1240, 720) : QSize(960, 640));
            DressPage d = dressPage(longNames, look.textPercent);
            g.open(d.page);
            const auto *kit = stelvane::view::Scope<quorvel::plates::CosmeticsKit>::peek(d.faces[0]);
            ASSERT_TRUE(kit && kit->clock && kit->layers && kit->programs);
            const auto *art = stelvane::view::Scope<quorvel::faces::ArtKit>::peek(d.faces[0]);
            ASSERT_TRUE(art && art->art);
            EXPECT_EQ(d.faces[0]->layerKeys(),
                      (QStringList{"decoration-behind-lotus", "face", "border-neon-tube", "decoration-lotus"}));
            // The shader decorations loaded their programs on the root's layer.
            auto *ring = d.faces[1]->findChild<quorvel::plates::ShaderCosmetic *>();
            ASSERT_TRUE(ring);
            EXPECT_TRUE(ring->ready());
            EXPECT_TRUE(ring->animating());
            EXPECT_TRUE(d.names[0]->animating()); // shimmer moves
            EXPECT_FALSE(d.names[2]->animating()); // glow stands still
            ASSERT_TRUE(d.effect->shader());
            // No name reaches under the card beside it, in either direction.
            const QRect card = d.effect->parentWidget()->geometry();
            for (const NameEffectText *name : d.names)
                EXPECT_FALSE(name->geometry().intersects(card)) << look.name << " " << name->geometry().x();
            g.save(QStringLiteral("cosmetics-dressed-%1-%2").arg(longNames ? u"long" : u"short", QString::fromUtf8(look.name)));
        }
}

// The "Look" section and the pickers of a user holding a levelled lotus at
// level 2 of 5 and wearing it, with a locked shop piece and the alpha pack.
TEST(CosmeticsDressGallery, LookSectionAndPickers) {
    for (const DressLook &look : kDressLooks) {
        for (const char *kindName : {"section", "decoration", "banner", "nameplate"}) {
            quorvel::MemoryMeStore store;
            quorvel::Me me;
            me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
            store.set(QStringLiteral("me_display"), QStringLiteral("Annabelle Marguerite Fitzgerald"));
            store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
            quorvel::faces::WearPorts ports;
            ports.me = &me;
            const quorvel::Cosmetic lotus = *quorvel::CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
            quorvel::faces::wear(ports, Cosmetics{}
                                            .withKind(CosmeticKind::decoration, me.wornIdOf(lotus))
                                            .withKind(CosmeticKind::name, QStringLiteral("ion-thruster")));
            const QString which = QString::fromLatin1(kindName);
            DressShotRoot g(look, QSize(440, which == u"section" ? 760 : 900));
            QWidget *screen = nullptr;
            if (which == u"section") {
                auto *page = new QWidget;
                // On a page's margins, as the settings pages place their sections.
                auto *column = new QVBoxLayout(page);
                column->setContentsMargins(16, 16, 16, 16);
                column->addWidget(new quorvel::faces::CosmeticsSection(ports));
                column->addStretch();
                screen = page;
            } else {
                const CosmeticKind kind = which == u"decoration" ? CosmeticKind::decoration
                                          : which == u"banner"   ? CosmeticKind::banner
                                                                 : CosmeticKind::nameplate;
                screen = new quorvel::faces::CosmeticPickerScreen(kind, ports);
            }
            g.open(screen);
            if (which == u"section") {
                EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("look-take-off")));
                EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("look-preview")));
            } else if (which == u"decoration") {
                EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("level-panel-lotus")));
            }
            // A picker's tiles lie inside the grid the page's list gives it.
            if (auto *grid = screen->findChild<QWidget *>(QStringLiteral("cosmetics-grid"))) {
                g.settle();
                for (QWidget *tile : grid->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                    EXPECT_TRUE(grid->rect().contains(tile->geometry()))
                        << which.toStdString() << ' ' << look.name << ' ' << tile->objectName().toStdString();
            }
            awaitNamePrograms(g.root);
            g.save(QStringLiteral("cosmetics-look-") + which + u'-' + QLatin1String(look.name));
        }
    }
}

// The side panel "Your look": everything held, the worn ones marked, opened
// at the frames (far down) and at the top.
TEST(CosmeticsDressGallery, TheLookAside) {
    for (const DressLook &look : kDressLooks) {
        for (const bool atFrames : {false, true}) {
            quorvel::MemoryMeStore store;
            quorvel::Me me;
            me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
            store.set(QStringLiteral("me_display"), QStringLiteral("Annabelle Marguerite Fitzgerald"));
            store.set(QStringLiteral("me_special"), QStringLiteral("alpha"));
            store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
            quorvel::faces::WearPorts ports;
            ports.me = &me;
            const quorvel::Cosmetic lotus = *quorvel::CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
            quorvel::faces::wear(ports, Cosmetics{}.withKind(CosmeticKind::decoration, me.wornIdOf(lotus)));
            DressShotRoot g(look, QSize(380, 760));
            auto *aside = new quorvel::faces::LookAside(
                ports, [] {}, atFrames ? std::optional<CosmeticKind>(CosmeticKind::frame) : std::nullopt);
            g.open(aside);
            QTest::qWait(300); // the glide to the frames
            g.settle();
            EXPECT_TRUE(aside->findChild<QWidget *>(QStringLiteral("look-decoration-lotus")));
            awaitNamePrograms(g.root);
            g.save(QStringLiteral("cosmetics-look-aside-") + (atFrames ? QStringLiteral("frames-") : QString()) +
                   QLatin1String(look.name));
        }
    }
}

} // namespace
} // namespace stelvane::admin
