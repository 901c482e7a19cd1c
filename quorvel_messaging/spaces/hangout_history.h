#pragma once

// The sorted message list and its history: posts heard, edits and deletes,
// paid posts held for a check, the sync with other members, and fitting what
// others wrote to the rules.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutHistory {
public:
    explicit HangoutHistory(HangoutRoom &room) : _room(room) {}
    HangoutHistory(const HangoutHistory &) = delete;
    HangoutHistory &operator=(const HangoutHistory &) = delete;

    struct PendingEdit {
        qint64 at;
        QString from;
        std::vector<Mention> mentions;
        QString text;
    };

    const std::vector<HangoutMessage> &messages() const { return _messages; }
    std::vector<HangoutMessage> timeline() const;
    std::map<QString, std::pair<int, HangoutMessage>> threads() const;
    std::vector<HangoutMessage> threadOf(const QString &thread) const;

    // Paid posts whose receipt could not be checked yet, oldest first.
    std::vector<HangoutMessage> unverified() const;

    // Checks the held unverified posts again (the paid accounts changed).
    void recheckPaid();

    // Within the room.
    void _heardMsg(const QString &from, const stelvane::Json &m);
    void _heardEditMessage(const QString &from, const stelvane::Json &m);
    void _heardDelete(const QString &from, const stelvane::Json &m);
    void _heardHist(const QString &from, const stelvane::Json &m);
    void _heardSyncAsk(const QString &from, const stelvane::Json &m);
    // heard: the messages came as a "msg", which counts as traffic on a
    // circle's key once admitted.
    QCoro::Task<void> _admitPaid(std::vector<HangoutMessage> messages, bool heard = false);
    void _admit(std::vector<HangoutMessage> messages);
    void _holdUnverified(HangoutMessage message);

    // The list.
    void _add(std::vector<HangoutMessage> added);
    void _drop(const QString &id);
    void _storeMessages();
    void _askSync();
    bool _answers(const QString &asker) const;

    // Fitting.
    HangoutMessage _fit(const HangoutMessage &message) const;
    QString _standIn(const QString &person) const;
    QString _shownName(const QString &name, const QString &person) const;
    std::optional<SpaceReply> _quoteOf(const QString &id) const;

    void _heardEdit(const QString &id, const QString &from, const QString &text, const std::vector<Mention> &mentions,
                    qint64 at);
    void _applyEdit(const QString &id, const QString &text, const std::vector<Mention> &mentions, qint64 at);
    HangoutMessage _withPendingEdit(const HangoutMessage &message);
    bool _deletedEarly(const HangoutMessage &message);
    bool _mayRemove(const QString &deleter, const HangoutMessage &message) const;

    // State, read by the room's other parts.
    std::vector<HangoutMessage> _messages;
    QSet<QString> _ids; // the ids in _messages
    std::map<QString, PendingEdit> _pendingEdits;
    std::map<QString, QString> _earlyDeletes;
    std::vector<HangoutMessage> _unverified; // oldest first
    stelvane::Timer *_paidAgain = nullptr;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
