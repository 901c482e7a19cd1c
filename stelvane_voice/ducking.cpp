/*
 * Asks a native side to lower other programs' sound or leave it alone, and opens the Windows sound
 * settings. Failures are logged rather than handed to the caller, and a missing native side passes
 * silently.
 */
#include "stelvane_voice/ducking.h"

#include "stelvane_voice/platform_channel.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QProcess>

namespace stelvane::voice {

QCoro::Task<void> Ducking::apply(bool on)
{
    try {
        // The flag is turned round: apply(true) sends leaveOthers as false.
        auto setting = PlatformChannels::invoke(channel, QStringLiteral("set"), {{QStringLiteral("leaveOthers"), !on}});
        co_await std::move(setting);
    } catch (const MissingPlugin &) {
        // No native side: other programs keep their loudness.
    } catch (const std::exception &e) {
        devLog(u"ducking", QStringLiteral("not applied: ") + errorText(e));
    }
}

void Ducking::openWindowsSettings()
{
#ifdef Q_OS_WIN
    // The full path keeps the start from depending on the search path; the default serves when
    // WINDIR is not set.
    const QString folder = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
    const QString control = QDir(folder).filePath(QStringLiteral("System32/control.exe"));
    if (!QProcess::startDetached(QDir::toNativeSeparators(control), {QStringLiteral("mmsys.cpl,,3")}))
        devLog(u"ducking", QStringLiteral("Windows' sound settings not opened: ") + control + QStringLiteral(" did not start"));
#else
    devLog(u"ducking", QStringLiteral("Windows' sound settings not opened: this is not Windows"));
#endif
}

} // namespace stelvane::voice
