#pragma once

#include "quorvel_messaging/spaces/hangout_store.h"

#include <QPointer>

namespace quorvel {

class AppState;
class SpaceHistory;

// The room store of the application: rosters and text slots in the
// settings store, message lists in the space history (the settings key
// "hangout_<room>_m" only while the history is off).
class AppHangoutStore : public HangoutStore {
public:
    explicit AppHangoutStore(AppState *settings, SpaceHistory *history = nullptr);

    std::vector<HangoutMessage> messages(const QString &room) override;
    void keepMessages(const QString &room, const std::vector<HangoutMessage> &messages) override;
    std::optional<Roster> roster(const QString &room) override;
    void keepRoster(const QString &room, const Roster &roster) override;

    // The empty text when absent.
    std::optional<QString> votesOf(const QString &slot) override;
    void keepVotes(const QString &slot, const QString &text) override;
    std::optional<QString> pinOf(const QString &room) override;
    void keepPin(const QString &room, const QString &text) override;
    std::optional<QString> aboutOf(const QString &room) override;
    void keepAbout(const QString &room, const QString &text) override;
    std::optional<QString> automodOf(const QString &room, const QString &part) override;
    void keepAutomod(const QString &room, const QString &part, const QString &text) override;

    // The messages of a stored list; none when the text is not a JSON list.
    // damaged, when given, counts the messages lost to damage.
    static std::optional<std::vector<HangoutMessage>> _parse(const QString &text, int *damaged = nullptr);
    // The stored form of a list: each message with "f", its author.
    static QString _encode(const std::vector<HangoutMessage> &messages);

private:
    std::optional<QString> _value(const QString &key) const;

    QPointer<AppState> _settings;
    SpaceHistory *_history;
};

} // namespace quorvel
