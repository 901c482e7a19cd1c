/*
 * Moves the signed-in account over to new words and a new identity, keeping a record of how far
 * that has come. begin checks the request, builds one JSON record with both sets of secrets and
 * the move statement, saves it through _keep, and only then calls _switch, which takes the new
 * words and keys from that record. _record is the shared state: underway and progress read it,
 * _switch advances its step, and dismiss drops it unless a start-over is underway. The object may
 * be destroyed while a coroutine is suspended, so a QPointer to it is tested after an await before
 * members are used again.
 */
#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/account/account_common.h"

#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/forward_secrecy.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_crypto/secret_json.h"

namespace quorvel {

using namespace account_common;

namespace {

// A missing member and one that isn't a string both come back as a null QString. Where a wrong
// type must be an error, RecoveryProgress::of uses its own optText instead.
QString text(const Json &r, const char *key) {
    auto it = r.find(key);
    return it != r.end() && it->is_string() ? toQString(it->get_ref<const std::string &>()) : QString();
}

// A secret made for the record, as UTF-8 of its own; the text is wiped.
std::string secretOf(QString made) {
    std::string out = stelvane::crypto::secretUtf8(made);
    stelvane::crypto::wipe(made);
    return out;
}

// Every member is moved into room made for them all, and the secrets are
// wiped wherever they were made on the way: no copy is let go unwiped.
Json recordOf(const QString &oldAddress, const QString &device, const QStringList &oldWords,
              const NetKeys &oldIdentity, const QStringList &newWords, const QString &newAddress,
              const NetKeys &newIdentity, const PasswordKey &key, const MoveStatement &move) {
    stelvane::JsonMembers m;
    // Exactly fifteen members follow. Adding one means raising this number, or the list may
    // outgrow its room and be moved to new memory halfway through.
    m.reserve(15);
    m.emplace_back("v", 1);
    m.emplace_back("step", "made");
    m.emplace_back("at", stelvane::Clock::instance().nowMs());
    m.emplace_back("ow", secretOf(oldWords.join(u' ')));
    m.emplace_back("oa", toStd(oldAddress));
    m.emplace_back("oi", secretOf(NetCrypto::hex(oldIdentity.scalar())));
    m.emplace_back("od", toStd(device));
    // _switch reads "nw", "ni" and "pk" back, so their forms must stay matched: words joined by
    // one space for split, the scalar as hex for unhex, the key's toJson for fromJson.
    m.emplace_back("nw", secretOf(newWords.join(u' ')));
    m.emplace_back("na", toStd(newAddress));
    m.emplace_back("ni", secretOf(NetCrypto::hex(newIdentity.scalar())));
    m.emplace_back("pk", secretOf(key.toJson()));
    m.emplace_back("mv", move.toJson());
    // Empty lists rather than absent ones: progress takes the number of entries as the count told
    // so far.
    m.emplace_back("friends", Json::array());
    m.emplace_back("circles", Json::array());
    m.emplace_back("drive", Json::object());
    return stelvane::jsonObjectOf(std::move(m));
}

} // namespace

// Turns the raw record into counts and flags, and throws AccountError when a member it checks has
// the wrong type. A record fresh from recordOf gives done and switched false, 0 friends and
// circles told, 0 files copied and no totals. With two entries in "friends" and a "friendsOf" of
// 5, it reads as 2 told of 5.
RecoveryProgress RecoveryProgress::of(const Json &r) {
    auto wrong = [] { return AccountError(QStringLiteral("The start-over record can't be read.")); };
    auto optText = [&](const char *key) -> std::optional<QString> {
        auto it = r.find(key);
        if (it == r.end())
            return std::nullopt;
        if (!it->is_string())
            throw wrong();
        return toQString(it->get<std::string>());
    };
    auto optInt = [&](const Json &m, const char *key) -> std::optional<qint64> {
        auto it = m.find(key);
        if (it == m.end())
            return std::nullopt;
        // Stricter than a plain number test: 3.0 throws just as "3" does. An absent member isn't
        // an error, and the caller picks the default.
        if (!it->is_number_integer())
            throw wrong();
        return it->get<qint64>();
    };
    auto listSize = [&](const char *key) {
        auto it = r.find(key);
        if (it == r.end())
            return 0;
        if (!it->is_array())
            throw wrong();
        return int(it->size());
    };
    RecoveryProgress p;
    const QString step = text(r, "step");
    p.done = step == u"done";
    // Every step other than "made" counts as switched, so "done" sets both flags and "switched"
    // sets only this one.
    p.switched = step != u"made";
    p.relay = optText("relay");
    p.friendsTold = listSize("friends");
    if (auto n = optInt(r, "friendsOf"))
        p.friendsOf = int(*n);
    p.circlesTold = listSize("circles");
    if (auto n = optInt(r, "circlesOf"))
        p.circlesOf = int(*n);
    p.computersForgotten = r.value("computers", false) == true;
    if (auto d = r.find("drive"); d != r.end()) {
        if (!d->is_object())
            throw wrong();
        p.filesCopied = optInt(*d, "copied").value_or(0);
        p.filesOf = optInt(*d, "of");
        p.filesDone = d->value("done", false) == true;
    }
    p.problem = optText("problem");
    p.at = optInt(r, "at").value_or(0);
    return p;
}

// Each store is wiped in a try of its own, so a std::exception from one is logged and the next
// still gets its turn. Such a failure doesn't reach _switch, which carries on.
QCoro::Task<void> AppRecoveryWorld::wipeIdentityKeys() {
    Net *net = _account.net();
    if (net && net->switchboard()) {
        try {
            if (auto *fs = net->forwardSecrecy()) {
                auto wiping = fs->wipe();
                co_await std::move(wiping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the forward-secret keys failed: ") + QString::fromUtf8(e.what()));
        }
        try {
            // Asked for again because the earlier test came before a co_await, during which the
            // switchboard can have gone.
            if (net->switchboard() && net->switchboard()->seen()) {
                auto wiping = net->switchboard()->seen()->wipe();
                co_await std::move(wiping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the seen envelopes failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (_account.profiles.lists.wipeCircleKeys) {
        try {
            auto wiping = _account.profiles.lists.wipeCircleKeys();
            co_await std::move(wiping);
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the circle keys failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

Recovery::Recovery(Account &account, QObject *parent) : QObject(parent), _account(account), _world(account) {}

Recovery::~Recovery() { _forgetRecord(); }

// The first reason that holds is the one given, and begin throws that same text, so a caller can
// ask here beforehand and show what begin would say.
std::optional<QString> Recovery::whyNot() const {
    if (!_account.signedIn())
        return QStringLiteral("Sign in to your account first.");
    if (_account.port.followsPhone())
        return QStringLiteral(
            "This computer is the same you as your phone: start over on your phone, and pair this computer again after.");
    if (underway())
        return QStringLiteral("You're starting over already.");
    return std::nullopt;
}

// Both "made" and "switched" count as underway. If _switch throws partway, the record stays and a
// second begin is refused.
bool Recovery::underway() const { return _record && text(*_record, "step") != u"done"; }

// Worked out anew on each call, so it follows the record at once; it passes on the AccountError of
// RecoveryProgress::of.
std::optional<RecoveryProgress> Recovery::progress() const {
    if (!_record)
        return std::nullopt;
    return RecoveryProgress::of(*_record);
}

// Refusals are thrown as AccountError. A false result means either that this object was destroyed
// during a wait or that the final restart returned false.
QCoro::Task<bool> Recovery::begin(AccountDraft draft, QString password) {
    QPointer<Recovery> self(this);
    if (const auto why = whyNot())
        throw AccountError(*why);
    if (password.size() < 10)
        throw AccountError(QStringLiteral("A password is at least 10 characters."));
    auto reading = _account._keptWords();
    auto oldWords = co_await std::move(reading);
    // Set up ahead of the first return or throw below, so the old words are wiped on every way
    // out.
    const stelvane::crypto::WipeOnExit forgetOldWords(oldWords);
    if (!self)
        co_return false;
    // The kept words must lead to the address now signed in; otherwise the record would name
    // another account's words as the old ones.
    if (!oldWords || Account::keysOf(*oldWords).address != _account.address())
        throw AccountError(QStringLiteral("This device's copy of the account can't be read. Sign in again."));
    if (draft.words == *oldWords)
        throw AccountError(QStringLiteral("Those are your words now: new ones are needed."));
    auto identifying = _account._identity();
    const NetKeys oldIdentity = co_await std::move(identifying);
    if (!self)
        co_return false;
    const AccountKeyset newKeys = Account::keysOf(draft.words);
    const NetKeys newIdentity = AccountCrypto::identityOf(newKeys.seed);
    auto making = PasswordKey::make(password);
    const PasswordKey key = co_await std::move(making);
    if (!self)
        co_return false;
    const MoveStatement move = MoveStatement::make(oldIdentity, newIdentity, stelvane::Clock::instance().nowMs(),
                                                   _account.device());
    // A finished record may still be here, since underway lets "done" through. Assigning over it
    // would release its secrets without wiping them.
    _forgetRecord();
    _record = recordOf(_account.address().value_or(QString()), _account.device(), *oldWords, oldIdentity, draft.words,
                       newKeys.address, newIdentity, key, move);
    {
        // Saved before _switch changes the account, so the old and new words and identities are
        // already kept if the switch stops partway.
        auto keeping = _keep();
        co_await std::move(keeping);
    }
    if (!self)
        co_return false;
    auto switching = _switch();
    const bool ok = co_await std::move(switching);
    co_return ok;
}

// Needs _record to be set. The order matters: the new backup is put first, the old identity's keys
// are wiped after that, and the new identity is imported last, before the step is advanced.
QCoro::Task<bool> Recovery::_switch() {
    QPointer<Recovery> self(this);
    const Json &r = *_record;
    QString phrase = text(r, "nw");
    QStringList words = phrase.split(u' ');
    // split has made strings of its own, so the joined phrase has served; the list itself lives
    // across the waits below and is left to the guard.
    stelvane::crypto::wipe(phrase);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    const AccountKeyset keys = Account::keysOf(words);
    QString identityHex = text(r, "ni"), keyText = text(r, "pk");
    const NetKeys identity = NetKeys::fromScalar(NetCrypto::unhex(identityHex));
    const auto key = PasswordKey::fromJson(keyText);
    // Wiped before the test of key, so the throw for an unreadable record doesn't skip it.
    stelvane::crypto::wipe(identityHex);
    stelvane::crypto::wipe(keyText);
    if (!key)
        throw AccountError(QStringLiteral("The start-over record can't be read."));
    auto filling = _account.profiles.fill(AccountBackup(NetCrypto::hex(identity.scalar()), words, QStringLiteral("seed")));
    const AccountBackup backup = co_await std::move(filling);
    if (!self)
        co_return false;
    // If this or the filling above throws, the function ends with the old keys still unwiped and
    // the step still "made".
    auto putting = _account._put(keys, identity, backup, *key);
    const QString sealed = co_await std::move(putting);
    if (!self)
        co_return false;
    _account._newDevice();
    {
        auto adding = _account._addDevice(keys.key, keys.address);
        co_await std::move(adding);
    }
    if (!self)
        co_return false;
    {
        auto wiping = _world.wipeIdentityKeys();
        co_await std::move(wiping);
    }
    if (!self)
        co_return false;
    {
        auto keeping = _account._keepKeys(words, *key);
        co_await std::move(keeping);
    }
    if (!self)
        co_return false;
    _account.store().set(QStringLiteral("acct_pw_auto"), QString());
    _account._keepHere(keys.address, QStringLiteral("seed"), sealed);
    {
        auto importing = _account.port.identityImport(identity.scalar(), identity.publicKey());
        co_await std::move(importing);
    }
    if (!self)
        co_return false;
    (*_record)["step"] = "switched";
    {
        // The step is saved as "switched" only after the import, so an earlier stop still reads as
        // "made". Saving before the restart means that a failed restart doesn't take the step
        // back.
        auto keeping = _keep();
        co_await std::move(keeping);
    }
    auto restarting = _account.restart();
    const bool ok = co_await std::move(restarting);
    co_return ok;
}

// Hands the whole record to the secret store on each call, or a null text when there is no record,
// as after dismiss. The UTF-8 form is wiped as soon as it is converted; the QString has to last
// through the wait, so a guard wipes it on the way out.
QCoro::Task<void> Recovery::_keep() {
    QPointer<Recovery> self(this);
    QString textOf;
    if (_record) {
        QByteArray utf8 = stelvane::crypto::dumpSecretJson(*_record);
        textOf = QString::fromUtf8(utf8);
        stelvane::crypto::wipe(utf8);
    }
    const stelvane::crypto::WipeOnExit forgetText(textOf);
    auto keeping = _account.port.secretKeep(QStringLiteral("recovery"), textOf);
    co_await std::move(keeping);
    // The signal belongs to this object, so it is sent only if the object outlived the wait.
    if (self)
        Q_EMIT changed();
}

// Does nothing while a start-over is underway, as the record still holds the secrets _switch works
// from. With no record it still calls _keep, so changed is emitted all the same.
QCoro::Task<void> Recovery::dismiss() {
    if (underway())
        co_return;
    _forgetRecord();
    auto keeping = _keep();
    co_await std::move(keeping);
}

// reset alone would free the strings with their contents intact, so the texts are wiped first.
// Calling it without a record is harmless, which the destructor and begin rely on.
void Recovery::_forgetRecord() {
    if (_record)
        stelvane::crypto::wipeTexts(*_record);
    _record.reset();
}

} // namespace quorvel
