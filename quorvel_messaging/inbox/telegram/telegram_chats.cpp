// What TDLib tells of chats, messages and users, as the inbox shows them:
// the two chat lists, one message with its text, media, mentions and
// reactions, the sentences of service messages, history pages, the chat on
// screen and people's presence.

#include "quorvel_messaging/inbox/telegram/telegram.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"

#include <QTimeZone>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// at() hands out references, so its empty answer must be an object that outlives the call.
const Json kNone = Json::object();

// The object under a key, or an empty one.
const Json &at(const Json &o, const char *key) {
    // The result refers into o or to kNone, so it must not outlive o. A null or other value that
    // isn't an object also ends as the empty object, which lets calls be nested, as in at(at(c,
    // "photo"), "small"), with no check between.
    if (!o.is_object())
        return kNone;
    const auto it = o.find(key);
    return it != o.end() && it->is_object() ? *it : kNone;
}

std::optional<qint64> idOf(const Json &o, const char *key) {
    if (!o.is_object())
        return std::nullopt;
    const auto it = o.find(key);
    // A missing id and one of the wrong type come back as nothing rather than 0, so a caller can
    // tell them from a real id.
    if (it == o.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

QString typeOf(const Json &o) { return textOf(o, "@type"); }

QDateTime timeOf(const Json &o, const char *key) {
    return QDateTime::fromSecsSinceEpoch(intOf(o, key), QTimeZone::systemTimeZone());
}

// A label followed by ": " and the trimmed caption, when there is one.
QString withCaption(const QString &label, const Json &content) {
    const QString caption = textOf(at(content, "caption"), "text").trimmed();
    return caption.isEmpty() ? label : label + QStringLiteral(": ") + caption;
}

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

QList<InboxReaction> telegramReactions(const Json &interactionInfo) {
    QList<InboxReaction> out;
    // TDLib nests two levels of the same name: an object "reactions" holding an array "reactions".
    const Json &reactions = at(interactionInfo, "reactions");
    const auto list = reactions.find("reactions");
    if (list == reactions.end() || !list->is_array())
        return out;
    for (const Json &r : *list) {
        const Json &type = at(r, "type");
        // Custom emoji and paid reactions carry no plain emoji to show, so they are passed over.
        if (typeOf(type) != QLatin1String("reactionTypeEmoji"))
            continue;
        out.append(InboxReaction{textOf(type, "emoji"), int(intOf(r, "total_count", 1)), isTrue(r, "is_chosen")});
    }
    return out;
}

QList<InboxMention> telegramMentions(const Json &message, const QString &shown) {
    QList<InboxMention> out;
    const Json &content = at(message, "content");
    // A text message keeps its entities under "text", the kinds with a file under "caption".
    const Json &textObject = typeOf(content) == QLatin1String("messageText") ? at(content, "text") : at(content, "caption");
    const QString raw = textOf(textObject, "text");
    const auto entities = textObject.find("entities");
    if (raw.isEmpty() || entities == textObject.end() || !entities->is_array() || entities->empty())
        return out;
    // Entity offsets count in raw, but shown may have lost outer spaces and gained a label, so
    // each offset is moved by shift. For raw "  hi @ann" and shown "Photo: hi @ann" the trimmed
    // text has 7 characters: shift is (14 - 7) - 2 = 5, and the mention moves from 5 to 10. TDLib
    // counts in UTF-16 units, as QString does, so nothing else needs converting.
    qsizetype shift = 0;
    if (shown != raw) {
        const QString trimmed = raw.trimmed();
        // If shown doesn't end with the trimmed text, the places can't be worked out, and no
        // mentions are better than misplaced ones.
        if (trimmed.isEmpty() || !shown.endsWith(trimmed))
            return out;
        qsizetype leading = 0;
        while (leading < raw.size() && raw.at(leading).isSpace())
            ++leading;
        shift = (shown.size() - trimmed.size()) - leading;
    }
    for (const Json &e : *entities) {
        if (!e.is_object() || !e.contains("type") || !e.contains("offset") || !e.contains("length"))
            continue;
        const qint64 offset = intOf(e, "offset");
        const qint64 length = intOf(e, "length");
        // Drops an entity that is empty or reaches outside either text, so the ranges handed out
        // lie within shown. With leading spaces cut off, an entity that began in them would get a
        // negative offset.
        if (length < 1 || offset + length > raw.size() || offset + shift < 0 || offset + shift + length > shown.size())
            continue;
        const Json &type = at(e, "type");
        const QString kind = typeOf(type);
        if (kind == QLatin1String("textEntityTypeMention")) {
            // Here the text itself is the user name and no user id is given. The @ is cut from the
            // name but stays inside the range: "@ann" at 10 gives offset 10, length 4 and name
            // "ann".
            QString name = raw.mid(offset, length);
            if (name.startsWith(QLatin1Char('@')))
                name.remove(0, 1);
            out.append(InboxMention{int(offset + shift), int(length), QString(), name});
        } else if (kind == QLatin1String("textEntityTypeMentionName")) {
            // This kind links any piece of text to a user, so the id is what counts and the name
            // stays empty.
            if (const auto user = idOf(type, "user_id"))
                out.append(InboxMention{int(offset + shift), int(length), QString::number(*user), QString()});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const InboxMention &a, const InboxMention &b) { return a.offset < b.offset; });
    return out;
}

std::optional<InboxPresence> telegramPresence(const Json &status) {
    InboxPresence p;
    p.network = QStringLiteral("Telegram");
    const QString kind = typeOf(status);
    if (kind == QLatin1String("userStatusOnline")) {
        if (const auto expires = idOf(status, "expires")) {
            const QDateTime until = QDateTime::fromSecsSinceEpoch(*expires, QTimeZone::systemTimeZone());
            // An online status runs out at a given time. With expires at 12:05 the person is
            // online at 12:04; from 12:05 on they are offline, last seen 12:05. The answer
            // therefore depends on when the status is converted.
            p.online = until > stelvane::Clock::instance().now();
            if (!p.online)
                p.lastSeen = until;
        } else {
            p.online = true;
        }
    } else if (kind == QLatin1String("userStatusOffline")) {
        if (const auto was = idOf(status, "was_online"))
            p.lastSeen = QDateTime::fromSecsSinceEpoch(*was, QTimeZone::systemTimeZone());
    } else if (kind == QLatin1String("userStatusRecently")) {
        // People can hide their exact time; TDLib then gives a rough span, kept as words because
        // there is no time to put in lastSeen.
        p.lastSeenText = QStringLiteral("recently");
    } else if (kind == QLatin1String("userStatusLastWeek")) {
        p.lastSeenText = QStringLiteral("within a week");
    } else if (kind == QLatin1String("userStatusLastMonth")) {
        p.lastSeenText = QStringLiteral("within a month");
    } else {
        return std::nullopt;
    }
    return p;
}

QStringList Telegram::reactionChoices() const {
    // The heart is two code points, the sign and a selector asking for its emoji form; the others
    // lie above U+FFFF, so they are built from UTF-32 text.
    return {QStringLiteral("\u2764\uFE0F"),           QString::fromUcs4(U"\U0001F44D"), QString::fromUcs4(U"\U0001F44E"),
            QString::fromUcs4(U"\U0001F923"), QString::fromUcs4(U"\U0001F631"), QString::fromUcs4(U"\U0001F622"),
            QString::fromUcs4(U"\U0001F64F"), QString::fromUcs4(U"\U0001F525"), QString::fromUcs4(U"\U0001F389")};
}

// --- chat lists

bool Telegram::writable(qint64 chatId) const {
    // Broadcast channels are supergroups with is_channel set; settle() leaves them out of both
    // lists by this test. A chat whose record or type hasn't come yet counts as not writable, so a
    // position that arrives first doesn't show an empty chat.
    const auto it = _tdChats.constFind(chatId);
    if (it == _tdChats.cend() || !it->contains("type"))
        return false;
    const Json &type = at(*it, "type");
    return !(typeOf(type) == QLatin1String("chatTypeSupergroup") && isTrue(type, "is_channel"));
}

void Telegram::settle() const {
    // The lists are built when somebody reads them, not when they change: rebuild() just sets
    // _dirty and notifies, so ten updates before the next read cost one build.
    if (!_dirty)
        return;
    _dirty = false;
    auto build = [this](const QList<qint64> &ids) {
        QList<InboxChat> out;
        for (const qint64 id : ids)
            out.append(chat(_tdChats.value(id)));
        // Newest message first. TDLib's order number decides whether a chat is in a list at all;
        // it isn't used for sorting.
        std::stable_sort(out.begin(), out.end(), [](const InboxChat &a, const InboxChat &b) { return a.at > b.at; });
        return out;
    };
    QList<qint64> main, archive;
    for (auto it = _mainList.cbegin(); it != _mainList.cend(); ++it)
        if (writable(it.key()))
            main.append(it.key());
    // A chat held by both lists appears in the main one alone.
    for (auto it = _archiveList.cbegin(); it != _archiveList.cend(); ++it)
        if (writable(it.key()) && !_mainList.contains(it.key()))
            archive.append(it.key());
    _chats = build(main);
    _archived = build(archive);
}

QList<InboxChat> Telegram::chats() const {
    settle();
    return _chats;
}

QList<InboxChat> Telegram::archivedChats() const {
    settle();
    return _archived;
}

void Telegram::rebuild() {
    _dirty = true;
    notifyListeners();
}

void Telegram::add(const QString &chatId, const QList<InboxMessage> &messages) {
    QList<InboxMessage> kept = _messages.value(chatId);
    // Maps each id to its place, so a message that comes again replaces the old one where it
    // stands. New ids are entered as they are appended, so a duplicate inside the same batch
    // replaces too.
    QHash<QString, qsizetype> where;
    for (qsizetype i = 0; i < kept.size(); ++i)
        where.insert(kept[i].id, i);
    for (const InboxMessage &m : messages) {
        if (const auto it = where.constFind(m.id); it != where.cend()) {
            kept[*it] = m;
        } else {
            where.insert(m.id, kept.size());
            kept.append(m);
        }
    }
    // Oldest first is a rule others build on: load() takes the front as the oldest known message
    // and markRead() the tail as the newest. The sort is stable because dates are in whole seconds
    // and several can be equal.
    std::stable_sort(kept.begin(), kept.end(), [](const InboxMessage &a, const InboxMessage &b) { return a.at < b.at; });
    _messages.insert(chatId, kept);
    notifyListeners();
}

bool Telegram::muted(const Json &settings) {
    // mute_for counts only when the chat has its own setting; with use_default_mute_for set, its
    // value isn't the one in force.
    if (!settings.is_object() || settings.empty() || isTrue(settings, "use_default_mute_for"))
        return false;
    return intOf(settings, "mute_for") > 0;
}

std::optional<QString> Telegram::flagOf(qint64 userId) const {
    const Json user = _tdUsers.value(userId, Json::object());
    const Json &status = at(user, "verification_status");
    // Either place is enough, the user record or its verification_status. An account with both
    // marks is reported as a scam.
    if (isTrue(user, "is_scam") || isTrue(status, "is_scam"))
        return QStringLiteral("Telegram marks this account as a scam");
    if (isTrue(user, "is_fake") || isTrue(status, "is_fake"))
        return QStringLiteral("Telegram marks this account as a fake");
    return std::nullopt;
}

std::optional<QString> Telegram::photo(const Json &tdChat) const {
    const Json &small = at(at(tdChat, "photo"), "small");
    if (small.empty())
        return std::nullopt;
    if (const auto path = localOf(small))
        return path;
    // The request goes out once per file id, since this runs on each list build. When the file is
    // complete, fileUpdated writes it into the chat record and calls rebuild(), and the next build
    // finds the path above.
    if (const auto id = idOf(small, "id"); id && !_photoAsked.contains(*id)) {
        _photoAsked.insert(*id);
        if (_td)
            _td(Json{{"@type", "downloadFile"}, {"file_id", *id}, {"priority", 1}, {"offset", 0}, {"limit", 0},
                     {"synchronous", false}});
    }
    return std::nullopt;
}

InboxChat Telegram::chat(const Json &c) const {
    InboxChat out;
    out.network = id();
    out.id = textOf(c, "id");
    const QString title = textOf(c, "title");
    out.title = !title.trimmed().isEmpty() ? title : QStringLiteral("Telegram");
    const Json &last = at(c, "last_message");
    if (!last.empty()) {
        out.at = timeOf(last, "date");
        // event() goes first: text() has no label for service messages and would say that it can't
        // show them.
        out.last = event(last).value_or(text(last));
        out.mine = isTrue(last, "is_outgoing");
    }
    out.unread = int(intOf(c, "unread_count"));
    const Json &type = at(c, "type");
    const QString kind = typeOf(type);
    out.group = kind == QLatin1String("chatTypeBasicGroup") || kind == QLatin1String("chatTypeSupergroup");
    out.avatar = photo(c);
    out.pinned = idOf(c, "id") && _pinned.contains(*idOf(c, "id"));
    if (kind == QLatin1String("chatTypePrivate")) {
        const qint64 person = intOf(type, "user_id");
        const QString bar = typeOf(at(c, "action_bar"));
        const bool spam = bar == QLatin1String("chatActionBarReportSpam") || bar == QLatin1String("chatActionBarReportAddBlock");
        // The fixed id counts as official even before its updateUser has put it in _serviceUsers.
        out.official = person == 777000 || _serviceUsers.contains(person);
        const auto user = _tdUsers.constFind(person);
        // A user whose record hasn't come isn't called a stranger for that alone, but an offer to
        // report spam is enough by itself. Once the record is there, anybody who isn't a contact
        // counts.
        out.stranger = spam || (user != _tdUsers.cend() && !isTrue(*user, "is_contact"));
        out.reportOffered = spam;
        out.warning = flagOf(person);
    }
    out.muted = muted(at(c, "notification_settings"));
    return out;
}

// --- one message

QString Telegram::text(const Json &m) const {
    // Gives the words for a message that event() has no sentence for. Plain text comes back
    // untrimmed and without a label, so mention offsets still fit it as they are.
    const Json &c = at(m, "content");
    const QString kind = typeOf(c);
    if (kind == QLatin1String("messageText"))
        return textOf(at(c, "text"), "text");
    static const QHash<QString, QString> captioned{
        {QStringLiteral("messagePhoto"), QStringLiteral("Photo")},
        {QStringLiteral("messageVideo"), QStringLiteral("Video")},
        {QStringLiteral("messageAnimation"), QStringLiteral("GIF")},
        {QStringLiteral("messageDocument"), QStringLiteral("File")},
        {QStringLiteral("messageAudio"), QStringLiteral("Audio")},
        {QStringLiteral("messageVoiceNote"), QStringLiteral("Voice message")},
        {QStringLiteral("messagePaidMedia"), QStringLiteral("Paid photo or video")}};
    // A photo captioned "Beach" gives "Photo: Beach", one without a caption "Photo".
    if (const auto label = captioned.constFind(kind); label != captioned.cend())
        return withCaption(*label, c);
    static const QHash<QString, QString> plainly{
        {QStringLiteral("messageVideoNote"), QStringLiteral("Video message")},
        {QStringLiteral("messageLocation"), QStringLiteral("Location")},
        {QStringLiteral("messageVenue"), QStringLiteral("Location")},
        {QStringLiteral("messageContact"), QStringLiteral("Contact")},
        {QStringLiteral("messagePoll"), QStringLiteral("Poll")},
        {QStringLiteral("messageCall"), QStringLiteral("Call")},
        {QStringLiteral("messageStory"), QStringLiteral("Story")},
        {QStringLiteral("messageGiveaway"), QStringLiteral("Giveaway")},
        {QStringLiteral("messageGiveawayWinners"), QStringLiteral("Giveaway")},
        {QStringLiteral("messageGiveawayCompleted"), QStringLiteral("Giveaway")},
        {QStringLiteral("messageGiveawayCreated"), QStringLiteral("Giveaway")},
        {QStringLiteral("messageExpiredPhoto"), QStringLiteral("Photo (no longer available)")},
        {QStringLiteral("messageExpiredVideo"), QStringLiteral("Video (no longer available)")},
        {QStringLiteral("messageExpiredVideoNote"), QStringLiteral("Message (no longer available)")},
        {QStringLiteral("messageExpiredVoiceNote"), QStringLiteral("Message (no longer available)")},
        {QStringLiteral("messageChecklist"), QStringLiteral("Checklist")}};
    if (const auto label = plainly.constFind(kind); label != plainly.cend())
        return *label;
    if (kind == QLatin1String("messageSticker"))
        return (textOf(at(c, "sticker"), "emoji") + QStringLiteral(" Sticker")).trimmed();
    if (kind == QLatin1String("messageDice")) {
        const QString emoji = textOf(c, "emoji");
        return !emoji.isEmpty() ? emoji : QString::fromUcs4(U"\U0001F3B2");
    }
    if (kind == QLatin1String("messageGame"))
        return (QStringLiteral("Game: ") + textOf(at(c, "game"), "title")).trimmed();
    if (kind == QLatin1String("messageInvoice")) {
        // The title may stand on the content or under product_info; the first is preferred. With
        // an empty title the trimmed result is "Invoice:".
        const QString title = c.contains("title") ? textOf(c, "title") : textOf(at(c, "product_info"), "title");
        return (QStringLiteral("Invoice: ") + title).trimmed();
    }
    // Kinds without a label still get a sentence, so they don't turn up as an empty line.
    return QStringLiteral("A kind of message Stelvane can't show yet: open Telegram to see it");
}

QString Telegram::who(const std::optional<qint64> &userId, const std::optional<qint64> &sender, bool outgoing) const {
    if (!userId)
        return QStringLiteral("Someone");
    // The user's own id isn't needed: the sender of an outgoing message is the user. In messages
    // from others the user therefore goes by name and not as "You".
    if (outgoing && sender && *userId == *sender)
        return QStringLiteral("You");
    const QString name = _userNames.value(*userId);
    return !name.isEmpty() ? name : QStringLiteral("Someone");
}

std::optional<QString> Telegram::event(const Json &m) const {
    // An empty result means an ordinary message. chat() then turns to text(), and message() to the
    // text or the caption; only in that case does message() allow an edited mark and mentions.
    const Json &c = at(m, "content");
    const QString kind = typeOf(c);
    const bool outgoing = isTrue(m, "is_outgoing");
    // A message sent in the name of a chat has no user_id here; a becomes "Someone" then, unless
    // the message is outgoing.
    const std::optional<qint64> sender = idOf(at(m, "sender_id"), "user_id");
    const QString a = outgoing ? QStringLiteral("You") : who(sender, sender, outgoing);
    auto names = [&](const char *key) {
        QStringList out;
        if (const auto list = c.find(key); list != c.end() && list->is_array())
            for (const Json &id : *list)
                if (id.is_number_integer())
                    out.append(who(id.get<qint64>(), sender, outgoing));
        return out.join(QStringLiteral(", "));
    };
    auto is = [&](std::initializer_list<const char *> kinds) {
        return std::any_of(kinds.begin(), kinds.end(), [&](const char *k) { return kind == QLatin1String(k); });
    };
    if (is({"messageChatAddMembers"})) {
        const auto list = c.find("member_user_ids");
        // TDLib reports joining as adding oneself. Sender 5 with member_user_ids [5] gives "Ann
        // joined the group"; with [8] or [5, 8] the sentence lists the people added.
        if (list != c.end() && list->is_array() && list->size() == 1 && list->front().is_number_integer() && sender &&
            list->front().get<qint64>() == *sender)
            return a + QStringLiteral(" joined the group");
        return a + QStringLiteral(" added ") + names("member_user_ids");
    }
    if (is({"messageChatJoinByLink"}))
        return a + QStringLiteral(" joined with an invite link");
    if (is({"messageChatJoinByRequest"}))
        return a + QStringLiteral(" joined the group");
    if (is({"messageChatDeleteMember"})) {
        const auto user = idOf(c, "user_id");
        // Leaving is reported in the same way, as the sender removing themselves.
        if (user && sender && *user == *sender)
            return a + QStringLiteral(" left the group");
        return a + QStringLiteral(" removed ") + who(user, sender, outgoing);
    }
    if (is({"messageBasicGroupChatCreate", "messageSupergroupChatCreate"}))
        return a + QStringLiteral(" made the group ") + quoted(textOf(c, "title"));
    if (is({"messageChatChangeTitle"}))
        return a + QStringLiteral(" renamed the group ") + quoted(textOf(c, "title"));
    if (is({"messageChatChangePhoto"}))
        return a + QStringLiteral(" changed the group's picture");
    if (is({"messageChatDeletePhoto"}))
        return a + QStringLiteral(" took away the group's picture");
    if (is({"messagePinMessage"}))
        return a + QStringLiteral(" pinned a message");
    // The old group and the new supergroup each get a message of their own about the move; both
    // read the same.
    if (is({"messageChatUpgradeTo", "messageChatUpgradeFrom"}))
        return QStringLiteral("The group became a supergroup");
    if (is({"messageScreenshotTaken"}))
        return a + QStringLiteral(" took a screenshot");
    if (is({"messageContactRegistered"}))
        return a + QStringLiteral(" joined Telegram");
    if (is({"messageChatSetMessageAutoDeleteTime"}))
        return a + (intOf(c, "message_auto_delete_time") > 0 ? QStringLiteral(" turned on disappearing messages")
                                                              : QStringLiteral(" turned off disappearing messages"));
    if (is({"messageVideoChatStarted"}))
        return a + QStringLiteral(" started a video chat");
    if (is({"messageVideoChatEnded"}))
        return QStringLiteral("The video chat ended");
    if (is({"messageVideoChatScheduled"}))
        return a + QStringLiteral(" scheduled a video chat");
    if (is({"messageInviteVideoChatParticipants"}))
        return a + QStringLiteral(" invited ") + names("user_ids") + QStringLiteral(" to the video chat");
    if (is({"messageForumTopicCreated"}))
        return a + QStringLiteral(" made the topic ") + quoted(textOf(c, "name"));
    if (is({"messageForumTopicEdited", "messageForumTopicIsClosedToggled", "messageForumTopicIsHiddenToggled"}))
        return a + QStringLiteral(" changed a topic");
    if (is({"messageChatSetTheme", "messageChatSetBackground"}))
        return a + QStringLiteral(" changed the chat's look");
    if (is({"messageChatBoost"}))
        return a + QStringLiteral(" boosted the group");
    if (is({"messageGameScore"}))
        return (a + QStringLiteral(" scored ") + textOf(c, "score")).trimmed();
    if (is({"messageGift", "messageGiftedPremium", "messagePremiumGiftCode", "messageGiftedStars"}))
        return a + QStringLiteral(" sent a gift");
    // The text is complete as it comes, so no name goes in front.
    if (is({"messageCustomServiceAction"}))
        return textOf(c, "text");
    if (is({"messageProximityAlertTriggered"}))
        return QStringLiteral("Someone came near");
    if (is({"messageChatShared", "messageUsersShared"}))
        return a + QStringLiteral(" shared a contact");
    if (is({"messageBotWriteAccessAllowed"}))
        return QStringLiteral("You allowed the bot to write to you");
    if (is({"messageWebAppDataSent", "messageWebAppDataReceived"}))
        return QStringLiteral("Data sent from a web app");
    return std::nullopt;
}

std::optional<QString> Telegram::localOf(const Json &file) const {
    // A path can be there while the download is still running, so the path alone doesn't prove
    // that the file is whole; both must hold.
    const Json &local = at(file, "local");
    const QString path = textOf(local, "path");
    if (isTrue(local, "is_downloading_completed") && !path.isEmpty())
        return path;
    return std::nullopt;
}

InboxMedia Telegram::one(const QString &kind, const Json &file, const Json &dims, qint64 duration,
                         std::optional<QString> name, const Json &thumb) {
    InboxMedia m;
    m.kind = kind;
    m.id = idOf(file, "id").value_or(0);
    std::optional<QString> path = localOf(file);
    // The message's JSON shows the file as it was when TDLib gave the message, so a download
    // finished since then is found in _paths.
    if (!path && _paths.contains(m.id))
        path = _paths.value(m.id);
    if (path)
        _paths.insert(m.id, *path);
    m.path = path;
    const Json &thumbFile = at(thumb, "file");
    if (const auto thumbId = idOf(thumbFile, "id")) {
        m.thumb = thumbId;
        m.thumbPath = localOf(thumbFile);
        if (!m.thumbPath && _paths.contains(*thumbId))
            m.thumbPath = _paths.value(*thumbId);
    }
    m.size = file.contains("size") ? intOf(file, "size") : intOf(file, "expected_size");
    m.width = int(intOf(dims, "width"));
    m.height = int(intOf(dims, "height"));
    m.duration = int(duration);
    m.name = std::move(name);
    return m;
}

QList<InboxMedia> Telegram::media(const Json &c) {
    const QString kind = typeOf(c);
    auto nameIn = [](const Json &o, const char *key) -> std::optional<QString> {
        return o.contains(key) && o[key].is_string() ? std::optional(textOf(o, key)) : std::nullopt;
    };
    if (kind == QLatin1String("messagePhoto")) {
        const Json &photo = at(c, "photo");
        const auto sizes = photo.find("sizes");
        if (sizes == photo.end() || !sizes->is_array() || sizes->empty())
            return {};
        // The last listed size no wider than 1280 is taken: from 320, 800, 1280 and 2560 it is
        // 1280. If all are wider, the last of the list is used.
        const Json *chosen = nullptr;
        for (const Json &s : *sizes)
            if (intOf(s, "width") <= 1280)
                chosen = &s;
        if (!chosen)
            chosen = &sizes->back();
        return {one(QStringLiteral("photo"), at(*chosen, "photo"), *chosen, 0, std::nullopt, kNone)};
    }
    if (kind == QLatin1String("messageVideo")) {
        const Json &v = at(c, "video");
        return {one(QStringLiteral("video"), at(v, "video"), v, intOf(v, "duration"), nameIn(v, "file_name"), at(v, "thumbnail"))};
    }
    if (kind == QLatin1String("messageAnimation")) {
        const Json &v = at(c, "animation");
        return {one(QStringLiteral("video"), at(v, "animation"), v, intOf(v, "duration"), nameIn(v, "file_name"),
                    at(v, "thumbnail"))};
    }
    if (kind == QLatin1String("messageVideoNote")) {
        const Json &v = at(c, "video_note");
        // Video notes are square and TDLib gives one side as "length", so it serves as width and
        // height.
        const qint64 side = intOf(v, "length");
        return {one(QStringLiteral("video"), at(v, "video"), Json{{"width", side}, {"height", side}}, intOf(v, "duration"),
                    std::nullopt, at(v, "thumbnail"))};
    }
    if (kind == QLatin1String("messageSticker")) {
        const Json &s = at(c, "sticker");
        // Animated and video stickers give no media; message() then shows the words of text(),
        // such as an emoji and "Sticker".
        if (typeOf(at(s, "format")) != QLatin1String("stickerFormatWebp"))
            return {};
        return {one(QStringLiteral("sticker"), at(s, "sticker"), s, 0, std::nullopt, kNone)};
    }
    if (kind == QLatin1String("messageDocument")) {
        const Json &d = at(c, "document");
        return {one(QStringLiteral("file"), at(d, "document"), kNone, 0, nameIn(d, "file_name"), at(d, "thumbnail"))};
    }
    if (kind == QLatin1String("messageAudio")) {
        const Json &a = at(c, "audio");
        // A blank title gives way to the file name.
        const QString title = textOf(a, "title");
        return {one(QStringLiteral("audio"), at(a, "audio"), kNone, intOf(a, "duration"),
                    !title.trimmed().isEmpty() ? std::optional(title) : nameIn(a, "file_name"), kNone)};
    }
    if (kind == QLatin1String("messageVoiceNote")) {
        const Json &v = at(c, "voice_note");
        return {one(QStringLiteral("audio"), at(v, "voice"), kNone, intOf(v, "duration"), QStringLiteral("Voice message"),
                    kNone)};
    }
    return {};
}

// Besides converting, this records what other methods need later: the ids that can be deleted for
// all, the raw message and the chats that show each file. It doesn't put the result into
// _messages; the callers hand it to add().
InboxMessage Telegram::message(const Json &m) {
    const QString chatId = textOf(m, "chat_id");
    const QString key = chatId + QLatin1Char('/') + textOf(m, "id");
    if (isTrue(m, "can_be_deleted_for_all_users"))
        _deletableForAll.insert(key);
    const Json &senderId = at(m, "sender_id");
    const std::optional<qint64> user = idOf(senderId, "user_id");
    // The sender is a user or a chat, such as a group whose admin writes anonymously. For a chat,
    // its title becomes the sender's name and from stays empty.
    const Json senderChat = user ? Json::object() : _tdChats.value(idOf(senderId, "chat_id").value_or(0), Json::object());
    const Json &content = at(m, "content");
    const QList<InboxMedia> items = media(content);
    const Json &reply = at(m, "reply_to");
    const bool replies = typeOf(reply) == QLatin1String("messageReplyToMessage");
    std::optional<InboxMessage> quotedMessage;
    if (replies) {
        const QString target = textOf(reply, "message_id");
        // If the quoted message isn't among those messagesOf gives, quoteFrom stays unset, and
        // quoteText is filled only when the reply carries a quote of its own.
        for (const InboxMessage &k : messagesOf(chatId))
            if (k.id == target) {
                quotedMessage = k;
                break;
            }
    }
    // messageFile looks in this table when a download ends; without an entry the path would not
    // reach a message already in the list.
    for (const InboxMedia &item : items) {
        _fileChats[item.id].insert(chatId);
        if (item.thumb)
            _fileChats[*item.thumb].insert(chatId);
    }
    const std::optional<QString> eventText = event(m);
    _tdMessages.insert(key, m);
    const QStringList versions = _versions.value(key);
    QString shown;
    // With media the caption stands alone, as the item itself goes along: "Beach", not "Photo:
    // Beach". A message that yields no items gets the labelled text.
    if (eventText)
        shown = *eventText;
    else if (items.isEmpty())
        shown = text(m);
    else
        shown = textOf(at(content, "caption"), "text").trimmed();

    InboxMessage out;
    out.id = textOf(m, "id");
    out.text = shown;
    out.at = timeOf(m, "date");
    out.mine = isTrue(m, "is_outgoing");
    out.from = user ? QString::number(*user) : QString();
    out.sender = user ? _userNames.value(*user) : textOf(senderChat, "title");
    const QString sending = typeOf(at(m, "sending_state"));
    // TDLib sets sending_state on messages that are still going out or have failed, so its absence
    // means sent.
    out.state = sending == QLatin1String("messageSendingStatePending")  ? QStringLiteral("sending")
                : sending == QLatin1String("messageSendingStateFailed") ? QStringLiteral("failed")
                                                                         : QStringLiteral("sent");
    out.media = items;
    out.reactions = telegramReactions(at(m, "interaction_info"));
    if (replies) {
        out.replyTo = textOf(reply, "message_id");
        const Json &quote = at(at(reply, "quote"), "text");
        // A part picked out by the person replying goes before the whole text of the quoted
        // message.
        if (quote.contains("text") && quote["text"].is_string())
            out.quoteText = textOf(quote, "text");
        else if (quotedMessage)
            out.quoteText = quotedMessage->text;
        if (quotedMessage)
            out.quoteFrom = quotedMessage->mine                ? std::optional<QString>(QStringLiteral("You"))
                            : !quotedMessage->sender.isEmpty() ? std::optional<QString>(quotedMessage->sender)
                                                               : std::nullopt;
    }
    out.event = eventText.has_value();
    out.edited = !eventText && (intOf(m, "edit_date") > 0 || !versions.isEmpty());
    out.versions = versions;
    if (!eventText)
        out.mentions = telegramMentions(m, shown);
    return out;
}

// --- history, the open chat and presence

QCoro::Task<void> Telegram::load(QString chatId, bool older) {
    // An older page is refused once the start was reached; the newest page is asked for each time.
    if (_state != InboxState::ready || (older && _atStart.contains(chatId)))
        co_return;
    bool whole = false;
    const qint64 chat = chatId.toLongLong(&whole);
    if (!whole)
        co_return;
    // 0 makes TDLib begin at the newest message; for older pages the front of the sorted list is
    // the oldest one known.
    qint64 from = 0;
    if (older && !_messages.value(chatId).isEmpty())
        from = _messages.value(chatId).front().id.toLongLong();
    QPointer<Telegram> self(this);
    int came = 0;
    // TDLib may give fewer messages than the limit, so pages are asked for until 30 messages have
    // come or four pages are used. Pages of 1, 20 and 15 make 1, 21 and 36 and stop after the
    // third.
    for (int page = 0; page < 4 && came < 30; ++page) {
        auto asking = ask(Json{{"@type", "getChatHistory"}, {"chat_id", chat}, {"from_message_id", from}, {"offset", 0},
                               {"limit", 50}, {"only_local", false}});
        const Json answer = co_await std::move(asking);
        // After an error the pages already added stay, and _atStart isn't set, so a later call can
        // try again.
        if (!self || typeOf(answer) != QLatin1String("messages"))
            co_return;
        QList<Json> entries;
        if (const auto list = answer.find("messages"); list != answer.end() && list->is_array())
            for (const Json &e : *list)
                if (e.is_object()) // TDLib puts null where it cannot give a message
                    entries.append(e);
        if (entries.isEmpty()) {
            _atStart.insert(chatId);
            co_return;
        }
        QList<InboxMessage> converted;
        for (const Json &e : entries)
            converted.append(message(e));
        // Each page is added before the next is asked for, so listeners see it during the wait.
        add(chatId, converted);
        came += int(entries.size());
        // TDLib lists newest first, so the last entry is the oldest and the next page goes on from
        // there.
        from = intOf(entries.back(), "id");
    }
}

void Telegram::watching(const std::optional<QString> &chatId) {
    const std::optional<QString> before = _watched;
    // The choice is kept even when the network isn't ready; just the two requests below need a
    // connection.
    _watched = chatId;
    if (_state != InboxState::ready || !_td)
        return;
    // The old chat is closed before the new one is opened, and naming the same chat again sends
    // nothing. TDLib ties some updates of supergroups to the chat being open.
    if (before && before != chatId)
        _td(Json{{"@type", "closeChat"}, {"chat_id", before->toLongLong()}});
    if (chatId && chatId != before)
        _td(Json{{"@type", "openChat"}, {"chat_id", chatId->toLongLong()}});
}

std::optional<InboxPresence> Telegram::presenceOf(const QString &userId) const {
    bool whole = false;
    const qint64 user = userId.toLongLong(&whole);
    // User ids are positive; a group's chat id is negative and has no presence. Service accounts
    // are left out too.
    if (!whole || user <= 0 || _serviceUsers.contains(user) || !_statuses.contains(user))
        return std::nullopt;
    return telegramPresence(_statuses.value(user));
}

std::optional<InboxPresence> Telegram::presenceOfNumber(const QString &number) const {
    // Numbers are cut to their last ten characters here and in takeUpdate, so "+15550100123" and
    // "15550100123" both become "5550100123". Nothing strips spaces or dashes, so the number has
    // to come without them.
    const QString key = number.size() > 10 ? number.right(10) : number;
    const auto user = _byNumber.constFind(key);
    if (user == _byNumber.cend())
        return std::nullopt;
    return presenceOf(QString::number(*user));
}

// --- the least of the client's reader: what TDLib's updates keep

void Telegram::takeUpdate(const Json &u) {
    // The raw records are changed first and the change is announced after, so a listener that
    // reads back finds the new state. Kinds not named below have no effect.
    const QString kind = typeOf(u);
    if (kind == QLatin1String("updateNewChat")) {
        const Json &c = at(u, "chat");
        if (const auto id = idOf(c, "id")) {
            _tdChats.insert(*id, c);
            rebuild();
        }
    } else if (kind == QLatin1String("updateChatPosition")) {
        const auto id = idOf(u, "chat_id");
        const Json &position = at(u, "position");
        const QString list = typeOf(at(position, "list"));
        if (!id)
            return;
        auto &held = list == QLatin1String("chatListArchive") ? _archiveList : _mainList;
        // Order 0 is how TDLib says that the chat has left this list.
        if (intOf(position, "order") == 0)
            held.remove(*id);
        else
            held.insert(*id, intOf(position, "order"));
        if (isTrue(position, "is_pinned"))
            _pinned.insert(*id);
        else
            _pinned.remove(*id);
        rebuild();
    } else if (kind == QLatin1String("updateUser")) {
        const Json &user = at(u, "user");
        const auto id = idOf(user, "id");
        if (!id)
            return;
        _tdUsers.insert(*id, user);
        // Trimming drops the space left over when one of the two names is missing. A user with
        // neither leaves the name known so far in place.
        const QString name = (textOf(user, "first_name") + QLatin1Char(' ') + textOf(user, "last_name")).trimmed();
        if (!name.isEmpty())
            _userNames.insert(*id, name);
        // The key is cut as presenceOfNumber cuts it; two numbers with the same last ten digits
        // share one entry, and the later update holds it.
        if (const QString phone = textOf(user, "phone_number"); !phone.isEmpty())
            _byNumber.insert(phone.size() > 10 ? phone.right(10) : phone, *id);
        if (isTrue(user, "is_contact"))
            _contactIds.insert(*id);
        if (*id == 777000)
            _serviceUsers.insert(*id);
        // Names, the stranger mark and warnings in the chat lists come from user records, so a
        // changed user makes the built lists stale.
        rebuild();
    } else if (kind == QLatin1String("updateUserStatus")) {
        if (const auto id = idOf(u, "user_id")) {
            // The status is kept raw because an online one runs out with time; presenceOf judges
            // it when asked. The chat lists hold no presence, so there is no rebuild.
            _statuses.insert(*id, at(u, "status"));
            Q_EMIT presenceChanges();
        }
    } else if (kind == QLatin1String("updateAuthorizationState")) {
        const Json &state = at(u, "authorization_state");
        const QString step = typeOf(state);
        // Signing in is the starting assumption, which the ready and closed states replace. Each
        // branch sets _step, so no earlier prompt is left over, and a state not named here gives
        // none.
        _state = InboxState::signingIn;
        if (step == QLatin1String("authorizationStateReady")) {
            _state = InboxState::ready;
            _step = InboxStep::none;
        } else if (step == QLatin1String("authorizationStateWaitPhoneNumber")) {
            _step = InboxStep::phone;
        } else if (step == QLatin1String("authorizationStateWaitCode")) {
            _step = InboxStep::code;
            const Json &info = at(state, "code_info");
            // Without a number the old value is cleared, so a prompt can't show where an earlier
            // code went.
            _codeSentTo = info.contains("phone_number") ? std::optional(textOf(info, "phone_number")) : std::nullopt;
        } else if (step == QLatin1String("authorizationStateWaitPassword")) {
            _step = InboxStep::password;
            _passwordHint = state.contains("password_hint") ? std::optional(textOf(state, "password_hint")) : std::nullopt;
        } else if (step == QLatin1String("authorizationStateWaitOtherDeviceConfirmation")) {
            _step = InboxStep::elsewhere;
            offerLink(textOf(state, "link"));
        } else if (step == QLatin1String("authorizationStateClosed")) {
            _state = InboxState::unavailable;
            _step = InboxStep::none;
        } else {
            _step = InboxStep::none;
        }
        notifyListeners();
    } else if (kind == QLatin1String("updateFile")) {
        const Json &file = at(u, "file");
        // A file may belong to a message or be a profile picture, and the update doesn't say
        // which, so both methods get it; each drops a file that isn't complete.
        messageFile(file);
        fileUpdated(file);
    } else if (kind == QLatin1String("updateNewMessage")) {
        const Json &m = at(u, "message");
        add(textOf(m, "chat_id"), {message(m)});
    }
}

} // namespace quorvel
