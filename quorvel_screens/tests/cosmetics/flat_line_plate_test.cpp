/*
 * Builds one FlatLine with a name plate and one without, then checks which widget in the head
 * shows the name: the NameTag made by the callback or the plain label.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/me/plates/name_tag.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace quorvel::plates {
namespace {

QWidget *platedLineBody(QWidget *, double) { return new QLabel(QStringLiteral("hello")); }

TEST(FlatLinePlate, TheHeadShowsTheNameOnItsPlate) {
    brisomar::testing::Themed ui;
    kit::FlatLineFields f;
    f.name = QStringLiteral("ann");
    f.time = QDateTime::currentDateTime();
    f.startsGroup = true;
    f.body = platedLineBody;
    f.namePlate = QStringLiteral("rocket");
    f.nameTag = [](const QString &name, const QString &plate, const QFont &font, const QColor &ink) -> QWidget * {
        return new NameTag(name, plate, NameTextStyle::of(font, ink));
    };
    auto *plated = ui.add(new kit::FlatLine(f));
    // The nameTag callback stays set, so the empty plate alone must keep a tag out of the second
    // line.
    f.namePlate.clear();
    auto *plain = ui.add(new kit::FlatLine(f));
    // isVisible() is false until the window is shown, so this comes before the checks.
    ui.show();
    auto *tag = plated->head()->findChild<NameTag *>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->shown(), NameTag::Shown::full);
    EXPECT_EQ(tag->accessibleName(), "ann");
    EXPECT_TRUE(tag->isVisible());
    // The label must still exist beside the tag, only hidden, as the lookup is dereferenced.
    EXPECT_FALSE(plated->head()->findChild<QLabel *>(QStringLiteral("flat-line-name"))->isVisible());
    EXPECT_FALSE(plain->head()->findChild<NameTag *>());
    EXPECT_TRUE(plain->head()->findChild<QLabel *>(QStringLiteral("flat-line-name"))->isVisible());
}

} // namespace
} // namespace quorvel::plates
