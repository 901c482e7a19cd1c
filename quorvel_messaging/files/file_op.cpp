/*
 * Builds, signs, seals and checks the operations of a files log, converts log entries to and from
 * their kept JSON, and decides who may do what. An operation starts as a bare map, gains a
 * signature over its canonical text and is then sealed; on the way back it is opened and checked
 * against the author, position and room of its entry. Signing and checking share one function for
 * the signed bytes, so both must see the same canonical form. The outcome of a check is a trust
 * mark kept with the entry, while the rules classes judge permissions separately from it.
 */
#include "quorvel_messaging/files/file_op.h"

#include "quorvel_messaging/files/files_roster.h"
#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace op_trust {

QString text(OpTrust trust) {
    switch (trust) {
    case OpTrust::unsignedOp:
        return QStringLiteral("u");
    case OpTrust::signedOp:
        return QStringLiteral("s");
    case OpTrust::moved:
        return QStringLiteral("m");
    case OpTrust::bad:
        return QStringLiteral("b");
    case OpTrust::unchecked:
        break;
    }
    return QStringLiteral("c");
}

// Tries each mark's own text, so the two directions cannot drift apart. "c" and unknown texts fall
// through to unchecked and so do not pass for a verified signature.
OpTrust of(const QString &text) {
    for (OpTrust t : {OpTrust::unsignedOp, OpTrust::signedOp, OpTrust::moved, OpTrust::bad})
        if (op_trust::text(t) == text)
            return t;
    return OpTrust::unchecked;
}

} // namespace op_trust

