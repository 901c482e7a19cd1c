// Plated names, framed faces and a framed card through the client's real
// root, in light and dark at 2x, at 150 % text and right to left, with long,
// empty and Arabic names (STELVANE_GALLERY_OUT). The root's
// clock moves the plates and frames.
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/app_root_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/me/faces/ion_name.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/name_masks.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::plates::CodedCardFrame;
using quorvel::plates::LotusDecoration;
using quorvel::plates::NameTag;
using quorvel::plates::NameTextStyle;

// The name ends up in the saved picture's file name. The whole look goes to the root shot, while
// textPercent is also passed to the page builders, which scale their own fonts by it.
struct CosShotLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Five looks with short and long names give ten pictures in each gallery test. The reduced motion
// test takes the first entry by index, so a new look belongs after it unless that test is meant to
// use it.
const CosShotLook kCosLooks[] = {
    {"light-1x", "light", 1, 100, false},
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// A round picture.
class RoundPicture : public QWidget {
public:
    // Mouse events pass through to the face behind, as the picture is only there to be painted.
    RoundPicture(double size, QWidget *parent) : QWidget(parent), _size(size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The centre comes from the widget's own size, not from _size: FramedFace stretches this
        // widget over its whole side, and the smaller circle has to stay in the middle of it.
        const QPointF c(width() / 2.0, height() / 2.0);
        // The light spot sits a fifth of the size up and left of the centre. For a size of 44 that
        // is 8.8 pixels each way, so the circle's far edge lies about 34 pixels from the spot,
        // inside the gradient's radius of 44, and the darkest colour is approached but not
        // reached.
        QRadialGradient g(c - QPointF(_size * 0.2, _size * 0.2), _size);
        g.setColorAt(0, QColor(0xf2, 0xb8, 0x8c));
        g.setColorAt(1, QColor(0x9a, 0x5b, 0x3c));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, _size / 2, _size / 2);
    }

private:
    double _size;
};

// A round picture between its frame's two layers.
class FramedFace : public QWidget {
public:
    FramedFace(const QString &frameId, double size, QWidget *parent = nullptr) : QWidget(parent) {
        // The side is worked out from the picture's size by the decoration class itself. The face
        // and the picture both take it and everything starts at the origin, which keeps the
        // picture centred in its frame.
        const int side = LotusDecoration::sideFor(size);
        setFixedSize(side, side);
        auto *behind = new LotusDecoration(frameId, size, true, this);
        auto *picture = new RoundPicture(size, this);
        picture->setGeometry(0, 0, side, side);
        _front = new LotusDecoration(frameId, size, false, this);
        behind->move(0, 0);
        _front->move(0, 0);
        // The picture must lie between the two layers: above the front one it would hide the parts
        // of the frame that cross it.
        behind->lower();
        _front->raise();
    }
    // The tests ask this layer whether it is animating and shaded. It is a child of the face, so
    // the pointer lasts only as long as the face does.
    LotusDecoration *front() const { return _front; }

private:
    LotusDecoration *_front;
};

using CosShotRoot = stelvane::admin::client_gallery::QuietRootShot;

