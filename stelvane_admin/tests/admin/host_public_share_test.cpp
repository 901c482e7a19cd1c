// Sharing the hosted relay with everyone, from the started console's Host
// Relay page: a choice that could not be written is said, and the switch
// goes back to what is in force.

#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_admin/client_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

namespace rh = quorvel::relay_host;

// One object name can belong to several widgets at once, a hidden one among them, so hidden
// matches are passed over and the first visible one is taken. With no visible match the result is
// nullptr, which callers poll on until the page has built its row.
template <typename T>
T *shownPublicShareNamed(QWidget *in, const QString &name) {
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Scrolled into view, then pressed at its middle once the pointer finds it
// there (a page slides in first).
void clickPublicSharePart(QWidget *w) {
    // Both are written by the polling lambda below and read again by the click, so the press goes
    // to the widget and point that the last, successful poll found.
    QWidget *hit = nullptr;
    QPoint at;
    const auto reached = [&] {
        // The climb goes through all ancestors, so when scroll areas are nested each of them
        // brings the widget into view.
        for (QObject *o = w->parent(); o; o = o->parent())
            if (auto *area = qobject_cast<QScrollArea *>(o))
                area->ensureWidgetVisible(w, 0, 0);
        QWidget *top = w->window();
        at = w->mapTo(top, w->rect().center());
        hit = top->childAt(at);
        // childAt gives the deepest child, often a label inside the row, so a descendant counts as
        // a hit. A page or sheet still lying over the row gives another widget, and the poll goes
        // on.
        return hit && (hit == w || w->isAncestorOf(hit));
    };
    ASSERT_TRUE(stelvane::testing::pumpUntil(reached, 5000)) << w->objectName().toStdString();
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(w->window(), at));
}

QStringList publicShareToasts() {
    QStringList out;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *t : top->findChildren<brisomar::BrisomarToast *>())
            out << t->message()->text();
    return out;
}

TEST(AdminMainHostPublicShare, AChoiceThatCannotBeKeptIsSaidAndTheSwitchGoesBack) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        rh::RelayHost *host = rh::hostedBy(*core.net);
        ASSERT_TRUE(host && core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        // Limits are set before the relay is turned on, and setLimits answers with something false
        // when it succeeded. This first write also creates the file that is swapped for a folder
        // further down.
        rh::HostLimits::Fields f;
        f.disk = 20'000'000'000LL;
        f.resetDay = 1;
        ASSERT_FALSE(stelvane::testing::waitFor(host->setLimits(rh::HostLimits(f))));
        stelvane::testing::waitFor(host->setOn(true));
        ASSERT_TRUE(host->on());
        ASSERT_FALSE(host->sharePublic());

        core.client->shell()->settings(QStringLiteral("host-relay"));
        quorvel::kit::SettingRow *reach = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            reach = shownPublicShareNamed<quorvel::kit::SettingRow>(client, QStringLiteral("host-reach-more"));
            return reach != nullptr;
        }, 20000));
        clickPublicSharePart(reach);
        QPointer<brisomar::BrisomarSwitch> toggle;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            QWidget *row = shownPublicShareNamed<QWidget>(client, QStringLiteral("host-public-share"));
            toggle = row ? row->findChild<brisomar::BrisomarSwitch *>() : nullptr;
            return toggle && toggle->isVisible();
        }, 20000));
        ASSERT_FALSE(toggle->value());

        // A folder where the limits file goes: the next write of it fails.
        const QString file = rh::relayLimitsFile(*rh::RelayHost::defaultFolder(dir.filePath("admin")));
        // The file must be there before it is removed: were the path another than the relay
        // writes, the folder would block nothing and the test would prove nothing.
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkpath(file));

        clickPublicSharePart(toggle);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (const QString &t : publicShareToasts())
                if (t.startsWith(QStringLiteral("Its limits couldn't be kept: ")))
                    return true;
            return false;
        }, 10000)) << publicShareToasts().join(u'|').toStdString();
        // The relay's own state is asked as well as the switch, since a switch could go back while
        // the relay stayed shared.
        EXPECT_FALSE(host->sharePublic());
        // The switch shown (the same or a rebuilt one) is off again.
        QWidget *row = shownPublicShareNamed<QWidget>(client, QStringLiteral("host-public-share"));
        auto *shown = row ? row->findChild<brisomar::BrisomarSwitch *>() : nullptr;
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->value());
    });
}

} // namespace
} // namespace stelvane::admin
