#pragma once

// One message of a space and the small records that travel with it.

#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/spaces/message_card.h"
#include "stelvane_base/json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class HangoutMessage;

// The quote of the message answered.
struct SpaceReply {
    QString id;
    QString from;
    QString name;
    QString text; // at most 140 characters

    static SpaceReply of(const HangoutMessage &message);
    stelvane::Json toJson() const;
    static std::optional<SpaceReply> fromJson(const stelvane::Json &value);
    bool operator==(const SpaceReply &) const = default;
};

// A marked "@" span of a text, in UTF-16 units.
struct Mention {
    static constexpr int mostMentions = 30;

    int start = 0;
    int length = 0;
    QString id;

    // Sorted, without overlaps or bad spans, at most 30.
    static std::vector<Mention> checked(std::vector<Mention> mentions, const QString &text);
    // Re-based onto the text trimmed of its leading blanks, then checked.
    static std::vector<Mention> trimmed(const std::vector<Mention> &mentions, const QString &text);
    static std::vector<Mention> listFromJson(const stelvane::Json &value, const QString &text);
    static stelvane::Json listToJson(const std::vector<Mention> &mentions);
    Mention moved(int shift) const { return {start + shift, length, id}; }
    stelvane::Json toJson() const;
    bool operator==(const Mention &) const = default;
};

// The poll a message asks; its text is the question.
struct PollSpec {
    QStringList options;
    bool multi = false;

    static std::optional<PollSpec> of(const QStringList &options, bool multi);
    static std::optional<PollSpec> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool operator==(const PollSpec &) const = default;
};

// What a person plays or listens to.
struct GameActivity {
    QString name;
    qint64 since = 0; // ms since the epoch
    bool music = false;
    QString artist;
    qint64 length = 0; // ms, music only; 0 when unknown

    stelvane::Json toJson() const;
    // `now` is the time of reading.
    static std::optional<GameActivity> fromJson(const stelvane::Json &value, qint64 now);
    // Elapsed time of the track, capped at its length.
    qint64 at(qint64 now) const;
    QString words(qint64 now) const;
    bool operator==(const GameActivity &) const = default;
};

class HangoutMessage {
public:
    static constexpr int mostFiles = 10;
    // The longest text a message keeps, in UTF-16 code units (the trimmed
    // text is cut to it): alone, and beside files or a sticker.
    static constexpr int mostText = 4000;
    static constexpr int mostTextAttached = 2000;
    static int mostTextFor(bool attached) { return attached ? mostTextAttached : mostText; }
    static const QString &stickerPattern();

    QString id;
    std::optional<BlendTag> blend;
    QString from;
    QString name;
    QString text;
    qint64 at = 0;
    std::vector<SpaceFile> files;
    std::optional<QString> sticker;
    bool voice = false;
    std::vector<Mention> mentions;
    std::optional<PollSpec> poll;
    std::optional<PluginChatNote> note;
    std::optional<qint64> edited;
    std::optional<SpaceReply> reply;
    std::optional<QString> thread;
    std::optional<stelvane::Json> paid;
    std::vector<MessageCard> cards;

    // 16 hex digits from 8 random bytes.
    static QString newId();

    stelvane::Json toJson() const;
    // None for JSON that is not a usable message; `from` is the sender.
    static std::optional<HangoutMessage> fromJson(const stelvane::Json &value, const QString &from);

    struct Changes {
        std::optional<qint64> edited;
        std::optional<std::vector<SpaceFile>> files;
        std::optional<std::vector<Mention>> mentions;
        std::optional<QString> text;
    };
    HangoutMessage copyWith(const Changes &changes) const;
    HangoutMessage withText(const QString &text) const;
    HangoutMessage withFiles(std::vector<SpaceFile> files) const;
    HangoutMessage edit(const QString &text, std::vector<Mention> mentions, qint64 at) const;
    HangoutMessage fit(const QString &name, std::optional<PluginChatNote> note, std::optional<SpaceReply> reply) const;
    HangoutMessage withPaid(const stelvane::Json &receipt) const;

    bool extras() const { return !files.empty() || sticker || poll || !cards.empty(); }
    QString what() const;
    QString fallback() const;
    QString summary() const;

    bool operator==(const HangoutMessage &) const = default;
};

// The text automod checks for a message.
QString automodTextOf(const HangoutMessage &message);

// The user's message whose files are still uploading.
struct OutgoingMessage {
    QString id;
    std::optional<QString> thread;
    std::optional<SpaceReply> reply;
    QString text;
    std::vector<Mention> mentions;
    std::vector<std::shared_ptr<OutgoingFile>> files; // the files store updates them in place
    bool voice = false;
    std::optional<QString> error;

    bool failed() const;
    bool retryable() const;
    double progress() const;
};

} // namespace quorvel
