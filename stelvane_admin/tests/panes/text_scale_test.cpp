// At 150 % text, through the console's real root: the design kit's fields
// and segmented controls, the discs and the person dots grow with the text.
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/panes/pane_parts.h"

#include "stelvane_admin/tests/common/app_gallery.h"

#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::ShotLook;

struct Grown {
    double fieldFont = 0, fieldHeight = 0, segmentFont = 0, segmentHeight = 0, disc = 0, dot = 0;
};

Grown grownAt(int percent) {
    AppShot shot(ShotLook{QStringLiteral("dark"), 1, percent});
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *input = new brisomar::BrisomarInput;
    input->setInitialText(QStringLiteral("Ann"));
    v->addWidget(input);
    auto *tabs = new brisomar::BrisomarSegmentedControl;
    tabs->setOptions({brisomar::BrisomarSegmentedOption{QStringLiteral("chats"), QStringLiteral("Chats")},
                      brisomar::BrisomarSegmentedOption{QStringLiteral("settings"), QStringLiteral("Settings")}});
    v->addWidget(tabs, 0, Qt::AlignLeft);
    auto *disc = new AdminDisc(stelvane::icons::lucide::users, QColor(0x8FC1E3), 30);
    v->addWidget(disc);
    auto *dot = new PersonDot(QString(32, 'a'), QStringLiteral("Ann"), 24, false);
    v->addWidget(dot);
    v->addStretch();
    shot.put(page);
    shot.show();
    Grown g;
    g.fieldFont = input->lineEdit()->font().pixelSize();
    g.fieldHeight = input->sizeHint().height();
    g.segmentFont = tabs->sizeHint().width(); // the labels' widths
    g.segmentHeight = tabs->sizeHint().height();
    g.disc = disc->width();
    g.dot = dot->sizeHint().width();
    return g;
}

TEST(TextScale, KitControlsDiscsAndDotsGrowWithTheText) {
    const Grown plain = grownAt(100), large = grownAt(150);
    const struct {
        const char *what;
        double at100, at150;
    } rows[] = {{"field text", plain.fieldFont, large.fieldFont},
                {"field height", plain.fieldHeight, large.fieldHeight},
                {"segment labels", plain.segmentFont, large.segmentFont},
                {"segment height", plain.segmentHeight, large.segmentHeight},
                {"disc", plain.disc, large.disc},
                {"person dot", plain.dot, large.dot}};
    for (const auto &r : rows) {
        ASSERT_GT(r.at100, 0) << r.what;
        EXPECT_GE(r.at150, r.at100 * 1.5 * 0.85) << r.what << ": " << r.at100 << " at 100 %, " << r.at150 << " at 150 %";
    }
}

} // namespace
} // namespace stelvane::admin