// The page: plated names beside framed faces, and a framed card.
QWidget *cosmeticsPage(bool longNames, int textPercent, QList<NameTag *> *tags, QList<FramedFace *> *faces) {
    // The page has no parent yet and is handed over to whoever opens it. Tags and faces are
    // appended in row order, so a test's tags[2] is the name in the third row.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Frames, plates and names are read by the same row index. The clock test counts on this
    // order: row 0 has a plate that stays still, row 1 a galaxy plate, row 2 an orbit plate of
    // level 5, and the frame in row 0 moves.
    const QString frames[] = {QStringLiteral("lotus-5-moonfae"), QStringLiteral("orbit-5-prismatic"), QStringLiteral("lotus-3-prismatic"),
                              QStringLiteral("orbit-4-moonfae"), QStringLiteral("lotus-5-prismatic"), QStringLiteral("orbit-2-moonfae")};
    const QString plates[] = {QStringLiteral("stelvane"), QStringLiteral("galaxy-5-moonfae-filigree"), QStringLiteral("orbit-5-moonfae"),
                              QStringLiteral("rocket"), QStringLiteral("orbit-2-prismatic"), QStringLiteral("galaxy-3-prismatic-stelvane")};
    // Both name lists keep an empty string at index 4, so a plate without a name is drawn in
    // either case. The lower case "ann" at index 0 is what the capitals check relies on.
    const QString shortNames[] = {QStringLiteral("ann"), QStringLiteral("Bo"), QStringLiteral("ليلى"), QStringLiteral("chidi"),
                                  QString(), QStringLiteral("Mara")};
    const QString longOnes[] = {QStringLiteral("Annabelle Oyelaran-Kristoffersen"), QStringLiteral("ليلى عبد الرحمن الهاشمي"),
                                QStringLiteral("Maximiliana of the Northern Allotments"), QStringLiteral("chidi"), QString(),
                                QStringLiteral("Bo")};
    // The pixel size is a whole number, so the multiplication comes before the division: 14 at 150
    // percent gives 2100 / 100 = 21.
    QFont font(QStringLiteral("Inter"));
    // The surrounding text's size, as a list row would pass it.
    font.setPixelSize(14 * textPercent / 100);
    // The count has to match the length of all four arrays above.
    for (int i = 0; i < 6; ++i) {
        auto *face = new FramedFace(frames[i], 44);
        faces->append(face);
        auto *tag = new NameTag(longNames ? longOnes[i] : shortNames[i], plates[i], NameTextStyle::of(font));
        tags->append(tag);
        grid->addWidget(face, i, 0, Qt::AlignCenter);
        // Leading alignment follows the layout direction, so in the right to left look the names
        // start from the right.
        grid->addWidget(tag, i, 1, Qt::AlignVCenter | Qt::AlignLeading);
    }
    auto *card = new QWidget(page);
    card->setObjectName(QStringLiteral("framed-card"));
    card->setFixedSize(240, 150);
    card->setAutoFillBackground(true);
    // The card spans the first four of the six rows, so its height of 150 is shared among them
    // instead of stretching one.
    grid->addWidget(card, 0, 2, 4, 1, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);
    // With the card centred, a column of at least 340 leaves 50 pixels free on each side of its
    // 240.
    grid->setColumnMinimumWidth(2, 340);
    // The same frame is built twice, once for each value of the flag, and the card owns both.
    new CodedCardFrame(QStringLiteral("star-spine-5-moonfae"), true, card);
    new CodedCardFrame(QStringLiteral("star-spine-5-moonfae"), false, card);
    return page;
}

TEST(CosmeticsGallery, PlatedNamesAndFramesMoveWithTheRootsClock) {
    for (const CosShotLook &look : kCosLooks)
        for (const bool longNames : {false, true}) {
            CosShotRoot g(look, {860, 480});
            // These lists hold plain pointers to widgets that belong to the opened page, so they
            // must not be used once g is gone.
            QList<NameTag *> tags;
            QList<FramedFace *> faces;
            g.open(cosmeticsPage(longNames, look.textPercent, &tags, &faces));
            // The root's clock reaches the plates and frames.
            const quorvel::plates::CosmeticsKit *kit = stelvane::view::Scope<quorvel::plates::CosmeticsKit>::peek(tags[0]);
            // This has to stop the test on failure, because the lines below dereference both the
            // kit and its clock.
            ASSERT_TRUE(kit && kit->clock);
            // Comparing addresses proves that it is the very same clock, not just another one that
            // runs alike.
            EXPECT_EQ(kit->clock.data(), g.root->cosmetics().clock.data());
            EXPECT_TRUE(tags[1]->animating());  // a galaxy plate with stars
            EXPECT_TRUE(tags[2]->animating());  // an orbit plate of level 5
            EXPECT_FALSE(tags[0]->animating()); // a still plate
            EXPECT_TRUE(faces[0]->front()->animating());
            // Only a lower bound, so that adding a moving plate or frame to the page does not
            // break the test.
            EXPECT_GE(kit->clock->users(), 4);
            // The expected texts belong to the first short name; the long list has another name in
            // that place.
            if (!longNames) {
                // Read as given, not as drawn in capitals.
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(tags[0]);
                ASSERT_TRUE(a);
                EXPECT_EQ(a->text(QAccessible::Name), "ann");
                EXPECT_EQ(tags[0]->shownText(), "ANN");
            }
            g.save(QStringLiteral("cosmetics-names-%1-%2").arg(longNames ? u"long" : u"short", QString::fromUtf8(look.name)));
        }
}

