/*
 * Joins people who only have text messages to a circle's space, through the phone of the one
 * member named as its texter. Room messages reach heard and go out as texts; texts back reach
 * textsBack, which posts them in the room and passes them to the other texted people. roomChanged
 * and signal let the texter ask present members for their numbers and take sealed answers. The
 * lists of people and of stopped numbers live in the store under a key derived from the space's
 * seed, while asks, answers and waiting lines last only as long as this object.
 */
#include "quorvel_messaging/circles/sms_space.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// Starts each line this service posts in a room. heard skips lines that begin with it, otherwise a
// text passed into the room would be texted out again.
const QString kMark = QStringLiteral("📱 ");

// Where the texts back read to: the newest taken text's time and the keys
// of the texts taken at that time, so a restart takes none twice.
const QString kTextsRead = QStringLiteral("sms_spaces_texts_read");

// The same phone number however it is written: its digits, and a number
// without its country code matches one with it.
bool sameNumber(const QString &a, const QString &b) {
    if (a.trimmed() == b.trimmed())
        return true;
    const auto digitsOf = [](const QString &n) {
        QString d;
        for (const QChar c : n)
            if (c.isDigit())
                d += c;
        return d;
    };
    const QString da = digitsOf(a), db = digitsOf(b);
    // Short codes and fragments match only when written alike, since a few equal digits say
    // little.
    if (da.size() < 7 || db.size() < 7)
        return false;
    if (da == db)
        return true;
    // "+1 555 010 0199" gives 15550100199 and "(555) 010-0199" gives 5550100199; their last ten
    // digits agree, so they are one number.
    return da.size() >= 10 && db.size() >= 10 && da.right(10) == db.right(10);
}

QString trimmedOr(const QString &text, const QString &fallback) {
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

} // namespace

// ---- records and the number answer ----

Json TextedPerson::toJson() const {
    Json j = Json::object();
    j["n"] = toStd(number);
    j["m"] = toStd(name);
    j["s"] = since;
    if (member)
        j["i"] = toStd(*member);
    return j;
}

// Number and name are required. A missing time reads as 0, and a missing "i" means the person was
// not added as a member.
std::optional<TextedPerson> TextedPerson::fromJson(const Json &v) {
    auto n = stelvane::jsonText(v, "n");
    auto m = stelvane::jsonText(v, "m");
    if (!v.is_object() || !n || !m)
        return std::nullopt;
    TextedPerson p{*n, *m, 0, stelvane::jsonText(v, "i")};
    if (auto s = v.find("s"); s != v.end() && s->is_number())
        p.since = qint64(s->get<double>());
    return p;
}

// The id of the member whose phone texts for the space, or nothing when the space has no "sms"
// object.
std::optional<QString> smsTexterOf(const CircleSpace &space) {
    auto sms = space.extra.find("sms");
    if (sms == space.extra.end() || !sms->is_object())
        return std::nullopt;
    return stelvane::jsonText(*sms, "by");
}

// Both sides reach the same key, each from its own private key and the other's public one. The
// label keeps this key apart from others derived from the same shared secret. The pattern wants 66
// lowercase hex digits, a 33-byte key, and ends in \z because $ would also let a trailing newline
// pass.
std::optional<QByteArray> smsNumberKey(const NetKeys &keys, const QString &publicHex) {
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{66}\\z"));
    if (!shape.match(publicHex).hasMatch())
        return std::nullopt;
    auto shared = NetCrypto::conversationKey(keys, QByteArray::fromHex(publicHex.toLatin1()));
    if (!shared)
        return std::nullopt;
    return NetCrypto::derive(*shared, QStringLiteral("sms space number"));
}

