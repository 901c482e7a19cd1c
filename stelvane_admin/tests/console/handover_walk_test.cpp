// Signing in from another device, through the started console against the
// project's relay on loopback (its directory the tests' fake): a phone hands
// the account to the console from its welcome, then the console hands it on
// to a new device from its profile settings.

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/handover_pages.h"
#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/handover.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/conversation_list/list_notices.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/memory_scan.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_view/navigator.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace stelvane::admin {
namespace {

using quorvel::HandoverPhase;
using quorvel::testing::kAddress;
using quorvel::testing::kWords;
using stelvane::testing::copiesInMemory;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

const QString kPassword = QStringLiteral("correct horse battery");

template <typename T>
T *shownIn(QWidget *in, const QString &key = {}) {
    T *found = nullptr;
    pumpUntil([&] {
        found = key.isEmpty() ? in->findChild<T *>() : in->findChild<T *>(key);
        return found && found->isVisible();
    });
    return found && found->isVisible() ? found : nullptr;
}

void clickOn(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The columns, in w's coordinates, where w draws anything of its own or of
// its children (no window background).
std::pair<int, int> inkColumns(QWidget *w) {
    QImage shot(w->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    w->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    int lo = shot.width(), hi = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if (qAlpha(row[x]) > 0) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    }
    return {lo, hi};
}

// A page's back button and title stand at its start edge: the left in
// left-to-right text, the right in right-to-left.
void expectAtStartEdge(QWidget *page, const QString &title, bool rtl) {
    auto *back = page->findChild<QWidget *>(QStringLiteral("handover-back"));
    ASSERT_TRUE(back && back->isVisible());
    const int backMiddle = back->mapTo(page, back->rect().center()).x();
    EXPECT_EQ(backMiddle > page->width() / 2, rtl) << "the back button's middle at " << backMiddle << " of "
                                                   << page->width();
    AdminText *heading = nullptr;
    for (auto *text : page->findChildren<AdminText *>())
        if (text->text() == title)
            heading = text;
    ASSERT_TRUE(heading);
    const auto [lo, hi] = inkColumns(heading);
    ASSERT_LE(lo, hi) << "the title draws nothing";
    if (rtl)
        EXPECT_GE(hi, heading->width() - 4) << "the title ends at " << hi << " of " << heading->width();
    else
        EXPECT_LE(lo, 3) << "the title starts at " << lo;
}

// The page is off its navigator's stack (it is deleted later).
bool offTheStack(const QPointer<QWidget> &page) {
    if (!page)
        return true;
    stelvane::view::Route *route = stelvane::view::Navigator::routeOf(page);
    return !route || route->isPopped();
}

// Copies of the recovery words as one phrase in this process's memory (the
// tests' own words are held one by one).
qsizetype wordCopies() {
    QString phrase = kWords.join(u' ');
    const qsizetype n = copiesInMemory(phrase).size();
    stelvane::crypto::wipe(phrase);
    return n;
}

// The relay and its directory; the account made on a phone, its username claimed.
class HandoverWalk : public quorvel::testing::DirectoryRelay {
protected:
    quorvel::testing::Device &aPhone() {
        quorvel::testing::Device &phone = device(QStringLiteral("phone"));
        bootUp(phone);
        // The account wipes the password it is handed: it gets its own.
        EXPECT_TRUE(waitFor(phone.account->create(quorvel::AccountDraft{kWords, kAddress}, stelvane::crypto::ownCopy(kPassword))));
        phone.shutdown();
        bootUp(phone);
        EXPECT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
        waitFor(phone.me->claimUsername(QStringLiteral("alice")));
        EXPECT_TRUE(waitFor(phone.account->refresh(true)));
        return phone;
    }

    // The console on a fresh folder, signed out; a restart is only counted.
    void startConsole(const QString &folder) {
        env = std::make_unique<stelvane::testing::EnvScope>("STELVANE_ADMIN_DIR", folder.toUtf8());
        core = std::make_unique<ClientCore>();
        window = std::make_unique<QWidget>();
        window->resize(1100, 900);
        waitFor(adminMain(window.get(), {}, *core));
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core->phone->calls())
            ->setRestart([this]() -> QCoro::Task<bool> {
                ++restarts;
                co_return true;
            });
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return core->account && core->account->started(); }));
    }

    void stopConsole() {
        if (core) {
            waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core->phone->calls())->writesFinished());
            waitFor(core->net->shutdown());
            core->scheduled->unlink();
        }
        window.reset();
        core.reset();
        env.reset();
    }

    void TearDown() override {
        stopConsole();
        DirectoryRelay::TearDown();
    }

    AdminRoot *root() const { return window->findChild<AdminRoot *>(); }

    std::unique_ptr<stelvane::testing::EnvScope> env;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<QWidget> window;
    int restarts = 0;
};

