#pragma once

// The note to self: the notes-to-self chat shown as one markdown text with
// its version history, kept in the settings and sent version by version to
// the account's own other devices. Earlier messages of the chat are folded
// into it once, so nothing written before is lost.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::notes {
class NoteHistory;
}

namespace quorvel {

class AppState;
class Net;
class Sms;
struct Received;

// The document's link to the outside: where its saved form lives, and the
// sending to the own devices. Without a store it reads "", writes and sends
// nothing.
class AppNotesPort {
public:
    AppNotesPort() = default;
    AppNotesPort(AppState *settings, Sms *phone, Net *net);

    bool hasStore() const { return bool(_settings); }
    // Whether this device runs its own network (not following a phone).
    bool ownNetwork() const;
    QString read() const;
    // Stored under "notes_doc" without telling the settings' listeners.
    void write(const QString &text);
    // An envelope "note-mine" to the own devices, kept for the away ones
    // ("kept") or live; true when it went some way.
    QCoro::Task<bool> send(QString body, bool kept);
    qint64 nowMs() const;
    // The account this device belongs to on the network, once known.
    std::optional<QString> ownAccount() const;
    Net *net() const;

private:
    QPointer<AppState> _settings;
    QPointer<Sms> _phone;
    QPointer<Net> _net;
};

class NotesDoc : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 saveDelayMs = 1500;

    struct Earlier {
        qint64 at = 0; // ms since the epoch
        QString body;
    };

    explicit NotesDoc(AppNotesPort port, QObject *parent = nullptr);
    ~NotesDoc() override;

    // The note can be offered: its port has a store and this device runs its
    // own network.
    bool ready() const { return _port.hasStore() && _port.ownNetwork(); }
    QString text() const;
    bool empty() const;
    const stelvane::notes::NoteHistory &history() const { return *_history; }
    std::optional<qint64> folded() const { return _folded; }

    void edited(const QString &text);
    void flush();
    void keepNow();
    // Earlier messages of the chat, oldest first.
    void fold(const QList<Earlier> &earlier);
    static QString foldedText(const QStringList &texts);

    // A version of the note from another device of the account's: taken in
    // only sealed and from this account; true when it was.
    bool heard(const Received &received);
    // Hears the note's versions arriving on the port's network.
    void hearOnNet();
    bool hearing() const { return _hearing >= 0; }
    // One version message of another device's. What is being written here
    // is saved as a version first, so a merge keeps it. False when refused.
    bool take(const nlohmann::ordered_json &body);

Q_SIGNALS:
    void changed();

private:
    void load();
    void tell(const QString &body);

    AppNotesPort _port;
    std::unique_ptr<stelvane::notes::NoteHistory> _history;
    std::optional<QString> _pending;
    QPointer<stelvane::Timer> _saveTimer;
    std::optional<qint64> _folded;
    // Versions whose parent has not come yet, oldest first.
    QList<QByteArray> _waiting;
    int _hearing = -1; // the network's handler, once hearing
};

} // namespace quorvel
