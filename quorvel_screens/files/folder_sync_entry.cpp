#include "quorvel_screens/files/folder_sync_entry.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/files/files_parts.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QProcess>
#include <QVBoxLayout>

#include "stelvane_base/signal_wait.h"
#include "stelvane_base/words.h"

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace folder_sync_entry {

QString pickerDescription(const QString &name, const std::optional<QString> &title) {
    const QString source = title ? *title : stelvane::words::t(QStringLiteral("Choose a folder to sync with {name}"), {{QStringLiteral("name"), name}});
    // By code point, so a letter outside the basic plane stays a letter.
    QList<uint> points = source.toUcs4();
    for (uint &u : points) {
        const bool kept = QChar::isLetterOrNumber(char32_t(u)) || u == ' ' || u == '.' || u == '_' || u == '-';
        if (!kept)
            u = ' ';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size()).trimmed();
}

QString invitation(const QString &name, bool space) {
    QString text = stelvane::words::t(QStringLiteral("Keep a folder on this computer in step with {name}."), {{QStringLiteral("name"), name}});
    if (space)
        text += QLatin1Char(' ') + stelvane::words::t(QStringLiteral("Everyone in the space gets what is in it."));
    return text;
}

QString heldQuestion(qsizetype goneHere, qsizetype goneThere, const QString &name) {
    QStringList parts;
    if (goneHere == 1)
        parts << stelvane::words::t(QStringLiteral("1 file is gone from this folder. Remove it from {name} too?"), {{QStringLiteral("name"), name}});
    else if (goneHere > 1)
        parts << stelvane::words::t(QStringLiteral("{n} files are gone from this folder. Remove them from {name} too?"),
                     {{QStringLiteral("n"), QString::number(goneHere)}, {QStringLiteral("name"), name}});
    if (goneThere == 1)
        parts << stelvane::words::t(QStringLiteral("1 file is gone from {name}. Remove it from this folder too?"), {{QStringLiteral("name"), name}});
    else if (goneThere > 1)
        parts << stelvane::words::t(QStringLiteral("{n} files are gone from {name}. Remove them from this folder too?"),
                     {{QStringLiteral("n"), QString::number(goneThere)}, {QStringLiteral("name"), name}});
    return parts.join(QLatin1Char(' '));
}

QString rulesLine(const QString &name) {
    return stelvane::words::t(QStringLiteral("New, changed and removed files go both ways. A changed file replaces the older one in "
                              "{name}. A file removed from {name} is moved into the hidden folder .quorvel-deleted here, "
                              "never deleted, and many gone at once wait for you to say."),
               {{QStringLiteral("name"), name}});
}

QString powershellProgram(const QString &systemRoot) {
    QString root = systemRoot.trimmed();
    while (root.endsWith(QLatin1Char('\\')) || root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty())
        root = QStringLiteral("C:\\Windows");
    return root + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

QString pickerScript(const QString &description) {
    return QStringLiteral("[Console]::OutputEncoding = [Text.Encoding]::UTF8; Add-Type -AssemblyName System.Windows.Forms; "
                          "$d = New-Object System.Windows.Forms.FolderBrowserDialog; $d.Description = '") +
           description +
           QStringLiteral("'; $d.ShowNewFolderButton = $true; if ($d.ShowDialog() -eq "
                          "[System.Windows.Forms.DialogResult]::OK) { [Console]::Out.Write($d.SelectedPath) }");
}

} // namespace folder_sync_entry

QCoro::Task<std::optional<QString>> pickSyncFolder(QString name, std::optional<QString> title) {
    const QString description = folder_sync_entry::pickerDescription(name, title);
    std::optional<QString> out;
#ifdef Q_OS_WIN
    const QString script = folder_sync_entry::pickerScript(description);
    auto process = std::make_unique<QProcess>();
    process->start(folder_sync_entry::powershellProgram(qEnvironmentVariable("SystemRoot")),
                   {QStringLiteral("-NoProfile"), QStringLiteral("-STA"), QStringLiteral("-Command"), script});
    if (!process->waitForStarted())
        co_return out;
    co_await qCoro(process.get()).waitForFinished(-1);
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return out;
    const QString path = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    if (!path.isEmpty())
        out = path;
#else
    // A dialog of its own, awaited rather than run in a nested loop.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, description);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->open();
    const auto result = co_await stelvane::untilSignal(dialog.data(), &QDialog::finished);
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString path = dialog->selectedFiles().constFirst().trimmed();
        if (!path.isEmpty())
            out = path;
    }
#endif
    co_return out;
}

FolderSyncEntry::FolderSyncEntry(FolderSync *sync, SyncFolderPicker picker, QWidget *parent)
    : QWidget(parent), _sync(sync), _picker(picker ? std::move(picker) : SyncFolderPicker(pickSyncFolder)) {
    setObjectName(QStringLiteral("folder-sync"));
    // Its words are never squeezed: the page below gives way.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *col = new QVBoxLayout(this);
    const int pad = 12;
    col->setContentsMargins(pad, 8, pad, 8);
    if (_sync)
        connect(_sync, &FolderSync::changed, this, &FolderSyncEntry::rebuild);
    rebuild();
}

