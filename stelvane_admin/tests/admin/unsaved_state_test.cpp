// The started console on a full disk: what comes in is said to be unsaved,
// kept and written once there is room; closing asks; a restart finds it.
// And sealed files damaged on disk are set aside and said at the next start.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "stelvane_admin/unsaved_state.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_screens/kit/choices.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

const QString kAnaSaid = QStringLiteral("hello ben, it\u2019s ana");

// The started console's own window (the one holding its root).
QWidget *unsavedConsoleWindow() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<QWidget *>(QStringLiteral("admin-root")))
            return top;
    return nullptr;
}

// The words of the toast on screen in the window; empty for none.
QString unsavedToastIn(QWidget *window) {
    auto *provider = window ? window->findChild<brisomar::BrisomarToastProvider *>() : nullptr;
    const auto current = provider ? provider->current() : std::nullopt;
    return current && current->showing ? current->message : QString();
}

quorvel::kit::ChoiceSheet *unsavedSheetIn(QWidget *window) {
    for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (s->isVisible())
            return s;
    return nullptr;
}

bool sheetSays(quorvel::kit::ChoiceSheet *sheet, const QString &words) {
    for (auto *label : sheet->findChildren<QLabel *>())
        if (label->text().contains(words))
            return true;
    return false;
}

qint64 bytesUnder(const QString &folder) {
    qint64 used = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        used += it.fileInfo().size();
    }
    return used;
}

std::shared_ptr<quorvel::StandaloneCalls> callsOf(ClientCore &core) {
    return std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
}

TEST(UnsavedState, WhatCameInOnAFullDiskIsSaidKeptAndFoundAfterARestart) {
    stelvane::FileFaultScope faults;
    QTemporaryDir dir;
    const QString folder = dir.filePath("admin");
    aConsoleOn(folder, [&](ClientCore &core) {
        const auto calls = callsOf(core);
        QWidget *window = unsavedConsoleWindow();
        ASSERT_NE(window, nullptr);
        window->resize(1100, 720);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        stelvane::testing::waitFor(calls->writesFinished());

        // The disk is full; ana's words come in and the friends' log keeps them.
        FileFaults::limitSpace(folder, bytesUnder(folder) / 2);
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ana"), kAnaSaid, 1000, "m-1"));
        core.state->keep(QStringLiteral("friends_log"), QStringLiteral("[\"m-1\"]"));
        core.state->keep(QStringLiteral("since_last"), QStringLiteral("1000"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return calls->unwritten(); }));
        EXPECT_FALSE(stelvane::testing::readFile(folder + "/account/standalone.json").contains("friends_log"));
        // Said in the window, in words, and in the client's.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedToastIn(window) == unsavedWords(); }));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedToastIn(client) == unsavedWords(); }));
        client->resize(1100, 720);
        reach::pictures(client, *core.state, {reach::looks()[3]}, QStringLiteral("client-unsaved-toast"));
        reach::pictures(window, *core.state, {reach::looks().front(), reach::looks().back()},
                        QStringLiteral("console-unsaved-toast"));

        // Closing the window asks first; Escape keeps the console open.
        EXPECT_FALSE(window->close());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = unsavedSheetIn(window)) != nullptr; }));
        EXPECT_TRUE(sheetSays(sheet, QStringLiteral("isn\u2019t saved")));
        reach::pictures(window, *core.state, reach::looks(), QStringLiteral("console-unsaved-question"));
        QTest::keyClick(unsavedSheetIn(window), Qt::Key_Escape);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedSheetIn(window) == nullptr; }));
        EXPECT_TRUE(window->isVisible());
        // Asked again, "Save again" on a disk still full keeps it open and says so.
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = unsavedSheetIn(window)) != nullptr; }));
        sheet->choose(0);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedSheetIn(window) == nullptr; }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(calls->unwritten());

        // Space comes back: the kept state is written without another change.
        FileFaults::clear();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !calls->unwritten(); }, 15000));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedToastIn(window) == savedAgainWords(); }));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    aConsoleOn(folder, [&](ClientCore &core) {
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ana")}));
        const QList<quorvel::Message> said = stelvane::testing::waitFor(core.phone->messages(thread));
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said.first().body, kAnaSaid);
        EXPECT_EQ(core.state->choice(QStringLiteral("friends_log"), {}), QStringLiteral("[\"m-1\"]"));
        EXPECT_EQ(core.state->choice(QStringLiteral("since_last"), {}), QStringLiteral("1000"));
    });
}

// Sealed files damaged at their start: the console starts at once on its
// own identity, reads its secrets' own values, keeps the damaged files aside
// and says so in the window. A secret damaged further in reads as none.
TEST(UnsavedState, DamagedSealedFilesAreSetAsideAndSaidAtTheNextStart) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("admin");
    const QString account = folder + "/account/";
    QString id;
    aConsoleOn(folder, [&](ClientCore &core) {
        id = core.net->me().value_or(QString());
        stelvane::testing::waitFor(core.phone->secretKeep(QStringLiteral("kept words"), QStringLiteral("apple pear")));
        stelvane::testing::waitFor(core.phone->secretKeep(QStringLiteral("lost words"), QStringLiteral("plum fig")));
    });
    ASSERT_FALSE(id.isEmpty());
    const QString kept = account + quorvel::StandaloneFiles::secretFileName(QStringLiteral("kept words"));
    const QString lost = account + quorvel::StandaloneFiles::secretFileName(QStringLiteral("lost words"));
    for (const QString &path : {account + "identity.key", kept, lost}) {
        QByteArray bytes = stelvane::testing::readFile(path);
        ASSERT_GT(bytes.size(), 20);
        bytes.replace(0, 4, QByteArray(4, '\x7f'));
        if (path == lost)
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x01);
        ASSERT_TRUE(stelvane::testing::writeFile(path, bytes));
    }
    stelvane::LogCapture log;
    aConsoleOn(folder, [&](ClientCore &core) {
        EXPECT_EQ(core.net->me().value_or(QString()), id);
        EXPECT_EQ(stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("kept words"))),
                  QStringLiteral("apple pear"));
        EXPECT_EQ(stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("lost words"))), std::nullopt);
        QWidget *window = unsavedConsoleWindow();
        ASSERT_NE(window, nullptr);
        window->resize(1100, 720);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return unsavedToastIn(window).contains(u"kept aside"); }));
        reach::pictures(window, *core.state, {reach::looks().front()}, QStringLiteral("console-set-aside-toast"));
    });
    for (const QString &path : {account + "identity.key", kept, lost})
        EXPECT_EQ(QDir(account).entryList({QFileInfo(path).fileName() + ".bad-*"}, QDir::Files).size(), 1)
            << path.toStdString();
    EXPECT_FALSE(log.contains(u"sealed the plain file"));
    EXPECT_FALSE(log.contains(u"asked whether to make a new network identity"));
}

} // namespace
} // namespace stelvane::admin
