#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

namespace quorvel {
namespace {

// A member with a verified number carries the mark right after the name, in
// either reading direction; one without carries none.
TEST(CircleMemberRow, TheVerifiedMarkFollowsTheNameOfAVerifiedMember) {
    const QString ann = QString(32, u'a'), bo = QString(32, u'b');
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
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mark->verified(); }, 40000));
        QApplication::processEvents();
        EXPECT_FALSE(plain->findChild<faces::VerifiedBadge *>()->verified());
        auto *name = verified->findChild<QLabel *>(QStringLiteral("circle-member-name"));
        ASSERT_NE(name, nullptr);
        // From the name's last letter to the mark: the line's spacing, not the row's rest.
        const int text = name->fontMetrics().horizontalAdvance(name->text());
        const int gap = direction == Qt::LeftToRight ? mark->x() - (name->x() + text)
                                                     : (name->x() + name->width() - text) - (mark->x() + mark->width());
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, 12) << "the mark stands apart from the name";
    }
}

} // namespace
} // namespace quorvel
