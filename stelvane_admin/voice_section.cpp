/*
 * Describes the voice settings section as data: fixed labels and two callbacks, one for the
 * summary line and one that builds the pane. The callbacks run after voiceSection has returned, so
 * they capture QPointers, which turn null when their object is destroyed.
 */
#include "stelvane_admin/voice_section.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/calls/voice_pane.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "stelvane_icons/src/icon_data.h"

namespace stelvane::admin {

// Hands VoiceSettings::read a lookup into the state, so the stored choices are read anew on each
// call. Stereo is named only when on: 64, no stereo and 720 give "64 kb/s · 720p".
QString voiceSectionSummary(const quorvel::AppState &state)
{
    const auto s = stelvane::voice::VoiceSettings::read(
        [&state](const QString &key, const QString &fallback) { return state.choice(key, fallback); });
    return QString::number(s.kbps) + QStringLiteral(" kb/s") + (s.stereo ? QStringLiteral(" stereo") : QString()) +
           QStringLiteral(" · ") + QString::number(s.video) + u'p';
}

quorvel::settings_screens::SettingsSection voiceSection(QPointer<quorvel::Voice> voice, QPointer<quorvel::AppState> state,
                                                       QPointer<quorvel::Net> net)
{
    quorvel::settings_screens::SettingsSection voiceSection;
    voiceSection.id = QStringLiteral("voice");
    voiceSection.title = QStringLiteral("Voice and video");
    voiceSection.icon = stelvane::icons::lucide::headphones;
    voiceSection.hue = QStringLiteral("mint");
    voiceSection.group = QStringLiteral("Messages");
    voiceSection.summary = [state](const quorvel::settings_screens::SettingsModel &) -> std::optional<QString> {
        // The state may be destroyed before the section is; there is no summary then.
        if (!state)
            return std::nullopt;
        return voiceSectionSummary(*state);
    };
    // Each call builds a new pane without a parent, so the receiver of the list has to take
    // ownership.
    voiceSection.pane = [voice, state, net](QWidget *, quorvel::settings_screens::SettingsModel &) -> QList<QWidget *> {
        quorvel::VoicePaneServices s;
        s.voice = voice;
        s.state = state;
        s.net = net;
        return {new quorvel::VoicePane(std::move(s))};
    };
    return voiceSection;
}

} // namespace stelvane::admin
