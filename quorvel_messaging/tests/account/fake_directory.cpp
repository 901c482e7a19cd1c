/*
 * Answers directory requests from plain hash tables that tests can fill and inspect directly. Each
 * request goes into said(), which records it, honours silent kinds, checks the signature where the
 * kind needs one, and then picks a branch by the "dir" field. Accounts are keyed by lower-case
 * address and names point to identity ids, so getting from a username to an account takes two
 * steps through accountOfIdentity. State lasts as long as the object, so what one device puts
 * another can find. Only answers that reach the end of said() pass through tweak; errors, silent
 * kinds, "watch" and whatever other returns do not.
 */
#include "fake_directory.h"

#include "quorvel_messaging/me/handles.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;

namespace quorvel::testing {

namespace {
// A missing field and one of another type both give an empty string, so the branches below never
// throw on a malformed text field.
QString text(const Json &m, const char *k) {
    auto it = m.find(k);
    return it != m.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}
Json err(const QString &about, const QString &sentence) {
    return Json{{"dir", "err"}, {"about", toStd(about)}, {"err", toStd(sentence)}};
}
} // namespace

// Silent, refused and unknown requests count too, since said() records before it decides.
int FakeDirectory::count(const QString &kind) const {
    int n = 0;
    for (const Json &j : heard)
        if (text(j, "dir") == kind)
            ++n;
    return n;
}

// The signature is checked over the body text exactly as sent; writing the parsed JSON out again
// could change the bytes. The recovered address must equal the body's own "a", and the lower-case
// form returned is the key into accounts.
std::optional<QString> FakeDirectory::signerOf(const Json &request, Json &body) {
    const QString b = text(request, "body");
    const auto parsed = stelvane::parseJson(b.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    body = *parsed;
    const auto signer = AccountCrypto::signer(b.toUtf8(), NetCrypto::unhex(text(request, "sig")));
    if (!signer || signer->toLower() != text(body, "a").toLower())
        return std::nullopt;
    return signer->toLower();
}

QString FakeDirectory::accountOfIdentity(const QString &identity) const {
    for (auto it = accounts.begin(); it != accounts.end(); ++it)
        if (it->id == identity)
            return it.key();
    return {};
}

std::optional<Json> FakeDirectory::said(const QString &identity, const Json &request) {
    heard << request;
    const QString kind = text(request, "dir");
    if (silent.contains(kind))
        return Json{{"dir", "noted"}}; // answers nothing the asker waits for
    Json answer{{"dir", toStd(kind)}};
    // Handed back unchanged, so the asker gets its own value with the answer; error answers leave
    // it out.
    if (request.contains("p"))
        answer["p"] = request["p"];
    Json body;
    // Branches that use *by rely on their kind being listed here, as by is set for no other kind.
    static const QSet<QString> signedKinds = {"acct-seed", "acct-put", "acct-devices", "acct-wasnt"};
    std::optional<QString> by;
    if (signedKinds.contains(kind)) {
        by = signerOf(request, body);
        if (!by)
            return err(kind, QStringLiteral("That request isn't signed by the account."));
    }
    if (kind == u"acct-hello") {
        const QString a = text(request, "a").toLower();
        if (accounts.contains(a)) {
            bool onList = false, hm = false;
            // "known" says the device id is on the account's list, and "hm" that the listed "h"
            // also equals the one sent.
            for (const Json &d : accounts[a].devices)
                if (text(d, "d") == text(request, "d")) {
                    onList = true;
                    hm = text(d, "h") == text(request, "h");
                }
            answer["known"] = onList;
            answer["hm"] = hm;
            answer["account"] = true;
            // Names hang on the identity, not on the address, so the username is found by going
            // back over the table.
            for (auto it = names.begin(); it != names.end(); ++it)
                if (it.value() == accounts[a].id)
                    answer["n"] = toStd(it.key());
        } else {
            answer["known"] = false;
        }
    } else if (kind == u"acct-seed") {
        if (!accounts.contains(*by)) {
            answer["none"] = true;
        } else {
            answer["blob"] = toStd(accounts[*by].seed);
            answer["pw"] = toStd(accounts[*by].pw);
        }
    } else if (kind == u"acct-put") {
        // Creates the account on the first put and overwrites it on later ones; the device list is
        // left as it was.
        Account &a = accounts[*by];
        a.seed = text(body, "seed");
        a.pw = text(body, "pw");
        a.pwv = text(body, "pwv");
        a.id = text(body, "id");
        a.key = text(body, "key");
        // Lets a later "whois" return this identity's key.
        keys.insert(a.id, a.key);
    } else if (kind == u"acct-find") {
        const QString owner = accountOfIdentity(names.value(me::tidyHandle(text(request, "name"))));
        if (owner.isEmpty()) {
            answer["none"] = true;
        } else {
            // Anyone may ask for this by name, so "c" is taken out first; the full pw is given
            // only by "acct-get". The pw must hold a JSON object, as the parse result is used
            // directly.
            auto kdf = *stelvane::parseJson(accounts[owner].pw.toUtf8());
            kdf.erase("c");
            answer["kdf"] = kdf;
        }
    } else if (kind == u"acct-get") {
        const QString owner = accountOfIdentity(names.value(me::tidyHandle(text(request, "name"))));
        // Only the hash of the auth value is stored, so the one sent is hashed before comparing.
        // An unknown name gets the same sentence as a wrong password.
        if (owner.isEmpty() ||
            NetCrypto::hex(NetCrypto::sha256(NetCrypto::unhex(text(request, "auth")))) != accounts[owner].pwv)
            return err(kind, QStringLiteral("That password isn't right."));
        answer["blob"] = toStd(accounts[owner].pw);
        answer["a"] = toStd(owner); // lower case: the device checksums it
    } else if (kind == u"acct-devices") {
        if (!accounts.contains(*by))
            return err(kind, QStringLiteral("No such account."));
        Json &list = accounts[*by].devices;
        auto drop = [&list](const QString &d) {
            Json kept = Json::array();
            for (const Json &e : list)
                if (text(e, "d") != d)
                    kept.push_back(e);
            list = kept;
        };
        if (body.contains("add")) {
            // Dropping the id first prevents duplicates and moves a re-added device to the end:
            // with d1, d2 on the list, adding d1 gives d2, d1.
            drop(text(body["add"], "d"));
            list.push_back(body["add"]);
        }
        if (body.contains("remove"))
            drop(text(body, "remove"));
        // Sent on every success, so a request with neither "add" nor "remove" simply reads the
        // list.
        answer["list"] = list;
    } else if (kind == u"acct-leave") {
        // Needs no signature, unlike removal through "acct-devices"; an unknown account gets the
        // same plain answer.
        const QString a = text(request, "a").toLower();
        if (accounts.contains(a)) {
            Json kept = Json::array();
            for (const Json &e : accounts[a].devices)
                if (text(e, "d") != text(request, "d"))
                    kept.push_back(e);
            accounts[a].devices = kept;
        }
    } else if (kind == u"acct-wasnt" || kind == u"acct-text" || kind == u"link" || kind == u"unlink" ||
               kind == u"name-chain") {
        if (kind == u"unlink")
            answer["dir"] = "unlinked";
    } else if (kind == u"hello") {
        answer["ways"] = Json{{"phone", "text"}};
        answer["links"] = Json::array();
        answer["listed"] = false;
    } else if (kind == u"claim") {
        const QString name = me::tidyHandle(text(request, "name"));
        if (names.contains(name) && names.value(name) != identity) {
            answer["ok"] = false;
            answer["err"] = "taken";
        } else {
            // An identity holds one name at a time: claiming "bob" while holding "alice" frees
            // "alice". Claiming one's own name again succeeds too.
            names.removeIf([&](auto it) { return it.value() == identity; });
            names.insert(name, identity);
            answer["ok"] = true;
        }
    } else if (kind == u"release") {
        names.removeIf([&](auto it) { return it.value() == identity; });
        answer["dir"] = "released";
        answer["ok"] = true;
    } else if (kind == u"name") {
        // Without a name the answer carries neither "k" nor "n", which is how the asker learns
        // there is none.
        for (auto it = names.begin(); it != names.end(); ++it)
            if (it.value() == identity) {
                answer["k"] = toStd(me::nameKeyOf(it.key()));
                answer["n"] = toStd(it.key());
            }
    } else if (kind == u"whois") {
        const QString name = me::tidyHandle(text(request, "name"));
        answer["name"] = toStd(name);
        if (!names.contains(name)) {
            answer["none"] = true;
        } else {
            answer["id"] = toStd(names.value(name));
            // Empty when no put or test has stored a key for that identity.
            answer["key"] = toStd(keys.value(names.value(name)));
        }
    } else if (kind == u"kept" || kind == u"curl-kept") {
        // The field is left out, not sent empty, when the test supplied no blob.
        if (blobs.contains(kind))
            answer["blob"] = toStd(blobs.value(kind));
    } else if (kind == u"forget") {
        answer["dir"] = "forgotten";
    } else if (kind == u"watch") {
        // Kept apart from heard so a test can look at watches alone; the asker gets no reply.
        watches << request;
        return std::nullopt;
    } else if (kind == u"listed") {
        answer["on"] = request.value("on", false);
    } else {
        return other ? other(kind, request) : std::nullopt;
    }
    if (tweak)
        tweak(kind, answer);
    return answer;
}

} // namespace quorvel::testing