TEST_F(HandoverWalk, APhoneSignsTheConsoleInAndTheConsoleSignsInANewDevice) {
    quorvel::testing::Device &phone = aPhone();
    // The account made, sealed to the directory and opened again from it
    // leaves no copy of its words behind (the scan finds one planted).
    QString planted = kWords.join(u' ');
    EXPECT_EQ(wordCopies(), 1);
    stelvane::crypto::wipe(planted);
    EXPECT_EQ(wordCopies(), 0) << "after making the account";
    const auto phoneWords = waitFor(phone.account->wordsForNewDevice());
    ASSERT_TRUE(phoneWords.has_value());
    QTemporaryDir dir;
    startConsole(dir.filePath("admin"));
    ASSERT_TRUE(root() && root()->welcome());

    // The welcome's third way shows this computer's code.
    auto *other = shownIn<quorvel::PairButton>(window.get(), QStringLiteral("admin-sign-in-other"));
    ASSERT_TRUE(other);
    clickOn(other);
    QPointer<HandoverInPage> in = shownIn<HandoverInPage>(window.get());
    ASSERT_TRUE(in);
    ASSERT_TRUE(pumpUntil([&] { return !in->codeText().isEmpty(); })) << in->problem().toStdString();
    EXPECT_TRUE(shownIn<QWidget>(in, QStringLiteral("handover-qr")));
    const auto code = quorvel::HandoverCode::parse(in->codeText());
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(quorvel::HandoverCode::sameRelay(code->relayUrl, url));

    // The phone scans it; both show the same digits; the phone says yes.
    quorvel::HubHandoverRoom phoneRoom(phone.net.get());
    quorvel::HandoverPhone giving(&phoneRoom, *code, phone.net->hubUrl());
    waitFor(giving.start());
    ASSERT_TRUE(pumpUntil([&] { return giving.phase() == HandoverPhase::compare && !in->digits().isEmpty(); }));
    EXPECT_EQ(in->digits(), giving.digits().value_or(QString()));
    EXPECT_TRUE(giving.approve(*phoneWords));
    ASSERT_TRUE(pumpUntil([&] { return root()->home() != nullptr; }, 30000)) << (in ? in->problem().toStdString() : "");
    EXPECT_EQ(core->account->address(), kAddress);
    EXPECT_EQ(core->me->username(), QStringLiteral("alice"));
    EXPECT_EQ(directory.accounts[kAddress.toLower()].devices.size(), 2u);
    EXPECT_TRUE(pumpUntil([&] { return giving.phase() == HandoverPhase::done; }));
    EXPECT_TRUE(pumpUntil([&] { return offTheStack(in.data()); })) << "the page goes once signed in";
    EXPECT_EQ(wordCopies(), 0) << "after signing in by the words";

    // Signing in restarts the app; the console then starts signed in and
    // hands the account on from Settings › Profile.
    EXPECT_TRUE(pumpUntil([&] { return restarts == 1; }));
    stopConsole();
    startConsole(dir.filePath("admin"));
    ASSERT_TRUE(pumpUntil([&] { return root() && root()->home(); }));
    ASSERT_TRUE(core->client);
    QWidget *client = core->client->open();
    client->resize(1300, 900);
    core->client->shell()->settings(QStringLiteral("profile"));
    auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-sign-in-device"));
    ASSERT_TRUE(row && row->pressable());
    clickOn(row->pressable());
    HandoverOutPage *out = shownIn<HandoverOutPage>(client);
    ASSERT_TRUE(out);

    quorvel::testing::Device &fresh = device(QStringLiteral("fresh"));
    bootUp(fresh, false);
    quorvel::HubHandoverRoom freshRoom(fresh.net.get());
    std::optional<QStringList> got;
    quorvel::HandoverNewDevice taking(&freshRoom, fresh.net->hubUrl(), [&got](QStringList w) { got = stelvane::crypto::ownCopy(w); });
    waitFor(taking.start());
    ASSERT_TRUE(taking.codeText().has_value());

    // A text that is no code is told at once.
    QTest::keyClicks(out->codeField(), QStringLiteral("QUORVSIGNIN1:nothing"));
    clickOn(out->findChild<QWidget *>(QStringLiteral("handover-continue")));
    EXPECT_EQ(out->problem(), QStringLiteral("That isn't a sign-in code. Copy it again from the new device."));
    // A code from another relay is named, and nothing is joined.
    out->codeField()->clear();
    const quorvel::HandoverCode elsewhere{stelvane::crypto::NetKeys::generate().publicKey(),
                                          stelvane::crypto::NetCrypto::randomBytes(32),
                                          QStringLiteral("ws://127.0.0.1:1/hub")};
    QTest::keyClicks(out->codeField(), elsewhere.text());
    QTest::keyClick(out->codeField(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return out->phase() == HandoverPhase::unreachable; }));
    EXPECT_EQ(out->problem(),
              QStringLiteral("The new device uses another relay (ws://127.0.0.1:1/hub). Both need the same relay."));
    out->codeField()->clear();
    QTest::keyClicks(out->codeField(), *taking.codeText());
    QTest::keyClick(out->codeField(), Qt::Key_Return);
    ASSERT_EQ(out->codeField()->text(), *taking.codeText());
    ASSERT_TRUE(pumpUntil([&] { return taking.phase() == HandoverPhase::compare && !out->digits().isEmpty(); }, 20000))
        << out->problem().toStdString() << " / " << out->status().toStdString() << " / " << int(taking.phase());
    EXPECT_EQ(out->digits(), taking.digits().value_or(QString()));
    EXPECT_TRUE(out->problem().isEmpty());
    // The words are read with the account's password.
    QLineEdit *password = out->passwordField();
    ASSERT_TRUE(password && password->isVisible());
    QTest::keyClicks(password, QStringLiteral("not it"));
    clickOn(out->findChild<QWidget *>(QStringLiteral("handover-yes")));
    ASSERT_TRUE(pumpUntil([&] { return !out->problem().isEmpty(); }, 30000));
    EXPECT_EQ(taking.phase(), HandoverPhase::compare) << "nothing sent on a wrong password";
    EXPECT_TRUE(password->text().isEmpty());
    QTest::keyClicks(password, kPassword);
    const QString typed = password->text(); // shares the field's own storage
    clickOn(out->findChild<QWidget *>(QStringLiteral("handover-yes")));
    ASSERT_TRUE(pumpUntil([&] { return taking.phase() == HandoverPhase::done; }, 30000)) << out->problem().toStdString();
    EXPECT_EQ(got, kWords);
    EXPECT_EQ(typed, QString(kPassword.size(), QChar(0))) << "the typed password is wiped where it lay";
    // Nor is it left anywhere else in this process's memory (the scan
    // finds a copy planted there, and none once it is wiped).
    QString plantedPassword = stelvane::crypto::ownCopy(kPassword);
    EXPECT_EQ(copiesInMemory(kPassword).size(), 1);
    stelvane::crypto::wipe(plantedPassword);
    EXPECT_EQ(copiesInMemory(kPassword), QList<quintptr>());
    // Nor the words, read from the sealed backup with that password and
    // handed on.
    EXPECT_EQ(wordCopies(), 0) << "after handing the words on";
    ASSERT_TRUE(pumpUntil([&] { return out->status() == QStringLiteral("The new device is signed in."); }));

    // Escape leaves the page.
    QPointer<QWidget> gone(out);
    QTest::keyClick(out, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return offTheStack(gone); }));

    // The list's notice about the words shows them after the password.
    core->state->set(QStringLiteral("words_later"), QStringLiteral("on"));
    core->client->shell()->go(QStringLiteral("messages"));
    auto *notice = shownIn<quorvel::conversation_list::ListNotice>(client, QStringLiteral("words-notice"));
    ASSERT_TRUE(notice);
    ASSERT_TRUE(pumpUntil([&] { return notice->link()->isVisible(); }));
    clickOn(notice->link());
    QPointer<RecoveryWordsPage> words = shownIn<RecoveryWordsPage>(client);
    ASSERT_TRUE(words);
    QLineEdit *asked = words->passwordField();
    ASSERT_TRUE(asked && asked->isVisible());
    QTest::keyClicks(asked, QStringLiteral("not it"));
    QTest::keyClick(asked, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !words->problem().isEmpty(); }, 30000));
    EXPECT_TRUE(words->shownWords().isEmpty());
    QTest::keyClicks(asked, kPassword);
    clickOn(words->findChild<QWidget *>(QStringLiteral("recovery-words-show")));
    ASSERT_TRUE(pumpUntil([&] { return !words->shownWords().isEmpty(); }, 30000)) << words->problem().toStdString();
    EXPECT_EQ(words->shownWords(), kWords);
    EXPECT_TRUE(words->problem().isEmpty());
    // Escape leaves it, and the words go from the screen with it.
    QTest::keyClick(words, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return offTheStack(words.data()); }));
    if (words) {
        EXPECT_TRUE(words->shownWords().isEmpty());
    }
}