std::optional<Json> numberAnswer(const QString &texterKey, const QString &number, const QString &name) {
    // A key pair made for this one answer. Its public half travels in "k", so the texter can
    // derive the sealing key without knowing the sender's own keys.
    const NetKeys fresh = NetKeys::generate();
    auto key = smsNumberKey(fresh, texterKey);
    if (!key)
        return std::nullopt;
    Json plain = Json::object();
    plain["n"] = toStd(number);
    plain["m"] = toStd(name);
    Json j = Json::object();
    j["t"] = "sms#";
    j["k"] = toStd(NetCrypto::hex(fresh.publicKey()));
    j["s"] = toStd(QString::fromLatin1(NetCrypto::seal(*key, stelvane::dumpJson(plain)).toBase64()));
    return j;
}

// The reverse of numberAnswer, with the texter's keys. Any step that fails gives nothing; only a
// missing name is let through, as an empty string the caller replaces.
std::optional<NumberAnswer> openNumberAnswer(const NetKeys &keys, const Json &message) {
    auto k = stelvane::jsonText(message, "k");
    auto s = stelvane::jsonText(message, "s");
    if (!k || !s)
        return std::nullopt;
    auto key = smsNumberKey(keys, *k);
    if (!key)
        return std::nullopt;
    auto sealed = QByteArray::fromBase64Encoding(s->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed)
        return std::nullopt;
    auto plain = NetCrypto::open(*key, sealed.decoded);
    if (!plain)
        return std::nullopt;
    auto j = stelvane::parseJson(*plain);
    if (!j || !j->is_object())
        return std::nullopt;
    auto n = stelvane::jsonText(*j, "n");
    if (!n)
        return std::nullopt;
    return NumberAnswer{stelvane::jsonText(*j, "m").value_or(QString()), *n};
}

// Attachments can't go along, so words stand in for them: "hi" with two files from Ann becomes
// "Ann: hi (2 files)". A voice message is named as such however many files it has.
QString smsTextFor(const SmsMessage &m) {
    QStringList parts;
    if (!m.text.trimmed().isEmpty())
        parts << m.text.trimmed();
    if (m.sticker)
        parts << QStringLiteral("(a sticker)");
    if (!m.files.isEmpty()) {
        if (m.voice)
            parts << QStringLiteral("(a voice message)");
        else if (m.files.size() == 1)
            parts << QStringLiteral("(a file: ") + m.files[0] + u')';
        else
            parts << QStringLiteral("(%1 files)").arg(m.files.size());
    }
    return trimmedOr(m.name, QStringLiteral("Someone")) + QStringLiteral(": ") + parts.join(u' ');
}

// ---- the service ----

namespace {

// The pointer is weak because the phone link may be gone by the time the text goes out. The
// exception surfaces at the await in send, which logs it and moves on.
QCoro::Task<void> textOneBy(QPointer<Sms> phone, QString number, QString text) {
    if (!phone)
        throw std::runtime_error("no phone link to text from");
    auto t = phone->send(QStringList{number}, text);
    co_await std::move(t);
}

} // namespace

// Gives each hook a harmless default, so the service can run before its owner sets them: no
// circles, no number, no rooms. me is looked up at each call and follows a change of signer.
SmsSpaces::SmsSpaces(Sms *phone, QObject *parent) : QObject(parent), _phone(phone) {
    circles = []() -> Circles * { return nullptr; };
    me = [this]() -> QString {
        Circles *c = circles();
        auto s = c ? c->currentSigner() : nullptr;
        return s ? s->id() : QString();
    };
    myNumber = [] { return std::optional<QString>(); };
    myName = [] { return QString(); };
    nameOf = [](const QString &) { return QStringLiteral("Someone"); };
    roomFor = [](const VoiceChannel &) -> SmsRoom * { return nullptr; };
    sendOne = [this](QString number, QString text) {
        Sms *phone = _phone ? _phone.data() : (_store ? &_store->phone() : nullptr);
        return textOneBy(phone, std::move(number), std::move(text));
    };
    clock = [] { return stelvane::Clock::instance().nowMs(); };
}

