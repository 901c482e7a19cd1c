#pragma once

// The folder sync's only control, above the file list: choose a folder on
// this computer to keep in step with My files or a files space, see how the
// sync stands, answer for files gone on one side, stop syncing.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class FolderSync;

// Asks the user for a folder: the other side's name and a title in, the
// chosen path or none out.
using SyncFolderPicker = std::function<QCoro::Task<std::optional<QString>>(QString name, std::optional<QString> title)>;

namespace folder_sync_entry {
// The picker's description: the title, else "Choose a folder to sync with
// <name>", every character but letters, numbers, blanks, ".", "_" and "-"
// made a blank, trimmed.
QString pickerDescription(const QString &name, const std::optional<QString> &title);
// What the entry says; a space's sync adds that everyone gets the files.
QString invitation(const QString &name, bool space);
QString heldQuestion(qsizetype goneHere, qsizetype goneThere, const QString &name);
QString rulesLine(const QString &name);
// The Windows picker: the program by its full path under the system's
// folder (never looked up by bare name, which would find a program of that
// name in the current folder first), and its script around the description.
QString powershellProgram(const QString &systemRoot);
QString pickerScript(const QString &description);
} // namespace folder_sync_entry

// The system's folder picker (a folder dialog here; Windows Forms' on Windows).
QCoro::Task<std::optional<QString>> pickSyncFolder(QString name, std::optional<QString> title = std::nullopt);

class FolderSyncEntry : public QWidget {
    Q_OBJECT
public:
    // picker: none gives the system's.
    explicit FolderSyncEntry(FolderSync *sync, SyncFolderPicker picker = {}, QWidget *parent = nullptr);

    bool busy() const { return _busy; }
    // Runs the choice as "Sync a folder" does.
    QCoro::Task<void> choose();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();

    QPointer<FolderSync> _sync;
    SyncFolderPicker _picker;
    QWidget *_callout = nullptr;
    bool _busy = false;
    bool _started = false;
};

} // namespace quorvel