void FolderSyncEntry::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (_started || !_sync)
        return;
    _started = true;
    _sync->load();
    rebuild();
    auto passing = _sync->pass();
    Q_UNUSED(passing); // not waited for
}

QCoro::Task<void> FolderSyncEntry::choose() {
    if (_busy || !_sync)
        co_return;
    QPointer<FolderSyncEntry> self(this);
    _busy = true;
    rebuild();
    const QString name = _sync->driveName();
    std::optional<QString> path;
    std::exception_ptr failed;
    try {
        auto picking = _picker(name, std::nullopt);
        path = co_await std::move(picking);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    if (path && !failed && _sync && isVisible()) {
        if (const std::optional<QString> why = _sync->choose(*path))
            kit::common::toast(this, *why, std::nullopt, brisomar::BrisomarToastTone::danger);
    }
    _busy = false;
    rebuild();
    if (failed)
        std::rethrow_exception(failed);
}

void FolderSyncEntry::rebuild() {
    if (_callout) {
        // Gone at the next turn; until then it must not be found by its keys.
        for (QObject *o : _callout->findChildren<QObject *>())
            o->setObjectName(QString());
        _callout->hide();
        layout()->removeWidget(_callout);
        _callout->deleteLater();
        _callout = nullptr;
    }
    if (!_sync)
        return;
    namespace words = folder_sync_entry;
    const QString name = _sync->driveName();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QWidget *action = nullptr;
    QPointer<FolderSyncEntry> self(this);
    if (!_sync->root()) {
        auto *says = new FilesText(words::invitation(name, _sync->space().has_value()), QStringLiteral("sm"));
        says->setWordWrap(true);
        says->setObjectName(QStringLiteral("folder-sync-words"));
        col->addWidget(says);
        std::function<void()> pick;
        if (!_busy)
            pick = [self] {
                if (!self)
                    return;
                auto t = self->choose();
                Q_UNUSED(t);
            };
        action = new FilesPill(stelvane::words::t(QStringLiteral("Sync a folder")), lucide::folderOpen, false, std::move(pick));
        action->setObjectName(QStringLiteral("folder-sync-choose"));
    } else {
        auto *path = new FilesText(*_sync->root(), QStringLiteral("sm"), QStringLiteral("app-ink"), 600);
        path->setElided(true);
        path->setObjectName(QStringLiteral("folder-sync-path"));
        col->addWidget(path);
        QString status = _sync->line();
        if (status.isEmpty())
            status = stelvane::words::t(_sync->busy() ? QStringLiteral("Looking for changes") : QStringLiteral("Waiting to sync"));
        auto *line = new FilesText(status, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("folder-sync-line"));
        col->addWidget(line);
        const qsizetype here = _sync->goneHere().size(), there = _sync->goneThere().size();
        if (here + there > 0) {
            auto *question = new FilesText(words::heldQuestion(here, there, name), QStringLiteral("sm"));
            question->setWordWrap(true);
            question->setObjectName(QStringLiteral("folder-sync-held"));
            col->addWidget(question);
            const bool many = here + there > 1;
            auto *answers = new QHBoxLayout;
            answers->setSpacing(8);
            QPointer<FolderSync> sync = _sync;
            auto *remove = new FilesPill(stelvane::words::t(many ? QStringLiteral("Remove them") : QStringLiteral("Remove it")),
                                         lucide::trash, false, [sync] {
                                             if (!sync)
                                                 return;
                                             auto t = sync->removeHeld();
                                             Q_UNUSED(t);
                                         });
            remove->setObjectName(QStringLiteral("folder-sync-remove-held"));
            auto *keep = new FilesPill(stelvane::words::t(many ? QStringLiteral("Keep them") : QStringLiteral("Keep it")), lucide::check,
                                       false, [sync] {
                                           if (!sync)
                                               return;
                                           auto t = sync->keepHeld();
                                           Q_UNUSED(t);
                                       });
            keep->setObjectName(QStringLiteral("folder-sync-keep-held"));
            answers->addWidget(remove);
            answers->addWidget(keep);
            answers->addStretch(1);
            col->addLayout(answers);
        }
        auto *rules = new FilesText(words::rulesLine(name), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        rules->setWordWrap(true);
        rules->setObjectName(QStringLiteral("folder-sync-rules"));
        col->addWidget(rules);
        QPointer<FolderSync> sync = _sync;
        action = new FilesPill(stelvane::words::t(QStringLiteral("Stop syncing")), lucide::x, false, [sync] {
            if (sync)
                sync->stop();
        });
        action->setObjectName(QStringLiteral("folder-sync-stop"));
    }
    auto *callout = new kit::SettingsCallout(files_icons::folderInput, body, action);
    // Its wrapped lines set its height at the width it gets, not its hint's.
    callout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _callout = callout;
    layout()->addWidget(callout);
}

} // namespace quorvel
