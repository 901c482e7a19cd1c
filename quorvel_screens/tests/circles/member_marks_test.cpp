/*
 * Puts circle member rows in a themed test window and checks what stands beside the name or takes
 * its place. One test answers the verification lookup from a local coroutine, waits for the badge
 * to turn verified and then measures its distance from the name in both reading directions. The
 * other walks a table of plate ids and window widths and checks whether a tag or the plain label
 * shows, and that the tag stays within the row. Parts of a row are found by type or object name,
 * so renaming those objects breaks the tests.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

namespace quorvel {
namespace {

// A member with a verified number carries the mark right after the name, in
// either reading direction; one without carries none.
TEST(CircleMemberRow, TheVerifiedMarkFollowsTheNameOfAVerifiedMember) {
    const QString ann = QString(32, u'a'), bo = QString(32, u'b');
    // An id is put in the first set only if it was asked about and equals ann; bo is left out of
    // every answer. The object stands outside the loop because the rows of both passes hold a
    // pointer to it.
    VerifiedNumbers numbers([ann](QStringList ids, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        QSet<QString> yes;
        if (ids.contains(ann))
            yes.insert(ann);
        co_return std::pair<QSet<QString>, QSet<QString>>{yes, {}};
    });
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        brisomar::testing::Themed ui;
        ui.window.setLayoutDirection(direction);
        const auto rowFor = [&](const QString &id, const QString &name) {
            CirclePerson p;
            p.id = id;
            p.name = name;
            return ui.add(new CircleMemberRow(p, {}, &numbers, [] {}));
        };
        CircleMemberRow *verified = rowFor(ann, QStringLiteral("Ann"));
        CircleMemberRow *plain = rowFor(bo, QStringLiteral("Bo"));
        ui.show();
        auto *mark = verified->findChild<faces::VerifiedBadge *>();
        ASSERT_NE(mark, nullptr);
        // The answer comes from a coroutine, so the badge is polled while events run, not read
        // straight after show.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mark->verified(); }, 40000));
        QApplication::processEvents();
        // Read after ann's badge has turned, since before any answer a false here would prove
        // little.
        EXPECT_FALSE(plain->findChild<faces::VerifiedBadge *>()->verified());
        auto *name = verified->findChild<QLabel *>(QStringLiteral("circle-member-name"));
        ASSERT_NE(name, nullptr);
        // From the name's last letter to the mark: the line's spacing, not the row's rest.
        const int text = name->fontMetrics().horizontalAdvance(name->text());
        // Left to right, a name at x 40 with 24 of text and a mark at x 70 give 70 - 64 = 6. Right
        // to left, the text ends at the label's right edge: a label at 100, 50 wide, starts its
        // text at 126, and a mark at 104, 16 wide, again leaves 6.
        const int gap = direction == Qt::LeftToRight ? mark->x() - (name->x() + text)
                                                     : (name->x() + name->width() - text) - (mark->x() + mark->width());
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, 12) << "the mark stands apart from the name";
    }
}

// A member wearing a plate shows the name on it, fitted into the row; a plate
// id that names no style shows the plain name.
TEST(CircleMemberRow, AWornPlateCarriesTheNameAndFitsTheRow) {
    VerifiedNumbers numbers([](QStringList, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        co_return std::pair<QSet<QString>, QSet<QString>>{};
    });
    const QString plate = plates::builtInStyles().first()->id;
    // The first style that stands out of its line, or an empty id if there is none; the loop below
    // skips a case with an empty id.
    const QString tall = [] {
        for (const plates::StyleRef &s : plates::builtInStyles())
            if (plates::NameTag::standsOutOf(s->id))
                return s->id;
        return QString();
    }();
    struct Case {
        QString plate;
        int width;
        bool plated;
    };
    const QList<Case> cases = {{plate, 360, true}, {plate, 120, true}, {tall, 360, true}, {QStringLiteral("no-such-plate"), 360, false}};
    for (const Case &c : cases) {
        if (c.plate.isEmpty())
            continue;
        brisomar::testing::Themed ui;
        CirclePerson p;
        p.id = QString(32, u'c');
        p.name = QStringLiteral("Annabelle Longname");
        p.plate = c.plate;
        p.here = true;
        CircleMemberRow *row = ui.add(new CircleMemberRow(p, {}, &numbers, [] {}));
        ui.window.resize(c.width, 200);
        ui.show();
        QApplication::processEvents();
        auto *tag = row->findChild<plates::NameTag *>(QStringLiteral("circle-member-plate-") + p.id);
        auto *name = row->findChild<QLabel *>(QStringLiteral("circle-member-name"));
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(c.plate.toStdString() + " at " + std::to_string(c.width));
        if (!c.plated) {
            EXPECT_EQ(tag, nullptr);
            EXPECT_TRUE(name->isVisible());
            continue;
        }
        ASSERT_NE(tag, nullptr);
        EXPECT_TRUE(tag->isVisible());
        EXPECT_FALSE(name->isVisible());
        EXPECT_EQ(tag->name(), p.name);
        // Scaled down, never cut: the whole plate stands inside the row.
        EXPECT_LE(tag->sizeHint().width(), row->width());
        EXPECT_LE(tag->geometry().right(), row->width());
        if (plates::NameTag::standsOutOf(c.plate)) {
            // A plate that stands out must not make its line taller: the holder stays at 34 and
            // the tag fits within it.
            EXPECT_EQ(tag->parentWidget()->height(), 34);
            EXPECT_LE(tag->height(), 34);
        }
    }
}

} // namespace
} // namespace quorvel
