// The remembering label answers as a plain one, and follows every change
// that alters its shape.

#include "quorvel_screens/kit/wrap_label.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

QString wrapLongWords() {
    return QStringLiteral("Every few seconds this device says it is here in a way only your own devices and your "
                          "friends' can recognise.");
}

TEST(WrapLabel, AnswersAsAPlainLabelAndFollowsItsChanges) {
    WrapLabel remembered(wrapLongWords());
    QLabel plain(wrapLongWords());
    for (QLabel *l : {static_cast<QLabel *>(&remembered), &plain})
        l->setWordWrap(true);
    const auto same = [&](const char *when) {
        for (int w : {40, 120, 300, 800})
            EXPECT_EQ(remembered.heightForWidth(w), plain.heightForWidth(w)) << when << " at " << w;
        EXPECT_EQ(remembered.sizeHint(), plain.sizeHint()) << when;
        EXPECT_EQ(remembered.minimumSizeHint(), plain.minimumSizeHint()) << when;
    };
    same("at first");
    same("asked again");
    const int before = remembered.heightForWidth(120);
    // Each change is seen: a shorter text, a bigger font, margins, no wrapping.
    remembered.setText(QStringLiteral("Short"));
    plain.setText(QStringLiteral("Short"));
    same("with a new text");
    EXPECT_LT(remembered.heightForWidth(120), before);
    QFont big = remembered.font();
    big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 3 : 40);
    remembered.setFont(big);
    plain.setFont(big);
    same("with a bigger font");
    remembered.setContentsMargins(10, 20, 10, 20);
    plain.setContentsMargins(10, 20, 10, 20);
    same("with margins");
    remembered.setWordWrap(false);
    plain.setWordWrap(false);
    same("unwrapped");
    // Two labels with the same words answer alike.
    WrapLabel other(QStringLiteral("Short"));
    other.setFont(big);
    other.setContentsMargins(10, 20, 10, 20);
    EXPECT_EQ(other.sizeHint(), plain.sizeHint());
}

} // namespace
} // namespace quorvel::kit