// The platform asks for reduced motion while the names are on screen: the
// moving plates let the clock go and paint still, and move again when it
// stops asking.
TEST(CosmeticsGallery, MovingPlatesStillAndMoveAgainAsReducedMotionTurnsOnAndOff) {
    // The plain light look at 1x and 100 percent is enough here, as this test checks state and
    // saves no picture.
    const CosShotLook &look = kCosLooks[0];
    CosShotRoot g(look, {860, 480});
    QList<NameTag *> tags;
    QList<FramedFace *> faces;
    g.open(cosmeticsPage(false, look.textPercent, &tags, &faces));
    const quorvel::plates::CosmeticsKit *kit = stelvane::view::Scope<quorvel::plates::CosmeticsKit>::peek(tags[0]);
    ASSERT_TRUE(kit && kit->clock);
    // Motion is required before anything is turned off; otherwise the checks for stillness below
    // would also pass for plates that had never moved.
    ASSERT_TRUE(tags[1]->animating()); // a galaxy plate
    ASSERT_TRUE(tags[2]->animating()); // an orbit plate of level 5
    // The theme reads the platform's view data again when the window changes.
    const auto turn = [&](bool reduced, QSize size) {
        // The flag is set before the resize, since the resize is what makes the theme read it. The
        // size must differ from the current one, because Qt sends no resize event for an unchanged
        // size.
        g.view.reducedMotion = reduced;
        g.root->resize(size);
        g.settle();
    };
    // One pixel wider is enough to count as a change, and the later call goes back to 860 for the
    // same reason.
    turn(true, {861, 480});
    EXPECT_FALSE(tags[1]->animating());
    EXPECT_FALSE(tags[2]->animating());
    EXPECT_FALSE(faces[0]->front()->animating());
    // Exactly zero: the other plates, the faces and the card's frames must have let go too, not
    // just the three checked above.
    EXPECT_EQ(kit->clock->users(), 0);
    turn(false, {860, 480});
    EXPECT_TRUE(tags[1]->animating());
    EXPECT_TRUE(tags[2]->animating());
    EXPECT_FALSE(tags[0]->animating()); // a still plate stays still
    EXPECT_GE(kit->clock->users(), 4);
}

// What waits for the root's programs: plates, shader and glowing names, and
// the frames' galaxies.
struct Shaded {
    // The lists do not own the widgets; shadedPage fills them and the page keeps them alive.
    QList<NameTag *> tags;
    QList<quorvel::faces::ShaderNameText *> names;
    QList<quorvel::faces::IonNameText *> glowing;
    QList<FramedFace *> faces;
    // Empty lists count as ready, so shadedPage has to run before this is polled.
    bool ready() const {
        for (auto *t : tags)
            if (!t->shaded())
                return false;
        for (auto *n : names)
            if (!n->ready())
                return false;
        for (auto *n : glowing)
            if (!n->ready())
                return false;
        // Only the front layer of each face is asked; the back layer is not waited for.
        for (auto *f : faces)
            if (!f->front()->shaded())
                return false;
        return true;
    }
};

