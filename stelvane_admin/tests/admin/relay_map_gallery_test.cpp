// The relay map and the use-this-relay sheet, rendered through the client's
// window for the gallery: light and dark, 2x, 150 % text, right to left.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/relay_choice_screens/decide_relay.h"
#include "quorvel_messaging/relay_choice_screens/relay_web.h"
#include "quorvel_messaging/shell/app_shell.h"
#include "quorvel_messaging/shell/keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Each step moves the fake clock 16 ms, draws the frames due and then handles the events these
// posted, so a layout asked for in one step is done before the next. The 40 steps make 640 ms of
// the fake clock's time, whatever the machine's speed.
void settleRelayShots(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

// Answers from every relay but two, each seeing a few others.
std::map<QString, quorvel::MeshAnswer> manyAnswers() {
    const auto &all = quorvel::official_relays::all();
    std::map<QString, quorvel::MeshAnswer> out;
    for (int i = 0; i < 20; ++i) {
        // Relays 4 and 13 get no entry at all, so the map holds 18 answers; the ask handler in the
        // test turns a missing code into no answer.
        if (i == 4 || i == 13)
            continue;
        stelvane::Json mesh = stelvane::Json::parse(R"({"links":[]})");
        // The index wraps only where the relay is picked; the up flag and the time use j as it is.
        // For i = 19, j is 20, 22 and 26: links to relays 0, 2 and 6, the first down as 20 % 5 is
        // 0, with 50, 52 and 56 ms.
        for (int j : {i + 1, i + 3, i + 7})
            mesh["links"].push_back({{"url", all[j % 20].hub().toStdString()}, {"up", j % 5 != 0}, {"ms", 30 + j}});
        // Times rise by 9 from 20 ms at relay 0 to 191 ms at relay 19, but relay 17 has 520 in
        // place of 173, far slower than the rest.
        out[all[i].code] = quorvel::MeshAnswer{mesh, i == 17 ? 520 : 20 + 9 * i};
    }
    return out;
}

TEST(RelayMapGallery, MapAndSheetThroughTheClientWindow) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool answers;
        bool sheet;
    };
    const Shot shots[] = {
        {"relay-map-light", "light", 1, 100, false, {1100, 760}, true, false},
        {"relay-map-dark-2x", "dark", 2, 100, false, {1100, 760}, true, false},
        {"relay-map-light-150", "light", 1, 150, false, {1100, 760}, true, false},
        {"relay-map-dark-rtl-none", "dark", 1, 100, true, {1100, 760}, false, false},
        {"relay-map-narrow-light", "light", 1, 100, false, {420, 760}, true, false},
        {"relay-sheet-light", "light", 1, 100, false, {1100, 760}, true, true},
        {"relay-sheet-dark-150-rtl", "dark", 2, 150, true, {420, 760}, true, true},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        // The host is given pointers into shot, so it is declared after it and destroyed before it
        // at the end of each turn.
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleRelayShots(clock);
        host.shell()->settings(QStringLiteral("appearance"));
        settleRelayShots(clock);

        quorvel::OfficialRelays official;
        const auto answers = manyAnswers();
        // The handler holds answers and s by reference and finishes without waiting on anything;
        // both stand until the turn ends. With s.answers false every relay is unanswered, which
        // gives the map with no data.
        official.ask = [&](quorvel::OfficialRelay relay) -> QCoro::Task<std::optional<quorvel::MeshAnswer>> {
            if (!s.answers)
                co_return std::nullopt;
            auto it = answers.find(relay.code);
            co_return it == answers.end() ? std::nullopt : std::optional<quorvel::MeshAnswer>(it->second);
        };
        official.hidden = [] { return false; };
        quorvel::RelayWebSources sources;
        sources.official = &official;
        const QString hub = quorvel::official_relays::all()[7].hub(); // London
        sources.hubUrl = [hub] { return hub; };
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("relay-map-page"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new quorvel::RelayWeb(sources, false, false));
        auto *compact = new quorvel::RelayWeb(sources, true, true);
        compact->setFixedHeight(112);
        column->addWidget(compact);
        column->addStretch();
        stelvane::view::Navigator *nav = host.shell()->paneNavigator();
        ASSERT_TRUE(nav);
        quorvel::kit::common::pushOn(nav, nav, page);
        settleRelayShots(clock);
        // The page's own ground, as the settings pages have.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(page)) {
            // Reached only when a theme is found for the page, which is asked for once the page is
            // in the window; otherwise the page keeps its own palette.
            QPalette pal = page->palette();
            pal.setColor(QPalette::Window, t->color(QStringLiteral("app-paper")));
            page->setPalette(pal);
            page->setAutoFillBackground(true);
        }
        settleRelayShots(clock);
        if (s.sheet) {
            quorvel::RelayCheck check;
            check.hosted = true;
            check.pass = true;
            check.relay = quorvel::HubRelay{};
            check.relay->federates = true;
            // The task is kept and not waited for, so that the frames can be pumped and the
            // picture taken while the sheet stands open.
            auto task = quorvel::relay_host_section::decideRelay(page, QStringLiteral("ws://192.168.1.20:7788/hub"),
                                                                  check, hub);
            Q_UNUSED(task);
            settleRelayShots(clock);
        }
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
