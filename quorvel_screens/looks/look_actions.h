#pragma once

// Moving looks in and out: copy a theme's code, save it as a look file,
// paste a code, take a look file in. What comes in opens in the theme
// editor as "a look someone shared"; nothing is kept until the user keeps it.

#include "quorvel_messaging/files/file_platform.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorvel {

class AppState;
class CustomTheme;

// Puts the theme's code on the clipboard and toasts it.
void shareTheme(QWidget *context, const CustomTheme &theme);
// Saves the theme, with the custom CSS in use, as a look file in Downloads.
void exportLook(QWidget *context, AppState &state, const CustomTheme &theme);
// Opens the code on the clipboard in the editor, or toasts why not.
void pasteTheme(QWidget *context, AppState &state);
// Reads a look file's text and opens what it holds.
void takeLookFile(QWidget *context, AppState &state, const QString &text);
// Picks a file and takes it in.
QCoro::Task<void> importLook(QPointer<QWidget> context, QPointer<AppState> state, FilePlatformHost host);

} // namespace quorvel
