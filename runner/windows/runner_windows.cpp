#include "runner/runner_window.h"

#include <QSettings>

// windows.h first: the others build on its types.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace runner {

namespace {

// A console of its own under a debugger, the standard streams bound to it;
// a stream that cannot be reopened takes standard output's descriptor.
void openDebugConsole() {
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
}

// At most 32767 units of a wide text as UTF-8; an invalid text (a lone
// surrogate) gives the empty text.
QString toUtf8(const wchar_t *text) {
    if (!text)
        return {};
    const int units = int(wcsnlen(text, 32767));
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes == 0)
        return {};
    QByteArray out(bytes, Qt::Uninitialized);
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out.data(), bytes, nullptr, nullptr) == 0)
        return {};
    return QString::fromUtf8(out);
}

} // namespace

void prepareProcess() {
    // The parent's console when started from one (its streams stay as they
    // are); a console of its own under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

void finishProcess() { CoUninitialize(); }

QStringList entryArguments(const QStringList &) {
    QStringList args;
    int count = 0;
    LPWSTR *split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return args;
    for (int i = 1; i < count; ++i)
        args << toUtf8(split[i]);
    LocalFree(split);
    return args;
}

bool RunnerWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (eventType == "windows_generic_MSG" && static_cast<MSG *>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        applyThemeMode(this);
    return QWidget::nativeEvent(eventType, message, result);
}

void applyThemeMode(QWidget *window) {
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value means the light theme.
    const BOOL dark = personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark,
                          sizeof(dark));
}

} // namespace runner