void SmsSpaces::setStore(AppState *store) {
    _store = store;
    Sms *link = phone();
    // Following the same link twice would handle each change twice. When the link differs, the old
    // one is let go first.
    if (!link || _followed == link)
        return;
    if (_followed)
        disconnect(_followed, &Sms::changes, this, nullptr);
    _followed = link;
    connect(link, &Sms::changes, this, [this](qint64 thread) {
        if (thread < 0 || !_store)
            return;
        auto reading = textsBack(thread);
        Q_UNUSED(reading);
    });
}

Sms *SmsSpaces::phone() const { return _phone ? _phone.data() : (_store ? &_store->phone() : nullptr); }

// Stored by the space's derived room id, so that no setting spells the
// space's seed.
QString SmsSpaces::keyOf(const QString &seed) { return Circle::roomOf(seed); }

// The spaces whose texter is the current user. The rest of the service acts for these alone, so a
// member who is not the texter sends no texts for a space.
std::vector<VoiceChannel> SmsSpaces::mine() const {
    std::vector<VoiceChannel> out;
    const QString id = me();
    Circles *c = circles();
    if (id.isEmpty() || !c)
        return out;
    for (const Circle &circle : c->circles())
        for (const CircleSpace &s : circle.manifest.ordered())
            if (smsTexterOf(s) == id)
                out.push_back(circle.channelOf(s));
    return out;
}

bool SmsSpaces::isMine(const QString &seed) const {
    for (const VoiceChannel &v : mine())
        if (v.seed == seed)
            return true;
    return false;
}

const CircleSpace *SmsSpaces::spaceOf(const VoiceChannel &channel) const {
    Circles *c = circles();
    const Circle *circle = c ? c->circleOf(channel) : nullptr;
    return circle ? circle->space(channel.seed) : nullptr;
}

std::vector<TextedPerson> SmsSpaces::people(const QString &seed) const {
    std::vector<TextedPerson> out;
    if (!_store)
        return out;
    auto j = stelvane::parseJson(_store->choice(QStringLiteral("sms_space_") + keyOf(seed), QStringLiteral("[]")).toUtf8());
    if (!j || !j->is_array())
        return out;
    // An entry without a number or name is skipped, but one whose time is present and not a number
    // makes the whole list read as empty.
    for (const Json &e : *j) {
        if (e.is_object() && e.contains("s") && !e["s"].is_number())
            return {};
        if (auto p = TextedPerson::fromJson(e))
            out.push_back(*p);
    }
    return out;
}

QSet<QString> SmsSpaces::setAt(const QString &key) const {
    QSet<QString> out;
    if (!_store)
        return out;
    auto j = stelvane::parseJson(_store->choice(key, QStringLiteral("[]")).toUtf8());
    if (!j || !j->is_array())
        return out;
    for (const Json &e : *j)
        out.insert(e.is_string() ? toQString(e.get<std::string>()) : QString::fromUtf8(stelvane::dumpJson(e)));
    return out;
}

void SmsSpaces::writeSet(const QString &key, const QSet<QString> &set) {
    if (!_store)
        return;
    QStringList sorted(set.begin(), set.end());
    // A set has no fixed order; sorting makes equal sets give equal stored text.
    sorted.sort();
    Json list = Json::array();
    for (const QString &n : sorted)
        list.push_back(toStd(n));
    _store->keep(key, QString::fromUtf8(stelvane::dumpJson(list)));
}

// Numbers taken out of the space, whether by the user or by STOP. Adding a number by hand clears
// it here, which does not touch the saidStop set.
QSet<QString> SmsSpaces::stopped(const QString &seed) const { return setAt(QStringLiteral("sms_space_stopped_") + keyOf(seed)); }

QSet<QString> SmsSpaces::saidStop(const QString &seed) const {
    return setAt(QStringLiteral("sms_space_said_stop_") + keyOf(seed));
}

bool SmsSpaces::sharesNumber(const QString &seed) const {
    return _store && _store->choice(QStringLiteral("sms_space_share_") + keyOf(seed), QString()) == u"on";
}

