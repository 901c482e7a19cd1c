// A search keystroke in a circle settings members tab of 1,000 members, from
// the new text to the painted list, beside the same names in a QListView
// over a QSortFilterProxyModel (the goal: within 2× of it). Each round types
// the next of a few queries, lets the posted layouts run, and paints the
// window once; both sides alike.
// A role dragged down and up the ladder of 30 roles, one pointer step and
// one painted frame a round (the parts the move made dirty, as the window
// paints them); the longest frame against the 16 ms budget (the goal:
// under half of it).
#include "brisomar/src/components/field_core.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/reorder_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

const QStringList kQueries{QStringLiteral("mem"), QStringLiteral("me"), QStringLiteral("member 1"), QString(),
                           QStringLiteral("9")};

QStringList memberNames() {
    QStringList out;
    for (int i = 0; i < 1000; ++i)
        out << QStringLiteral("Member %1").arg(i);
    return out;
}

void MembersTabSearch(benchmark::State &state) {
    Circles circles;
    Circle club;
    club.seed = QString(64, 'b');
    club.manifest.name = QStringLiteral("Tea house");
    // The owner's view: every section.
    const auto owner = stelvane::crypto::NetKeys::generate();
    club.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
    club.manifest.owner = club.owner;
    CirclesTestAccess::put(circles, club);
    CirclesTestAccess::signAs(circles, std::make_shared<stelvane::crypto::KeysSigner>(owner));
    std::vector<CirclePerson> people;
    for (const QString &name : memberNames()) {
        CirclePerson p;
        p.id = name;
        p.name = name;
        people.push_back(p);
    }
    circle_settings::CircleSettingsServices s;
    s.circles = &circles;
    s.people = [&people](const Circle &) { return people; };
    QWidget window;
    auto *outer = new QGridLayout(&window);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    outer->addWidget(theme);
    auto *page = new CircleSettingsPage(club.seed, s, circle_settings::Section::members);
    theme->setContent(page);
    window.resize(1000, 800);
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        stelvane::view::pumpFrames(1);
    }
    auto *field = page->findChild<brisomar::BrisomarFieldCore *>(QStringLiteral("circle-members-search"));
    if (!field) {
        state.SkipWithError(page->wide() ? "no search field" : "not wide");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        brisomar::BrisomarFieldHandle(field).setValue(kQueries[round++ % kQueries.size()]);
        QApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(MembersTabSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProxyListSearch(benchmark::State &state) {
    QStringListModel names(memberNames());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&names);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView view;
    view.setModel(&proxy);
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(kQueries[round++ % kQueries.size()]);
        QApplication::processEvents();
        view.repaint();
    }
}
BENCHMARK(ProxyListSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void RoleDragFrame(benchmark::State &state) {
    Circles circles;
    Circle club;
    club.seed = QString(64, 'c');
    const auto owner = stelvane::crypto::NetKeys::generate();
    club.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("Tea house"), .owner = club.owner, .version = 1});
    std::vector<CircleRole> roles;
    for (int i = 0; i < 30; ++i)
        roles.push_back(CircleRole::make(QStringLiteral("Role %1").arg(i), circleHues().at(i % 12)));
    m.extra = m.withRoles({.roles = roles});
    club.manifest = m;
    CirclesTestAccess::put(circles, club);
    CirclesTestAccess::signAs(circles, std::make_shared<stelvane::crypto::KeysSigner>(owner));
    circle_settings::CircleSettingsServices s;
    s.circles = &circles;
    QWidget window;
    auto *outer = new QGridLayout(&window);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    outer->addWidget(theme);
    auto *page = new CircleSettingsPage(club.seed, s, circle_settings::Section::roles);
    theme->setContent(page);
    window.resize(1000, 800);
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        stelvane::view::pumpFrames(1);
    }
    auto *list = page->findChild<kit::ReorderRows *>(QStringLiteral("circle-roles-list"));
    if (!list || list->rows().isEmpty()) {
        state.SkipWithError("no role ladder");
        return;
    }
    const double h = list->rows()[0]->height();
    list->beginDrag(0, h / 2);
    double y = h / 2, step = h / 3, longest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        y += step;
        if (y > h * 29 || y < h / 2)
            step = -step;
        list->dragTo(y);
        // The frame as the window paints it: what the move made dirty.
        QApplication::processEvents();
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
    }
    list->endDrag();
    state.counters["longest_ms"] = longest;
    state.counters["budget_share"] = longest / 16.0;
}
BENCHMARK(RoleDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
