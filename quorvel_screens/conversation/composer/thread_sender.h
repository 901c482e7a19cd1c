#pragma once

// What the conversation's composer holds and sends: the text, the attached
// items, the reply and edit modes, the pending messages shown until the
// store has them, retries and the send-later check. It reads no widget: the
// composer view writes the field's text into it and follows its signals.

#include "quorvel_screens/conversation/composer/composer_rules.h"

#include "stelvane_base/user_error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {
class Sms;
}

namespace quorvel::conversation {

// A send refused with one sentence.
class NotSent : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// The services a send goes through; any left empty counts as unreachable.
struct SendRoads {
    QPointer<Sms> phone;
    // The phone build's own link (Sms::can): retries go through it.
    bool phoneBuild = false;
    // Whether this app runs the network itself (Sms::ownNetwork).
    bool ownNetwork = true;
    // Friends::sendText and the port's last refusal.
    std::function<QCoro::Task<bool>(QString address, QString text)> friendText;
    std::function<std::optional<QString>()> friendRefusal;
    // Files to a friend by username; throws FriendFilesRefused or NotSent.
    std::function<QCoro::Task<void>(QString address, QStringList files)> friendFiles;
    // Groups::sendText.
    std::function<QCoro::Task<bool>(QString group, QString text)> groupText;
    std::function<void(QString event, QVariantMap props)> analytics;
    std::function<void()> failedSound;
    // Microseconds since the epoch; none: the wall clock.
    std::function<qint64()> nowUs;
};

class ThreadSender : public QObject {
    Q_OBJECT
public:
    // usageKind: "group", "friend" or "text" (the screen's usage page's end).
    ThreadSender(SendRoads roads, ThreadShape shape, QString usageKind, QObject *parent = nullptr);

    const ThreadShape &shape() const { return _shape; }
    void setShape(ThreadShape shape);
    const SendRoads &roads() const { return _roads; }

    // The field's text, as the view last wrote it.
    const QString &text() const { return _text; }
    void setText(const QString &text) { _text = text; }
    // Puts a text into the field, replacing what is there (caret at its end).
    void writeIn(const QString &text);

    const QStringList &attached() const { return _attached; }
    // Adds items up to the limit; gives how many were taken.
    int attach(const QStringList &items);
    void removeAttached(int index);

    bool sending() const { return _sending; }
    bool editing() const { return _editing.has_value(); }
    const std::optional<Message> &editingMessage() const { return _editing; }
    const std::optional<Message> &replyTo() const { return _replyTo; }
    const QString &draftBeforeEdit() const { return _draftBeforeEdit; }
    // The pending messages, newest first.
    const QList<Message> &pending() const { return _pending; }

    // The composer's derived values.
    bool canSend() const;
    bool pictureMessage() const { return goesAsPicture(_shape, int(_attached.size())); }

    // Sends the field's text and the attached items.
    QCoro::Task<void> send();
    // A bare text to the thread; throws NotSent or the store's error.
    QCoro::Task<void> sendWords(QString text);
    // Sends a failed message again. The failed row goes only once the new
    // send was taken; a refused one puts the words back into the field.
    QCoro::Task<void> retry(Message message, std::optional<QString> body = std::nullopt);
    bool canRetry() const { return _roads.phoneBuild; }
    // Drops every pending message that the stored ones (or time) settle.
    void settle(const QList<Message> &stored);
    void dropPending(const Message &pending);

    // Replies and edits.
    void startReply(const Message &message);
    void stopReplying();
    void startEdit(const Message &message);
    void cancelEdit();
    enum class Saved { nothing, ended, retried, ask };
    // ask: the screen asks whether to send a correction, then applyEdit.
    Saved saveEdit();
    QCoro::Task<void> applyEdit(Message message, QString text, bool correction);
    // The Up key in the field; true when it started an edit.
    bool upEdits(int key, Qt::KeyboardModifiers modifiers, const QList<Message> &timeline);

    // Voice notes: the allowed seconds while one is recorded.
    std::optional<qint64> recording() const { return _recording; }
    QCoro::Task<void> record();
    QCoro::Task<void> sendVoice();
    void discardVoice();
    // A sticker from the picker (told whether the chat is encrypted): its
    // asset path, or none.
    using StickerPick = std::function<QCoro::Task<std::optional<QString>>(bool encrypted)>;
    QCoro::Task<void> sendSticker(StickerPick pick, bool encrypted);

    // The send-later menu's refusal before it opens, or none.
    std::optional<QString> sendLaterRefusal() const;
    // The send-later menu scheduled the words.
    void scheduledDone();

Q_SIGNALS:
    void changed();
    void textPut(QString text);
    void toast(QString text, bool danger);
    void reload();
    void follow(qint64 thread);
    void focusField();
    void draftStopped();

private:
    void putBack(const std::optional<Message> &shown, const QString &words, const QStringList &files,
                 const std::optional<Message> &reply, quint64 replyStarts);
    qint64 nowUs() const;
    Message showPending(const QString &body, const QStringList &files);
    void storeEmptyDraft();
    QString eventKind(const std::exception &e) const;

    SendRoads _roads;
    ThreadShape _shape;
    QString _usageKind;
    QString _text;
    QStringList _attached;
    bool _sending = false;
    std::optional<Message> _editing;
    QString _draftBeforeEdit;
    std::optional<Message> _replyTo;
    quint64 _replyStarts = 0; // counts started replies
    QList<Message> _pending;
    std::optional<qint64> _recording;
    bool _hearsVoiceStops = false;
};

} // namespace quorvel::conversation