void SmsSpaces::setSharesNumber(const QString &seed, bool on) {
    if (_store)
        _store->setFlag(QStringLiteral("sms_space_share_") + keyOf(seed), on);
    // The setting is read back from the store, so without one nothing is sent. take removes the
    // held ask, so it is answered at most once.
    if (on && sharesNumber(seed) && _heldAsks.contains(seed)) {
        const HeldAsk ask = _heldAsks.take(seed);
        const CircleSpace *space = spaceOf(ask.channel);
        SmsRoom *room = roomFor ? roomFor(ask.channel) : nullptr;
        // Still that member's ask, in a room this device is in.
        if (space && smsTexterOf(*space) == ask.from && room && room->me() != ask.from)
            answerAsk(room, ask.from, ask.key);
    }
    Q_EMIT changed();
}

// Seals the user's number for the asker and says it in the room. "to" is added outside the sealed
// part, where it can be read without the key.
void SmsSpaces::answerAsk(SmsRoom *room, const QString &from, const QString &key) {
    const auto number = myNumber();
    if (!number || number->isEmpty())
        return;
    auto answer = numberAnswer(key, *number, myName());
    if (!answer)
        return;
    (*answer)["to"] = toStd(from);
    room->say(*answer);
}

void SmsSpaces::keep(const QString &seed, const std::vector<TextedPerson> &list) {
    if (_store) {
        Json j = Json::array();
        for (const TextedPerson &p : list)
            j.push_back(p.toJson());
        _store->set(QStringLiteral("sms_space_") + keyOf(seed), QString::fromUtf8(stelvane::dumpJson(j)));
    }
    Q_EMIT changed();
}

void SmsSpaces::setStopped(const QString &seed, const QString &number, bool on) {
    const QString key = QStringLiteral("sms_space_stopped_") + keyOf(seed);
    QSet<QString> set = setAt(key);
    const bool had = set.contains(number);
    if (had == on)
        return;
    if (on)
        set.insert(number);
    else
        set.remove(number);
    writeSet(key, set);
}

void SmsSpaces::setSaidStop(const QString &seed, const QString &number) {
    const QString key = QStringLiteral("sms_space_said_stop_") + keyOf(seed);
    QSet<QString> set = setAt(key);
    if (set.contains(number))
        return;
    set.insert(number);
    writeSet(key, set);
}

