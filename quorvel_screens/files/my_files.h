#pragma once

// "My files": the account's own drive, opened with the files page once the
// drive's channel is known on this device; a word on signing in when not.

#include "quorvel_messaging/files/drive.h"
#include "quorvel_screens/files/files_screen.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class MyFilesScreen : public QWidget {
    Q_OBJECT
public:
    // syncEntry makes the own drive's folder-sync entry; may be empty.
    MyFilesScreen(FilesScreenServices services, Drive::MineKey mineKey, std::function<QWidget *()> syncEntry = {},
                  QWidget *parent = nullptr);
    // The files page once the drive is known; null before and without one.
    FilesSpaceScreen *files() const { return _files; }
    bool settled() const { return _settled; }
    QString usagePage() const { return QStringLiteral("files/mine"); }

private:
    void land(std::optional<FilesChannel> channel);
    void replace(QWidget *page);

    FilesScreenServices _s;
    std::function<QWidget *()> _syncEntry;
    QWidget *_shown = nullptr;
    FilesSpaceScreen *_files = nullptr;
    bool _settled = false;
};

namespace my_files {
// The place the shell shows My files in.
inline constexpr const char *place = "files:mine";
// My files is offered while the account has an address.
inline bool here(const std::optional<QString> &address) { return address.has_value(); }
// Shows My files in the shell above context (inShell: the caller's
// AppShellState::go of the place, false without a shell), else pushes the
// page made by make.
void open(QWidget *context, const std::function<bool(QWidget *)> &inShell, const std::function<QWidget *()> &make);
} // namespace my_files

} // namespace quorvel
