// While the console is on a circle's relays, the relay page's first section
// says so, its users icon drawn in the warning colour. The page's address
// field says its problem in the interface's language.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/relay_page.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/tokens/theme_scope.h"

#include "brisomar/src/components/text_field.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/words.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Pixels of the image of the colour's hue, strongly coloured: the icon's
// strokes are thin and blended with the chip's ground at their edges.
int pixelsOfHue(const QImage &image, const QColor &colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Reads one pixel at a time in the image's own pixels, so a picture grabbed on a
            // scaled display yields a higher count than at scale 1. An empty image skips both
            // loops and gives 0.
            const QColor c = image.pixelColor(x, y);
            // Hue runs round a circle of 360 degrees, so the plain difference can go the long way
            // about. Hues 355 and 5 are 350 apart here, and the smaller of 350 and 10 passes the
            // limit of 12 below. Greys are dropped by the saturation check, whatever hue Qt
            // reports for them.
            const int apart = std::abs(c.hsvHue() - colour.hsvHue());
            if (c.hsvSaturation() > 120 && c.value() > 80 && std::min(apart, 360 - apart) <= 12)
                ++n;
        }
    return n;
}

TEST(StartedReach, OnACirclesRelaysTheRelayPageSaysSoWithTheIconInTheWarningColour) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("admin"));
    // An earlier run left the device on a circle's relay.
    nlohmann::ordered_json state;
    // The setting is JSON text held as a string inside the outer object, so dump() escapes its
    // quotes. Written as a nested object it would be a value of another type.
    state["prefs"]["net_circle_fallback"] =
        R"({"circle":"c1","name":"Hikers","from":"wss://relay.example.org/hub","to":"ws://127.0.0.1:9/hub"})";
    // The state must be on disk before aConsoleOn gets the folder: the first check in the body
    // already expects the fallback to be in force.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/account")));
    ASSERT_TRUE(testing::writeFile(folder + QStringLiteral("/account/standalone.json"),
                                   QByteArray::fromStdString(state.dump())));
    aConsoleOn(folder, [](ClientCore &core) {
        ASSERT_TRUE(core.fallback && core.fallback->onCircle());
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        quorvel::kit::SettingRow *row = nullptr;
        // Looks the row up afresh on each pass, as the page may not be built yet. The chip needs a
        // width too: a grab of a chip with no size has no pixels to count.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("relay-circle-fallback"));
            return row && row->isVisible() && row->chip() && row->chip()->width() > 0;
        }));
        EXPECT_EQ(row->row().title, QStringLiteral("On Hikers's relays"));
        // The tokens are read from the chip itself, so the expected colour belongs to the theme
        // the chip is drawn in.
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(row->chip());
        ASSERT_TRUE(tokens);
        const QColor warning = quorvel::kit::app_colors::warn(*tokens);
        const QImage chip = row->chip()->grab().toImage();
        EXPECT_GT(pixelsOfHue(chip, warning), 8) << "no stroke of the users icon is in the warning colour";
    });
}

TEST(StartedReach, TheRelayAddressFieldSaysItsProblemInTheInterfacesLanguage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath(QStringLiteral("admin")), [](ClientCore &core) {
        const QString english =
            QStringLiteral("That isn't a relay server's address. It looks like relay.example.com or "
                           "wss://relay.example.com/hub.");
        const QString german = QStringLiteral("Das ist keine Adresse eines Relais. Sie sieht aus wie relay.example.com.");
        // Compares the whole sentence, so any change to the page's wording passes through
        // untranslated and fails the last check. Both strings are captured by value, which lets
        // the function outlive this block.
        stelvane::words::setTranslator([=](const QString &text) { return text == english ? german : text; });
        // Its destructor clears the translator however the lambda ends, including the early return
        // of a failed ASSERT, so the German words do not leak into later tests.
        struct Untranslated {
            ~Untranslated() { stelvane::words::setTranslator({}); }
        } untranslated;
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        quorvel::network::RelayAddressField *field = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            field = client->findChild<quorvel::network::RelayAddressField *>(QStringLiteral("relay-address-box"));
            return field && field->isVisible();
        }));
        QLineEdit *edit = field->input()->lineEdit();
        // With the old text selected, the typed keys replace it instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("not a relay"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The label is looked up once, right after Return, so it must exist by then. Its showing
        // may come later and is waited for.
        auto *problem = field->findChild<QLabel *>(QStringLiteral("relay-problem"));
        ASSERT_TRUE(problem);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return problem->isVisible(); }));
        EXPECT_EQ(problem->text().toStdString(), german.toStdString());
    });
}

} // namespace
} // namespace stelvane::admin