// The phone says no: the console's page says so and offers a new code.
TEST_F(HandoverWalk, ANoFromThePhoneLeavesTheConsoleSignedOutWithAWayToTryAgain) {
    quorvel::testing::Device &phone = aPhone();
    QTemporaryDir dir;
    startConsole(dir.filePath("admin"));
    clickOn(shownIn<quorvel::PairButton>(window.get(), QStringLiteral("admin-sign-in-other")));
    HandoverInPage *in = shownIn<HandoverInPage>(window.get());
    ASSERT_TRUE(in);
    ASSERT_TRUE(pumpUntil([&] { return !in->codeText().isEmpty(); }));
    const QString first = in->codeText();
    quorvel::HubHandoverRoom phoneRoom(phone.net.get());
    quorvel::HandoverPhone giving(&phoneRoom, *quorvel::HandoverCode::parse(first), phone.net->hubUrl());
    waitFor(giving.start());
    ASSERT_TRUE(pumpUntil([&] { return !in->digits().isEmpty(); }));
    giving.refuse();
    ASSERT_TRUE(pumpUntil([&] { return in->phase() == HandoverPhase::refused; }));
    EXPECT_EQ(in->problem(), QStringLiteral("Your other device said no. Nothing was handed over."));
    EXPECT_TRUE(in->digits().isEmpty());
    EXPECT_FALSE(core->account->signedIn());
    auto *again = shownIn<quorvel::PairButton>(in, QStringLiteral("handover-again"));
    ASSERT_TRUE(again);
    clickOn(again);
    ASSERT_TRUE(pumpUntil([&] { return !in->codeText().isEmpty(); }));
    EXPECT_NE(in->codeText(), first);
    EXPECT_TRUE(in->problem().isEmpty());
    // Escape goes back to the welcome.
    QPointer<QWidget> gone(in);
    QTest::keyClick(in, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return offTheStack(gone); }));
    EXPECT_TRUE(shownIn<quorvel::PairButton>(window.get(), QStringLiteral("admin-sign-in-other")));
}

