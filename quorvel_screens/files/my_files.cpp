/*
 * Shows one page at a time and swaps it as the lookup of the drive's channel goes: a skeleton
 * first, then the files page or a callout on signing in. The constructor starts the lookup as a
 * coroutine, which hands its outcome to land(), a caught failure counting as no channel. land()
 * marks the screen settled, picks the page and puts it up through replace().
 */
#include "quorvel_screens/files/my_files.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/skeleton.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QWidget *framed(QWidget *body) {
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("My files");
    o.body = body;
    o.showBack = true;
    return new brisomar::QuorvelPage(std::move(o));
}

} // namespace

MyFilesScreen::MyFilesScreen(FilesScreenServices services, Drive::MineKey mineKey, std::function<QWidget *()> syncEntry,
                             QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _syncEntry(std::move(syncEntry)) {
    setObjectName(QStringLiteral("my-files"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *opening = kit::skeletonFiles(this, stelvane::words::t(QStringLiteral("Opening your files…")), 10);
    opening->setObjectName(QStringLiteral("my-files-opening"));
    replace(framed(opening));
    // Asked once while the page lives.
    QPointer<MyFilesScreen> self(this);
    // The pointer and the key come in as parameters, not captures: a coroutine keeps its
    // parameters in its own frame, while captures would go with the lambda when the constructor
    // returns.
    auto ask = [](QPointer<MyFilesScreen> self, Drive::MineKey key) -> QCoro::Task<void> {
        std::optional<FilesChannel> channel;
        try {
            // Without a key nothing is awaited, so land() runs before the constructor returns and
            // the page is settled from the start.
            if (key) {
                auto t = Drive::mine(std::move(key));
                channel = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            // Shown as no drive here.
            stelvane::logCaught(u"files", QStringLiteral("my files did not open: %1").arg(QString::fromUtf8(e.what())));
            channel.reset();
        }
        if (self)
            self->land(std::move(channel));
    };
    // Dropping the task doesn't stop it: a QCoro task runs on by itself, and self tells it whether
    // the page is still there.
    auto t = ask(self, std::move(mineKey));
    Q_UNUSED(t);
}

void MyFilesScreen::replace(QWidget *page) {
    if (_shown) {
        _shown->hide();
        layout()->removeWidget(_shown);
        // Deleted from the event loop, not here, so code of the old page that is still on the
        // stack can finish.
        _shown->deleteLater();
    }
    _shown = page;
    layout()->addWidget(page);
}

namespace {

// The callout's ground: the look's space 4 in from the page's edges.
class SaysBody : public kit::Restyled<QWidget> {
protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const int pad = int(t.space(4));
        layout()->setContentsMargins(pad, pad, pad, pad);
    }
};

} // namespace

void MyFilesScreen::land(std::optional<FilesChannel> channel) {
    _settled = true;
    if (!channel || !_s.store) {
        auto *body = new SaysBody;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(16, 16, 16, 16);
        auto *says = new kit::SettingsCallout(
            stelvane::icons::lucide::info,
            stelvane::words::t(QStringLiteral("My files is kept for your Stelvane account, so every device signed in to it "
                                              "shows the same files. Sign in to your account on this device in Settings to "
                                              "use it here.")));
        says->setObjectName(QStringLiteral("my-files-says"));
        col->addWidget(says, 0, Qt::AlignTop | Qt::AlignHCenter);
        col->addStretch(1);
        replace(framed(body));
        return;
    }
    FilesChannel mine = *channel;
    if (mine.name.isEmpty())
        mine.name = QStringLiteral("My files");
    // The caller's entry comes first. Without a maker, or when it gives null, a FolderSyncEntry is
    // made if there is a folder sync; else the entry stays null.
    QWidget *entry = _syncEntry ? _syncEntry() : nullptr;
    if (!entry && _s.folderSync)
        entry = new FolderSyncEntry(_s.folderSync, _s.pickFolder);
    _files = new FilesSpaceScreen(mine, _s, entry);
    _files->setObjectName(QStringLiteral("files-space-") + mine.seed);
    replace(_files);
}

namespace my_files {

// make runs only when the shell did not take the place, so no page is built for nothing. With no
// maker or a null page, nothing is pushed.
void open(QWidget *context, const std::function<bool(QWidget *)> &inShell, const std::function<QWidget *()> &make) {
    if (inShell && inShell(context))
        return;
    if (QWidget *page = make ? make() : nullptr)
        kit::common::push(context, page);
}

} // namespace my_files

} // namespace quorvel