// Galaxy plates, orbit plates, framed faces, shader and glowing names once
// the root's programs have loaded.
QWidget *shadedPage(bool longNames, int textPercent, Shaded *out) {
    QList<NameTag *> *tags = &out->tags;
    QList<quorvel::faces::ShaderNameText *> *names = &out->names;
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(10);
    // Four rows, each pairing a galaxy plate with a shader name that shows the same text. The
    // third name is empty in both lists.
    const QString plates[] = {QStringLiteral("galaxy-1-moonfae-filigree"), QStringLiteral("galaxy-3-prismatic-stelvane"),
                              QStringLiteral("galaxy-5-moonfae-filigree"), QStringLiteral("galaxy-5-prismatic-stelvane")};
    const QString ids[] = {QStringLiteral("prism"), QStringLiteral("embers"), QStringLiteral("sakura"), QStringLiteral("one-bit")};
    const QString shortNames[] = {QStringLiteral("ann"), QStringLiteral("ليلى"), QString(), QStringLiteral("Mara")};
    const QString longOnes[] = {QStringLiteral("Annabelle Oyelaran-Kristoffersen"), QStringLiteral("ليلى عبد الرحمن الهاشمي"),
                                QString(), QStringLiteral("Maximiliana of the Northern Allotments")};
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14 * textPercent / 100);
    QFont large = font;
    // The shader names are larger than the plates: 20 against 14 at 100 percent, 30 against 21 at
    // 150.
    large.setPixelSize(20 * textPercent / 100);
    for (int i = 0; i < 4; ++i) {
        const QString name = longNames ? longOnes[i] : shortNames[i];
        auto *tag = new NameTag(name, plates[i], NameTextStyle::of(font));
        tags->append(tag);
        auto *shader = new quorvel::faces::ShaderNameText(name, ids[i], large);
        // The minimum width is the wanted width up to 300, so a short name keeps its full width
        // while a long one cannot force the column wider than that.
        shader->setMinimumWidth(std::min(shader->sizeHint().width(), 300));
        shader->setMinimumHeight(shader->sizeHint().height());
        names->append(shader);
        grid->addWidget(tag, i, 0, Qt::AlignVCenter | Qt::AlignLeading);
        grid->addWidget(shader, i, 1, Qt::AlignVCenter | Qt::AlignLeading);
    }
    // The orbit plates and the frames' galaxies, the glowing names beside.
    const QString orbits[] = {QStringLiteral("orbit-1-prismatic"), QStringLiteral("orbit-5-moonfae")};
    const QString frames[] = {QStringLiteral("lotus-2-prismatic"), QStringLiteral("orbit-5-moonfae")};
    for (int i = 0; i < 2; ++i) {
        // The two rows pick names from the lists of four by different steps. Long names use 0 and
        // 3, the two long Latin ones; short names use 0 and 2, "ann" and the empty one.
        const QString name = longNames ? longOnes[i * 3] : shortNames[i * 2];
        auto *tag = new NameTag(name, orbits[i], NameTextStyle::of(font));
        tags->append(tag);
        auto *row = new QHBoxLayout;
        auto *face = new FramedFace(frames[i], 44);
        out->faces.append(face);
        row->addWidget(face);
        // This size is a floating point number, so 150 percent gives 30.0 with no rounding.
        auto *glowing = new quorvel::faces::IonNameText(name, font, 20.0 * textPercent / 100);
        glowing->setMinimumWidth(std::min(glowing->sizeHint().width(), 300));
        glowing->setMinimumHeight(glowing->sizeHint().height());
        out->glowing.append(glowing);
        row->addWidget(glowing, 1);
        // Rows 4 and 5 continue below the four rows of the first loop.
        grid->addWidget(tag, 4 + i, 0, Qt::AlignVCenter | Qt::AlignLeading);
        grid->addLayout(row, 4 + i, 1);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

TEST(CosmeticsGallery, GalaxyPlatesAndShaderNamesWearTheirPrograms) {
    for (const CosShotLook &look : kCosLooks)
        for (const bool longNames : {false, true}) {
            CosShotRoot g(look, {760, 480});
            // Declared outside the page because the wait below polls it until all four kinds of
            // widget report ready.
            Shaded shaded;
            g.open(shadedPage(longNames, look.textPercent, &shaded));
            const QList<quorvel::faces::ShaderNameText *> &names = shaded.names;
            // The root's programs reach them; loading ends on a later turn.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shaded.ready(); }));
            // The accessible name must be the text as it was given, even though the name is drawn
            // by a shader.
            EXPECT_EQ(names[0]->accessibleName(), longNames ? "Annabelle Oyelaran-Kristoffersen" : "ann");
            // The names' masks are the root's, one cache for the client.
            ASSERT_TRUE(g.root->cosmetics().masks);
            EXPECT_GE(g.root->cosmetics().masks->size(), 3);
            g.save(QStringLiteral("cosmetics-shaded-%1-%2").arg(longNames ? u"long" : u"short", QString::fromUtf8(look.name)));
        }
}

} // namespace
} // namespace stelvane::admin