// The page is built before its console scope has tokens and shown inside
// it: its title opens at the console's size, no text-size change needed.
TEST_F(HandoverWalk, ThePageOpensAtTheConsolesSizes) {
    QTemporaryDir dir;
    startConsole(dir.filePath("admin"));
    clickOn(shownIn<quorvel::PairButton>(window.get(), QStringLiteral("admin-sign-in-other")));
    HandoverInPage *in = shownIn<HandoverInPage>(window.get());
    ASSERT_TRUE(in);
    AdminText *title = nullptr;
    for (auto *text : in->findChildren<AdminText *>())
        if (text->text() == QStringLiteral("Sign in from another device"))
            title = text;
    ASSERT_TRUE(title);
    EXPECT_TRUE(pumpUntil([&] { return title->style().font.pixelSize() == 18; }))
        << title->style().font.pixelSize() << " px";
}

// The pictures: the welcome's ways, the code shown, the digits on both
// sides, in every look, through the started console.
TEST_F(HandoverWalk, GalleryInEveryLook) {
    struct Look {
        const char *name;
        const char *theme;
        double ratio;
        int text;
        bool rtl;
    };
    const Look looks[] = {{"light", "light", 1, 100, false},
                          {"dark-2x", "dark", 2, 100, false},
                          {"light-150", "light", 1, 150, false},
                          {"dark-rtl", "dark", 1, 100, true}};
    quorvel::testing::Device &phone = aPhone();
    const auto phoneWords = waitFor(phone.account->wordsForNewDevice());
    ASSERT_TRUE(phoneWords.has_value());
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        const QSize size(1100, 900);
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        startConsole(dir.filePath("admin"));
        core->state->setTheme(QString::fromUtf8(look.theme));
        core->state->setTextPercent(look.text);
        // The console lays out in its words' direction (English): it is
        // turned as the look asks.
        ASSERT_TRUE(window->findChild<AdminApp *>());
        window->findChild<AdminApp *>()->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const auto save = [&](QWidget *w, const QString &name, const std::function<bool()> &ready = {}) {
            // What the account's services bring comes in a moment; then
            // pages still sliding in and settings rows still rising are let
            // come to rest (a loaded machine draws them late).
            pumpUntil([] { return false; }, 300);
            rest::awaitRest(w, name);
            const auto drawn = [&look, w] {
                // A section remade in the last turn stands where it was
                // made until its layout runs, as the gallery kits do first.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QImage shot(w->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                w->render(&shot);
                return shot;
            };
            // A pane made again as the account's services come lays out
            // late on a loaded machine: its picture is taken once it stands
            // (or, still broken, after the wait, with what is wrong).
            pumpUntil([&] { return (!ready || ready()) && stelvane::testing::checkShot(drawn(), w).empty(); }, 5000);
            stelvane::testing::saveShot(drawn(), name + u'-' + QString::fromLatin1(look.name), w);
            return drawn;
        };
        ASSERT_TRUE(shownIn<quorvel::PairButton>(window.get(), QStringLiteral("admin-sign-in-other")));
        save(window.get(), QStringLiteral("handover-welcome"));
        clickOn(window->findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in-other")));
        HandoverInPage *in = shownIn<HandoverInPage>(window.get());
        ASSERT_TRUE(in);
        ASSERT_TRUE(pumpUntil([&] { return !in->codeText().isEmpty(); }));
        const auto drawnCode = save(window.get(), QStringLiteral("handover-code"));
        expectAtStartEdge(in, QStringLiteral("Sign in from another device"), look.rtl);
        if (look.text == 100 && QByteArray(look.theme) == "light") {
            // The page with its code turned dark and back, then to 150 % and
            // back, while it stands open.
            const stelvane::testing::ShotException oneLook(stelvane::testing::ShotRule::turnIgnored,
                "by design: the console stands in its own dark look whatever the client's theme", 2);
            stelvane::testing::turnLookAndTextSize(
                QStringLiteral("handover-code-light"), window.get(),
                {[&](const QString &theme) { core->state->setTheme(theme); },
                 [&](int percent) { core->state->setTextPercent(percent); },
                 [&] {
                     pumpUntil([] { return false; }, 300);
                     pumpUntil([&] { return stelvane::testing::checkShot(drawnCode(), window.get()).empty(); }, 5000);
                     return drawnCode();
                 }});
        }
        quorvel::HubHandoverRoom phoneRoom(phone.net.get());
        quorvel::HandoverPhone giving(&phoneRoom, *quorvel::HandoverCode::parse(in->codeText()), phone.net->hubUrl());
        waitFor(giving.start());
        ASSERT_TRUE(pumpUntil([&] { return !in->digits().isEmpty(); }));
        save(window.get(), QStringLiteral("handover-digits"));
        giving.approve(*phoneWords);
        ASSERT_TRUE(pumpUntil([&] { return root()->home() != nullptr; }, 30000));
        // The restart that follows a sign-in.
        stopConsole();
        startConsole(dir.filePath("admin"));
        core->state->setTheme(QString::fromUtf8(look.theme));
        core->state->setTextPercent(look.text);
        ASSERT_TRUE(pumpUntil([&] { return root() && root()->home(); }));

        QWidget *client = core->client->open();
        client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        client->resize(size);
        client->show();
        core->client->shell()->settings(QStringLiteral("profile"));
        // The pane is built again as the account's services come; the row
        // stands at its end, so the page is scrolled to it.
        pumpUntil([] { return false; }, 500);
        auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-sign-in-device"));
        ASSERT_TRUE(row && row->pressable());
        // Scrolled to again until it stays in view: a pane made again starts
        // at its top.
        const auto rowInView = [&] {
            auto *shown = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("profile-sign-in-device"));
            if (!shown || !shown->isVisible())
                return false;
            for (QWidget *up = shown->parentWidget(); up; up = up->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                    scroll->ensureWidgetVisible(shown, 0, 40);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    return scroll->viewport()->rect().contains(QRect(shown->mapTo(scroll->viewport(), QPoint()), shown->size()));
                }
            return false;
        };
        save(client, QStringLiteral("handover-settings-row"), rowInView);
        row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-sign-in-device"));
        ASSERT_TRUE(row && row->pressable());
        clickOn(row->pressable());
        HandoverOutPage *out = shownIn<HandoverOutPage>(client);
        ASSERT_TRUE(out);
        save(client, QStringLiteral("handover-out-empty"));
        expectAtStartEdge(out, QStringLiteral("Sign in a new device"), look.rtl);
        quorvel::HubHandoverRoom freshRoom(phone.net.get());
        quorvel::HandoverNewDevice taking(&freshRoom, phone.net->hubUrl(), [](QStringList) {});
        waitFor(taking.start());
        QTest::keyClicks(out->codeField(), *taking.codeText());
        QTest::keyClick(out->codeField(), Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return !out->digits().isEmpty(); }));
        save(client, QStringLiteral("handover-out-digits"));
        out->no();
        taking.close();
        QTest::keyClick(out, Qt::Key_Escape);
        // The recovery words, from the list's notice, before and after the password.
        core->state->set(QStringLiteral("words_later"), QStringLiteral("on"));
        core->client->shell()->go(QStringLiteral("messages"));
        auto *notice = shownIn<quorvel::conversation_list::ListNotice>(client, QStringLiteral("words-notice"));
        ASSERT_TRUE(notice && pumpUntil([&] { return notice->link()->isVisible(); }));
        save(client, QStringLiteral("recovery-words-notice"));
        clickOn(notice->link());
        RecoveryWordsPage *words = shownIn<RecoveryWordsPage>(client);
        ASSERT_TRUE(words && words->passwordField());
        QTest::keyClicks(words->passwordField(), QStringLiteral("not it"));
        words->reveal();
        ASSERT_TRUE(pumpUntil([&] { return !words->problem().isEmpty(); }, 30000));
        save(client, QStringLiteral("recovery-words-refused"));
        expectAtStartEdge(words, QStringLiteral("Your recovery words"), look.rtl);
        QTest::keyClicks(words->passwordField(), kPassword);
        words->reveal();
        ASSERT_TRUE(pumpUntil([&] { return !words->shownWords().isEmpty(); }, 30000));
        save(client, QStringLiteral("recovery-words-shown"));
        QTest::keyClick(words, Qt::Key_Escape);
        stopConsole();
    }
    brisomar::BrisomarTheme::setViewDataSource({});
}

} // namespace
} // namespace stelvane::admin
