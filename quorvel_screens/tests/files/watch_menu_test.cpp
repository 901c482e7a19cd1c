// The file menu offers watching a video or audio file together while a call
// is followed and the watch-together plug-in is on in it; a preview opened
// from the page has the same menu under More, without Open.
#include "quorvel_screens/tests/files/files_rig.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QTest>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;

// The labels of the menu a right click on the file's row opens; empty when no
// menu came. Waits for the row and the sheet rather than for a count of turns.
QStringList menuLabels(FilesWindow &w, const SpaceFile &file, kit::ChoiceSheet **sheetOut = nullptr) {
    for (auto *old : w.ui.window.findChildren<kit::ChoiceSheet *>())
        delete old;
    brisomar::BrisomarPressable *press = nullptr;
    const bool found = pumpUntil([&] {
        w.settle();
        press = nullptr;
        for (QWidget *r : w.ui.window.findChildren<QWidget *>(QStringLiteral("file-") + file.id))
            if (r->isVisible())
                if (auto *p = r->findChild<brisomar::BrisomarPressable *>())
                    press = p;
        return press != nullptr;
    });
    if (!found)
        return {};
    QTest::mouseClick(press, Qt::RightButton);
    kit::ChoiceSheet *sheet = nullptr;
    pumpUntil([&] {
        w.settle();
        sheet = w.ui.window.findChild<kit::ChoiceSheet *>();
        return sheet != nullptr;
    });
    if (sheetOut)
        *sheetOut = sheet;
    QStringList labels;
    if (sheet)
        for (auto *r : sheet->rows())
            labels << r->semanticLabel();
    return labels;
}

TEST(FilesScreenWatchMenu, OfferedForVideoInAFollowedCallOnly) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Films"), SpaceKind(SpaceKind::Files), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    call.me = [] { return QStringLiteral("me00"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    WatchTogether watch{WatchSetup{}};
    bool pluginOn = true;
    FilesScreenServices s;
    s.store = &a;
    s.state = &state;
    s.meId = [me = relay.ann]() -> std::optional<QString> { return me->id(); };
    s.watch = &watch;
    s.watchPluginOn = [&] { return pluginOn; };
    FilesWindow w;
    auto *page = w.open(relay.channel, s);
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    page->add({PickedFile{false, relay.local(QStringLiteral("film.mp4"), 1000)},
               PickedFile{false, relay.local(QStringLiteral("notes.pdf"), 1000)}});
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return a.of(relay.channel).list.files.size() == 2;
        },
        30000));
    w.settle();
    std::optional<SpaceFile> film, notes;
    for (const SpaceFile &f : a.of(relay.channel).list.files.values())
        (f.name == QStringLiteral("film.mp4") ? film : notes) = f;
    ASSERT_TRUE(film && notes);
    const QString offer = QStringLiteral("Watch together in the call");

    // No call followed yet.
    // Each menu must have come (it always offers Download) for its missing offer to count.
    const QString download = QStringLiteral("Download");
    QStringList shown = menuLabels(w, *film);
    EXPECT_TRUE(shown.contains(download) && !shown.contains(offer)) << shown.join(u'|').toStdString();
    watch.followSession(&call);
    shown = menuLabels(w, *notes);
    EXPECT_TRUE(shown.contains(download) && !shown.contains(offer)) << shown.join(u'|').toStdString();
    pluginOn = false;
    shown = menuLabels(w, *film);
    EXPECT_TRUE(shown.contains(download) && !shown.contains(offer)) << shown.join(u'|').toStdString();
    pluginOn = true;
    kit::ChoiceSheet *sheet = nullptr;
    const QStringList labels = menuLabels(w, *film, &sheet);
    ASSERT_TRUE(labels.contains(offer)) << labels.join(u'|').toStdString();
    sheet->rows()[labels.indexOf(offer)]->activate();
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return w.ui.window.findChild<recordings::VideoScreen *>() != nullptr;
    }));
    ASSERT_TRUE(watch.watching());
    EXPECT_EQ(watch.watching()->file.id, film->id);
    EXPECT_EQ(watch.watching()->space, relay.channel.seed);
    watch.followSession(nullptr);

    // Opened on its own, a video plays on the video page too, not watched together.
    const qsizetype pages = w.ui.window.findChildren<recordings::VideoScreen *>().size();
    openSpaceFile(page, relay.channel, *film, s);
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return w.ui.window.findChildren<recordings::VideoScreen *>().size() == pages + 1;
    }));
    EXPECT_FALSE(watch.watching());

    // Opened from the page, a preview's More is the page's menu without Open.
    for (auto *old : w.ui.window.findChildren<kit::ChoiceSheet *>())
        delete old;
    QWidget *row = nullptr;
    for (QWidget *r : page->findChildren<QWidget *>(QStringLiteral("file-") + notes->id))
        if (r->isVisibleTo(page))
            row = r;
    ASSERT_TRUE(row);
    row->findChild<brisomar::BrisomarPressable *>()->activate();
    w.settle();
    auto *preview = w.ui.window.findChild<FilePreviewScreen *>();
    ASSERT_TRUE(preview);
    auto *more = preview->findChild<QWidget *>(QStringLiteral("preview-more"));
    ASSERT_TRUE(more);
    auto *pressMore = more->findChild<brisomar::BrisomarPressable *>();
    (pressMore ? pressMore : qobject_cast<brisomar::BrisomarPressable *>(more))->activate();
    w.settle();
    auto *sheet2 = w.ui.window.findChild<kit::ChoiceSheet *>();
    ASSERT_TRUE(sheet2);
    QStringList moreLabels;
    for (auto *r : sheet2->rows())
        moreLabels << r->semanticLabel();
    EXPECT_FALSE(moreLabels.contains(QStringLiteral("Open"))) << moreLabels.join(u'|').toStdString();
    EXPECT_TRUE(moreLabels.contains(QStringLiteral("Rename"))) << moreLabels.join(u'|').toStdString();
}

} // namespace
} // namespace quorvel