namespace {

Json folderValue(const std::optional<QString> &folder) {
    return folder ? Json(stelvane::toStd(*folder)) : Json(nullptr);
}

// Writes nested values recursively; arrays keep their order, since it carries meaning. Invalid
// UTF-8 is replaced instead of making dump throw.
void writeCanonical(const Json &value, std::string &out) {
    if (value.is_object()) {
        std::vector<std::pair<QString, const Json *>> pairs;
        pairs.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            pairs.emplace_back(stelvane::toQString(it.key()), &it.value());
        // QString compares UTF-16 code units, which differs from UTF-8 byte order: U+1F600 starts
        // with the unit D83D and sorts before U+FF5E, though its UTF-8 bytes sort after. Another
        // order would change the signed bytes and break existing signatures.
        std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out += '{';
        bool first = true;
        for (const auto &[key, item] : pairs) {
            if (!first)
                out += ',';
            first = false;
            out += Json(stelvane::toStd(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += ':';
            writeCanonical(*item, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += ',';
            first = false;
            writeCanonical(item, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// "gs" is left out because it cannot cover itself, while "g" stays in, so room, position, roster
// version and key are signed along with the operation.
QByteArray signedBytes(const Json &op) {
    Json body = op;
    body.erase("gs");
    return QByteArray(FileOp::signLabel) + FileOp::canonical(body).toUtf8();
}

std::optional<qint64> wholeNumber(const Json &value) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
        return qint64(std::trunc(d));
    }
    return stelvane::jsonInteger(value);
}

// Checks the shape of the block and its ties to this entry before the costlier signature check.
// Each return of bad carries no version, so a signed version comes only from a signature that
// holds.
FileOp::Checked checkSigned(const Json &op, const QString &by, qint64 position, const QString &room) {
    const FileOp::Checked bad{std::nullopt, OpTrust::bad};
    const auto g = op.find("g");
    const auto gs = op.find("gs");
    if (g == op.end() || gs == op.end() || !g->is_object() || !gs->is_string())
        return bad;
    // The form is 02 or 03 and 64 lower-case hex digits. \z is used because $ would also accept a
    // line break at the end.
    static const QRegularExpression keyForm(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    const auto key = stelvane::jsonText(*g, "k");
    if (!key || !keyForm.match(*key).hasMatch())
        return bad;
    // Ties the operation to its room: an entry copied into another room's log fails here even
    // though its signature is intact.
    if (stelvane::jsonText(*g, "sp") != room)
        return bad;
    const auto pr = g->find("pr");
    const auto rv = g->find("rv");
    if (pr == g->end() || rv == g->end())
        return bad;
    const auto read = stelvane::jsonInteger(*pr);
    const auto version = stelvane::jsonInteger(*rv);
    if (!read || !version || *read < 0 || *version < 0)
        return bad;
    // An absent, null or empty "ph" is accepted; any other text must pass the hex test.
    if (const auto ph = g->find("ph"); ph != g->end() && !ph->is_null()) {
        if (!ph->is_string())
            return bad;
        const auto &text = ph->get_ref<const std::string &>();
        if (!text.empty() && !stelvane::isLowerHex(std::string_view(text), 32))
            return bad;
    }
    // The key comes from the operation itself, so it counts only if its id is the entry's author;
    // otherwise anyone could sign with a key of their own under another's name.
    const QByteArray publicKey = NetCrypto::unhex(*key);
    if (NetCrypto::idOf(publicKey) != by)
        return bad;
    const auto &sigText = gs->get_ref<const std::string &>();
    const auto signature = stelvane::base64Strict(sigText);
    // Encoding the bytes again and comparing allows just one spelling of each signature.
    if (!signature || signature->size() != 64 || signature->toBase64().toStdString() != sigText)
        return bad;
    if (!NetCrypto::verify(publicKey, signedBytes(op), *signature))
        return bad;
    // Compared without adding to the signed number, which may be the largest one.
    if (position <= *read)
        return bad;
    // With "pr" 41, position 42 is signedOp, 45 is moved, and 41 or lower was refused above. The
    // subtraction cannot overflow, as position is greater than a number that is at least 0.
    if (position - 1 == *read)
        return {*version, OpTrust::signedOp};
    return {*version, OpTrust::moved};
}

// Absent and null both mean none, but a value of another type throws, which fromJson lets through
// to its caller.
std::optional<qint64> optionalNumber(const Json &value, const char *key) {
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw std::runtime_error(std::string("a kept entry's \"") + key + "\" is no number");
    return wholeNumber(*it);
}

} // namespace

// These builders return maps without a signature block; "t" names the kind of operation. A missing
// folder is written as null, not left out.
Json FileOp::add(const SpaceFile &file) { return Json{{"t", "add"}, {"f", file.toJson()}}; }

Json FileOp::rename(const QString &id, const QString &name) {
    return Json{{"t", "ren"}, {"id", stelvane::toStd(id)}, {"n", stelvane::toStd(name)}};
}

Json FileOp::move(const QString &id, const std::optional<QString> &folder) {
    return Json{{"t", "mv"}, {"id", stelvane::toStd(id)}, {"d", folderValue(folder)}};
}

Json FileOp::remove(const QString &id) { return Json{{"t", "del"}, {"id", stelvane::toStd(id)}}; }

Json FileOp::folder(const QString &folder) { return Json{{"t", "dir"}, {"d", stelvane::toStd(folder)}}; }

Json FileOp::unfolder(const QString &folder) { return Json{{"t", "rmdir"}, {"d", stelvane::toStd(folder)}}; }

Json FileOp::moveFolder(const QString &folder, const std::optional<QString> &to) {
    return Json{{"t", "mvdir"}, {"d", stelvane::toStd(folder)}, {"to", folderValue(to)}};
}

QString FileOp::canonical(const Json &value) {
    std::string out;
    writeCanonical(value, out);
    return stelvane::toQString(out);
}

// The arguments are taken by value so that they outlive the suspension at co_await. An operation
// that was signed before gets a new "g" and "gs" in place of the old ones.
QCoro::Task<Json> FileOp::sign(Json op, qint64 positionRead, QString previousShortHash, QByteArray publicKey,
                               qint64 rosterVersion, SignFn sign, QString room) {
    Json body = op;
    body["g"] = Json{{"sp", stelvane::toStd(room)},
                     {"pr", positionRead},
                     {"rv", rosterVersion},
                     {"k", stelvane::toStd(NetCrypto::hex(publicKey))},
                     {"ph", stelvane::toStd(previousShortHash)}};
    body.erase("gs");
    const QByteArray bytes = signedBytes(body);
    auto pending = sign(bytes);
    const QByteArray signature = co_await std::move(pending);
    Json out = body;
    out["gs"] = signature.toBase64().toStdString();
    co_return out;
}

QByteArray FileOp::seal(const QByteArray &key, const Json &op) { return NetCrypto::seal(key, stelvane::dumpJson(op)); }

std::optional<Json> FileOp::open(const QByteArray &key, const QByteArray &sealed) {
    const auto plain = NetCrypto::open(key, sealed);
    if (!plain)
        return std::nullopt;
    auto value = stelvane::parseJson(*plain);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// With neither key the operation is merely unsigned; with just one of them it goes on to
// checkSigned, which calls it bad.
FileOp::Checked FileOp::check(const Json &op, const QString &by, qint64 position, const QString &room) {
    if (!op.is_object() || (!op.contains("g") && !op.contains("gs")))
        return {std::nullopt, OpTrust::unsignedOp};
    try {
        return checkSigned(op, by, position, room);
    } catch (const std::exception &) {
        return {std::nullopt, OpTrust::bad}; // a key that is not hex, or a value of an odd shape
    }
}

// Optional fields are written only when set, and "c" only when true, so absence reads back as none
// or false. The values cached by the first fold are not written.
Json LoggedOp::toJson() const {
    Json j = Json::object();
    j["s"] = seq;
    j["by"] = stelvane::toStd(by);
    j["at"] = at;
    j["op"] = op ? *op : Json(nullptr);
    j["tr"] = stelvane::toStd(op_trust::text(trust));
    if (signedVersion)
        j["rv"] = *signedVersion;
    if (servedVersion)
        j["rr"] = *servedVersion;
    if (shortHash)
        j["sh"] = stelvane::toStd(*shortHash);
    if (casMark)
        j["c"] = 1;
    return j;
}

std::optional<LoggedOp> LoggedOp::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto s = value.find("s");
    const auto by = stelvane::jsonText(value, "by");
    if (s == value.end() || !stelvane::jsonInteger(*s) || !by)
        return std::nullopt;
    LoggedOp e;
    e.seq = *stelvane::jsonInteger(*s);
    e.by = *by;
    if (const auto op = value.find("op"); op != value.end() && !op->is_null()) {
        if (!op->is_object())
            throw std::runtime_error("a kept entry's op is no map");
        e.op = *op;
    }
    // Without a kept mark, an operation with either signature key becomes unchecked instead of
    // being trusted or refused unseen; the rest count as unsigned.
    if (const auto tr = stelvane::jsonText(value, "tr"))
        e.trust = op_trust::of(*tr);
    else if (e.op && (e.op->contains("gs") || e.op->contains("g")))
        e.trust = OpTrust::unchecked;
    else
        e.trust = OpTrust::unsignedOp;
    e.at = optionalNumber(value, "at").value_or(0);
    e.signedVersion = optionalNumber(value, "rv");
    e.servedVersion = optionalNumber(value, "rr");
    e.shortHash = stelvane::jsonText(value, "sh");
    if (const auto c = value.find("c"); c != value.end())
        e.casMark = stelvane::jsonInteger(*c) == 1;
    return e;
}

// Works the mark out anew whatever was kept, using the entry's own author and sequence number.
// Without an operation there is nothing to verify, so an older signed version is cleared too.
LoggedOp LoggedOp::checked(const QString &room) const {
    LoggedOp e = *this;
    if (!op) {
        e.trust = OpTrust::unsignedOp;
        e.signedVersion.reset();
        return e;
    }
    const auto result = FileOp::check(*op, by, seq, room);
    e.trust = result.trust;
    e.signedVersion = result.signedVersion;
    return e;
}

std::vector<LoggedOp> files_model::checkAll(const std::vector<LoggedOp> &entries, const QString &room) {
    std::vector<LoggedOp> out;
    out.reserve(entries.size());
    for (const LoggedOp &e : entries)
        out.push_back(e.checked(room));
    return out;
}

// The roster must not be null, since the methods use it without a test.
RosterRules::RosterRules(std::shared_ptr<const FilesRoster> roster) : _roster(std::move(roster)) {}

bool RosterRules::mayAdd(const QString &by) const {
    if (_roster->hasOwner())
        return _roster->mayUpload(by);
    return !_roster->isBanned(by);
}

// The ban is asked first, so a banned person cannot change even their own files. Next come the
// file's author and the owner, and last, in a space with an owner, file managers who outrank the
// author.
bool RosterRules::mayChange(const QString &by, const SpaceFile &file) const {
    if (_roster->isBanned(by))
        return false;
    if (by == file.by || _roster->isOwner(by))
        return true;
    if (_roster->hasOwner() && _roster->mayManageFiles(by))
        return _roster->outranks(by, file.by);
    return false;
}

bool RosterRules::mayFolder(const QString &by) const { return mayAdd(by); }

bool OwnerRules::mayAdd(const QString &by) const { return !_owner || by == *_owner; }

// With no owner set, only the person who added a file may change it, though anyone may add.
bool OwnerRules::mayChange(const QString &by, const SpaceFile &file) const {
    return by == file.by || (_owner && by == *_owner);
}

bool OwnerRules::mayFolder(const QString &by) const { return mayAdd(by); }

} // namespace quorvel
