/*
 * Checks that a text is a plain web link, then starts the system's handler for it as a child
 * process and waits for it to end.
 */
#include "quorvel_screens/settings/links.h"

#include <QProcess>
#include <QUrl>

#include <QCoro/QCoroProcess>

#include <chrono>

namespace quorvel::settings_screens {

LinkCommand linkOpener(const QString &url, LinkSystem system) {
    if (system == LinkSystem::windows)
        return {QStringLiteral("rundll32"), {QStringLiteral("url.dll,FileProtocolHandler"), url}};
    return {QStringLiteral("xdg-open"), {url}};
}

LinkSystem thisSystem() {
#ifdef Q_OS_WIN
    return LinkSystem::windows;
#else
    return LinkSystem::other;
#endif
}

bool openable(const QString &text) {
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    // Strict mode refuses malformed text that QUrl would otherwise repair, so the link that is
    // opened is the one that was given.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QCoro::Task<bool> openLink(QString text) {
    if (!openable(text))
        co_return false;
    const LinkCommand command = linkOpener(QUrl(text, QUrl::StrictMode).toString(), thisSystem());
    QProcess proc;
    proc.setProgram(command.program);
    proc.setArguments(command.args);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    auto p = qCoro(proc);
    const bool started = co_await p.start();
    if (!started)
        co_return false;
    // A minute is the limit: a handler still running then is killed and the link counts as not
    // opened. One that ended in time counts unless it crashed.
    co_await p.waitForFinished(std::chrono::seconds(60));
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        co_return false;
    }
    // Ran: whatever its exit code.
    co_return proc.exitStatus() == QProcess::NormalExit;
}

} // namespace quorvel::settings_screens