QCoro::Task<void> SmsSpaces::send(QStringList numbers, QString text) {
    auto one = sendOne;
    // Each number has its own try, so one failed text is logged and the others still go out.
    for (const QString &n : numbers) {
        try {
            auto t = one(n, text);
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"sms", QStringLiteral("space text not sent: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

// Made on first use and held in memory. An answer sealed to the key of an earlier run can't be
// opened, which is why signal first checks that a key exists.
const NetKeys &SmsSpaces::keys() {
    if (!_keys)
        _keys = NetKeys::generate();
    return *_keys;
}

// Returns false when the number is empty, already listed or barred. The list is kept before the
// welcome text goes out, so true means the person is in, even if that text failed.
QCoro::Task<bool> SmsSpaces::add(VoiceChannel space, QString name, QString number, std::optional<QString> member) {
    QPointer<SmsSpaces> self(this);
    number = number.trimmed();
    if (number.isEmpty())
        co_return false;
    std::vector<TextedPerson> list = people(space.seed);
    for (const TextedPerson &p : list)
        if (p.number == number)
            co_return false;
    // Someone who texted STOP is never added again.
    if (saidStop(space.seed).contains(number))
        co_return false;
    // The user adding a number by hand lifts an earlier removal. A member's own answer does not,
    // so someone the user took out can't come back that way.
    if (!member)
        setStopped(space.seed, number, false);
    else if (stopped(space.seed).contains(number))
        co_return false;
    list.push_back({number, trimmedOr(name, number), clock(), member});
    keep(space.seed, list);
    QString where = QStringLiteral("You're in ") + space.name;
    if (Circles *c = circles())
        if (const Circle *circle = c->circleOf(space))
            where += QStringLiteral(" in ") + circle->manifest.name;
    where += member ? QStringLiteral(" by text, as a member whose number is on Stelvane: what people write there comes to "
                                     "you here, and what you text back goes to all of them. Text STOP to leave.")
                    : QStringLiteral(" by text: what people write there comes to you here, and what you text back goes to "
                                     "all of them. Text STOP to leave.");
    auto t = send({number}, where);
    co_await std::move(t);
    // The person is already kept, so the answer is true; only the notice in the room is left out.
    if (!self)
        co_return true;
    if (SmsRoom *room = roomFor(space))
        room->post(kMark + trimmedOr(name, number) + QStringLiteral(" is in this space by text now."));
    co_return true;
}

QCoro::Task<void> SmsSpaces::remove(VoiceChannel space, QString number) {
    QPointer<SmsSpaces> self(this);
    std::vector<TextedPerson> list = people(space.seed);
    auto it = std::find_if(list.begin(), list.end(), [&](const TextedPerson &p) { return p.number == number; });
    if (it == list.end())
        co_return;
    // Copied before the erase, which ends the iterator's use, because the notice after the await
    // still needs it.
    const QString name = it->name;
    list.erase(it);
    keep(space.seed, list);
    // Keeps a later answer from the same member from adding the number back.
    setStopped(space.seed, number, true);
    auto t = send({number}, QStringLiteral("You've left ") + space.name +
                                QStringLiteral(". You won't get its messages by text any more."));
    co_await std::move(t);
    if (!self)
        co_return;
    if (SmsRoom *room = roomFor(space))
        room->post(kMark + name + QStringLiteral(" left this space."));
}

QCoro::Task<bool> SmsSpaces::textIn(QString number, QString body) {
    QPointer<SmsSpaces> self(this);
    // The whole text has to be the word: " stop " counts, "please stop" does not. True is returned
    // only if the number was in at least one of the user's spaces.
    if (body.trimmed().compare(QStringLiteral("STOP"), Qt::CaseInsensitive) != 0)
        co_return false;
    bool any = false;
    for (const VoiceChannel &space : mine()) {
        bool there = false;
        for (const TextedPerson &p : people(space.seed))
            there = there || p.number == number;
        if (!there)
            continue;
        any = true;
        // Recorded on top of what remove writes, because adding by hand clears the stopped set but
        // not this one.
        setSaidStop(space.seed, number);
        auto t = remove(space, number);
        co_await std::move(t);
        if (!self)
            co_return any;
    }
    co_return any;
}

QCoro::Task<void> SmsSpaces::textsBack(qint64 thread) {
    QPointer<SmsSpaces> self(this);
    QPointer<Sms> link = phone();
    if (!_store || !link || mine().empty())
        co_return;
    QList<Message> texts;
    try {
        auto reading = link->messages(thread, 20);
        texts = co_await std::move(reading);
    } catch (const std::exception &e) {
        stelvane::devLog(u"sms", QStringLiteral("texts back not read: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!self || !_store)
        co_return;
    // Taken once: after the newest taken time, or at it and not yet taken.
    const QStringList read = _store->choice(kTextsRead, QString()).split(u' ', Qt::SkipEmptyParts);
    // The stored text is a time followed by keys. With "1000 a", a text at 900 is skipped, as is a
    // at 1000, while b at 1000 is taken. One at 1200 becomes the newest and starts the key list
    // anew.
    const qint64 readTo = read.isEmpty() ? 0 : read.first().toLongLong();
    QStringList takenAt = read.mid(1);
    qint64 newest = readTo;
    const qint64 now = clock();
    std::vector<Message> fresh;
    for (const Message &m : texts) {
        // Compared with readTo, not the moving newest, so the order in which the phone lists its
        // texts doesn't matter.
        const qint64 at = m.date.toMSecsSinceEpoch();
        if (m.outgoing || m.kind == u"pending" || at < readTo || (at == readTo && takenAt.contains(m.key())) ||
            now - at > freshForMs)
            continue;
        if (at > newest) {
            newest = at;
            takenAt.clear();
        }
        if (at == newest)
            takenAt << m.key();
        fresh.push_back(m);
    }
    if (fresh.empty())
        co_return;
    // Written before the first text is passed on: a second reading that starts during the awaits
    // below then finds these already taken.
    _store->set(kTextsRead, QString::number(newest) + u' ' + takenAt.join(u' '));
    // Passed on oldest first, so a conversation reads in order; texts with equal times keep the
    // order the phone gave.
    std::stable_sort(fresh.begin(), fresh.end(), [](const Message &a, const Message &b) { return a.date < b.date; });
    for (const Message &m : fresh) {
        const QString body = m.body.trimmed();
        if (body.compare(QStringLiteral("STOP"), Qt::CaseInsensitive) == 0) {
            // textIn compares numbers exactly, so the phone's spelling is swapped for the one in
            // the list.
            QString number = m.address;
            for (const VoiceChannel &space : mine())
                for (const TextedPerson &p : people(space.seed))
                    if (sameNumber(p.number, m.address))
                        number = p.number;
            auto stopping = textIn(number, body);
            co_await std::move(stopping);
            if (!self)
                co_return;
            continue;
        }
        if (body.isEmpty())
            continue;
        // A sender who is in several of the user's spaces speaks in each of them. The others there
        // get the same line by text, without the mark.
        for (const VoiceChannel &space : mine()) {
            const std::vector<TextedPerson> list = people(space.seed);
            const auto from = std::find_if(list.begin(), list.end(),
                                           [&](const TextedPerson &p) { return sameNumber(p.number, m.address); });
            if (from == list.end())
                continue;
            const QString line = from->name + QStringLiteral(": ") + body;
            QStringList others;
            for (const TextedPerson &p : list)
                if (p.number != from->number)
                    others << p.number;
            postTexted(space, kMark + line);
            auto passing = send(others, line);
            co_await std::move(passing);
            if (!self)
                co_return;
        }
    }
}

void SmsSpaces::postTexted(const VoiceChannel &space, const QString &line) {
    if (SmsRoom *room = roomFor(space)) {
        room->post(line);
        return;
    }
    // No room is at hand for this space, so the line waits in memory until roomChanged delivers
    // it.
    _textedWaiting[space.seed] << line;
}

void SmsSpaces::roomChanged(SmsRoom *room) {
    if (!_store || !room)
        return;
    const QString seed = room->channel().seed;
    if (!isMine(seed))
        return;
    // take empties the waiting list, so each line is posted once.
    for (const QString &line : _textedWaiting.take(seed))
        room->post(line);
    const QString self = room->me();
    for (const QString &id : room->present()) {
        // Each member is asked once per space for as long as this object lives, however often the
        // room changes.
        if (id == self || _asked[seed].contains(id))
            continue;
        _asked[seed].insert(id);
        Json ask = Json::object();
        ask["t"] = "sms?";
        ask["to"] = toStd(id);
        ask["k"] = toStd(NetCrypto::hex(keys().publicKey()));
        room->say(ask);
    }
}

bool SmsSpaces::takesAnswer(const QString &seed, const QString &id) {
    if (!_asked.value(seed).contains(id) || _answered.value(seed).contains(id))
        return false;
    _answered[seed].insert(id);
    return true;
}

// Gives the list with the member's earlier entry left out, ready for the new number, or nothing
// when that number is stopped or already listed. People added by hand have no member id and stay.
std::optional<std::vector<TextedPerson>> SmsSpaces::makeRoomFor(const std::vector<TextedPerson> &list,
                                                                const QSet<QString> &stoppedNumbers,
                                                                const QString &member, const QString &number) {
    if (stoppedNumbers.contains(number))
        return std::nullopt;
    int members = 0;
    std::vector<TextedPerson> rest;
    for (const TextedPerson &p : list) {
        if (p.number == number)
            return std::nullopt;
        if (p.member)
            ++members;
        if (p.member != member)
            rest.push_back(p);
    }
    // A shorter rest means the member was already counted, so changing a number is allowed even at
    // mostMembers. At that limit a new member is refused.
    if (rest.size() < list.size() || members < mostMembers)
        return rest;
    return std::nullopt;
}

// Handles both halves of the number exchange. "sms?" is answered by a member's device and "sms#"
// is taken by the texter's, so one account acts on only one of them in a space.
void SmsSpaces::signal(SmsRoom *room, const QString &from, const Json &message) {
    if (!_store || !room)
        return;
    const VoiceChannel channel = room->channel();
    const CircleSpace *space = spaceOf(channel);
    const auto texter = space ? smsTexterOf(*space) : std::nullopt;
    if (!texter)
        return;
    const QString t = stelvane::jsonText(message, "t").value_or(QString());
    const QString self = room->me();
    if (t == u"sms?") {
        // Only the texter's ask addressed to this account, and only when the
        // user chose to hand its number to this space.
        auto k = stelvane::jsonText(message, "k");
        if (from != *texter || from == self || !k || stelvane::jsonText(message, "to") != self)
            return;
        if (!sharesNumber(channel.seed)) {
            // The texter asks once a run: kept for when the user turns sharing on.
            _heldAsks.insert(channel.seed, HeldAsk{channel, from, *k});
            return;
        }
        answerAsk(room, from, *k);
        return;
    }
    // An answer counts only from someone asked in this run and only once, so nobody can add a
    // number unasked.
    if (t != u"sms#" || *texter != self || !_keys || !_asked.value(channel.seed).contains(from) ||
        _answered.value(channel.seed).contains(from))
        return;
    auto opened = openNumberAnswer(*_keys, message);
    if (!opened)
        return;
    const QString number = me::tidyNumber(opened->number);
    const auto own = myNumber();
    if (!me::numberFits(number) || (own && me::tidyNumber(*own) == number))
        return;
    // Marked as answered only after the answer opened and its number fitted, so an unreadable one
    // doesn't use up the member's single try.
    if (!takesAnswer(channel.seed, from))
        return;
    QSet<QString> stops = stopped(channel.seed);
    stops.unite(saidStop(channel.seed));
    auto room2 = makeRoomFor(people(channel.seed), stops, from, number);
    if (!room2)
        return;
    // Kept first because add reads the list from the store again and appends to it. The member's
    // old entry has to be gone by then.
    keep(channel.seed, *room2);
    auto a = add(channel, trimmedOr(opened->name, nameOf(from)), number, from);
    Q_UNUSED(a);
}

// Texts new room messages to the people in the space. Old ones are skipped by age, so opening a
// room with a long history doesn't send it all out.
void SmsSpaces::heard(SmsRoom *room, const std::vector<SmsMessage> &messages) {
    if (!_store || !room)
        return;
    const QString seed = room->channel().seed;
    if (!isMine(seed))
        return;
    const std::vector<TextedPerson> list = people(seed);
    if (list.empty())
        return;
    const qint64 now = clock();
    for (const SmsMessage &m : messages) {
        if (m.text.startsWith(kMark))
            continue;
        if (m.text.trimmed().isEmpty() && m.files.isEmpty() && !m.sticker)
            continue;
        if (now - m.at > freshForMs)
            continue;
        QStringList to;
        for (const TextedPerson &p : list)
            if (p.member != m.from)
                to << p.number;
        if (to.isEmpty())
            continue;
        auto t = send(to, smsTextFor(m));
        Q_UNUSED(t);
    }
}

} // namespace quorvel
