// The settings of the started console set a row's words at exact lines: the
// title at its face's own line box, the subtitle every sm × leading, at 1x
// and at 2x, opened with Ctrl+, and a press on a section of the list.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/line_box.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

// The list's row of a section, once shown and laid out.
brisomar::BrisomarPressable *shownSectionPress(QWidget *client, const QString &id) {
    for (auto *row : client->findChildren<QWidget *>(QStringLiteral("settings-row-") + id))
        if (auto *press = row->findChild<brisomar::BrisomarPressable *>(QStringLiteral("settings-row-press"));
            press && press->isVisible() && press->width() > 0)
            return press;
    return nullptr;
}

// The shown rows that carry words under their title.
QList<quorvel::kit::SettingRow *> shownRowsWithWords(QWidget *client) {
    QList<quorvel::kit::SettingRow *> out;
    for (auto *row : client->findChildren<quorvel::kit::SettingRow *>())
        if (row->isVisible() && row->subtitleLabel() && row->subtitleLabel()->height() > 0)
            out << row;
    return out;
}

TEST(StartedReach, SettingsRowsSetTheirWordsAtExactLinesAtOneAndTwoPixelsAPoint) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QSize size(1100, 760);
        brisomar::ViewData view;
        view.pixelRatio = ratio;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            QWidget *client = core.client ? core.client->open() : nullptr;
            ASSERT_TRUE(client);
            client->resize(size);
            client->show();
            client->activateWindow();
            QApplication::setActiveWindow(client);
            ASSERT_TRUE(pumpUntil([&] { return client->isActiveWindow(); }, 5000));
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : client;
            QTest::keyClick(to, Qt::Key_Comma, Qt::ControlModifier);
            brisomar::BrisomarPressable *section = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (section = shownSectionPress(client, QStringLiteral("appearance"))); }, 5000));
            QTest::mouseClick(section, Qt::LeftButton, {}, section->rect().center());
            // The pane's rows, words under their titles, once laid out and standing.
            ASSERT_TRUE(pumpUntil(
                [&] {
                    const auto rows = shownRowsWithWords(client);
                    return rows.size() >= 3 && std::all_of(rows.begin(), rows.end(), [](auto *row) {
                               QLabel *words = row->subtitleLabel();
                               return words->height() == words->heightForWidth(words->width());
                           });
                },
                5000));
            for (quorvel::kit::SettingRow *row : shownRowsWithWords(client)) {
                const QString title = row->titleLabel()->text();
                SCOPED_TRACE(title.toStdString());
                const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row);
                ASSERT_TRUE(t);
                EXPECT_EQ(t->css().linePixelRatio, ratio);
                const double scale = stelvane::view::textScaleAt(row);
                // The words under the title: one line every sm × leading.
                auto *words = qobject_cast<brisomar::ExactLinesText *>(row->subtitleLabel());
                ASSERT_TRUE(words);
                const double sm = t->fontSize(QStringLiteral("sm")) * scale;
                const double pitch = sm * t->len(QStringLiteral("brisomar-leading-sm"));
                const brisomar::ExactLinesLayout &box = words->box();
                EXPECT_DOUBLE_EQ(box.lineHeight(), pitch);
                ASSERT_GT(box.lineCount(), 0);
                EXPECT_EQ(words->height(), int(std::ceil(box.lineCount() * pitch)));
                for (int i = 1; i < box.lineCount(); ++i)
                    EXPECT_NEAR(words->baselineOfLine(i) - words->baselineOfLine(i - 1), pitch, 1e-6);
                // A title without a trail: the face's own line box at the
                // ratio, its baseline on the box's ascent past 1x.
                auto *head = qobject_cast<brisomar::ExactLinesText *>(row->titleLabel());
                if (!head || row->row().oneLine || row->row().titleTrail)
                    continue;
                const brisomar::TextStyle style =
                    quorvel::kit::pageText(*t, t->fontSize(QStringLiteral("md")) * scale, std::nullopt, std::nullopt,
                                           false, 0, QStringLiteral("medium"));
                const brisomar::LineBox lineBox = brisomar::normalLineBox(style, ratio);
                EXPECT_DOUBLE_EQ(head->box().lineHeight(), lineBox.height);
                EXPECT_EQ(head->box().baseline().has_value(), ratio != 1);
                if (ratio != 1) {
                    EXPECT_NEAR(head->baselineOfLine(0), lineBox.ascent, 1e-6);
                }
            }
        });
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

} // namespace
} // namespace stelvane::admin
