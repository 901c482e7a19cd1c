/*
 * Builds envelopes and turns them into compact JSON and back. make fills in what the caller left
 * out, encode leaves out whatever has its usual value, and decode reads a missing key as that
 * value, so the two must change together. decode treats its input as foreign: a wrong type in the
 * id, kind, body or time rejects the whole envelope, while an odd "n" or "f" is merely ignored.
 */
#include "quorvel_messaging/net/envelope.h"

#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <cmath>

namespace quorvel {

using stelvane::Json;

Envelope Envelope::make(const QString &kind, EnvelopeInit init)
{
    Envelope e;
    // Eight random bytes give an id of 16 hex digits.
    e._id = init.id ? *init.id : stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(8));
    e._kind = kind;
    // A body that is not an object is replaced by an empty one, which keeps the body an object for
    // encode and bodyText.
    e._body = init.body.is_object() ? std::move(init.body) : Json::object();
    e._at = init.at ? *init.at : stelvane::Clock::instance().nowMs();
    e._ack = init.ack;
    e._fs = std::move(init.fs);
    return e;
}

namespace {

// Appends the compact dump of one value, as stelvane::dumpJson writes it.
void dumpInto(std::string &out, const Json &value)
{
    // With the replace handler, ill-formed UTF-8 in a string becomes the replacement character
    // instead of throwing.
    nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(out), ' ',
                                         Json::error_handler_t::replace);
    s.dump(value, false, false, 0);
}

} // namespace

QByteArray Envelope::encode() const
{
    // The bytes of an object of "i", "k", "a", "b", "n", "f" in that order,
    // written piece by piece so the body and the bundle are not copied.
    std::string out;
    out.reserve(64);
    out += R"({"i":)";
    dumpInto(out, Json(stelvane::toStd(_id)));
    out += R"(,"k":)";
    dumpInto(out, Json(stelvane::toStd(_kind)));
    out += R"(,"a":)";
    out += std::to_string(_at);
    // With an empty body, an acknowledgement wanted and no bundle, the result is just
    // {"i":"ab","k":"ping","a":5}.
    if (!_body.empty()) {
        out += R"(,"b":)";
        dumpInto(out, _body);
    }
    if (!_ack)
        out += R"(,"n":1)";
    if (_fs) {
        out += R"(,"f":)";
        dumpInto(out, *_fs);
    }
    out += '}';
    return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<Envelope> Envelope::decode(const QByteArray &bytes)
{
    // The parser refuses ill-formed UTF-8 inside strings; outside strings
    // any such byte is a syntax error, so malformed input never gets in.
    std::optional<Json> parsed = stelvane::parseJson(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    Json &j = *parsed;
    auto i = j.find("i");
    auto k = j.find("k");
    if (i == j.end() || !i->is_string() || k == j.end() || !k->is_string())
        return std::nullopt;
    Envelope e;
    e._id = stelvane::toQString(i->get<std::string>());
    // Counted in UTF-16 units of the QString, not in bytes.
    if (e._id.isEmpty() || e._id.size() > kLongestId)
        return std::nullopt;
    e._kind = stelvane::toQString(k->get<std::string>());

    auto b = j.find("b");
    if (b != j.end() && !b->is_null()) {
        if (!b->is_object())
            return std::nullopt;
        e._body = std::move(*b);
    }

    auto a = j.find("a");
    if (a != j.end() && !a->is_null()) {
        // The library reports unsigned numbers as integers too, so they are kept apart here; the
        // unsigned branch refuses values above the signed 64-bit maximum, which would turn
        // negative.
        if (a->is_number_integer() && !a->is_number_unsigned()) {
            e._at = a->get<qint64>();
        } else if (a->is_number_unsigned()) {
            const auto u = a->get<quint64>();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            e._at = qint64(u);
        } else if (a->is_number_float()) {
            // Fractions are cut towards zero, 12.9 to 12. The bounds lie just inside the 64-bit
            // range, about 9.22e18, because converting a double beyond it is undefined.
            const double d = std::trunc(a->get<double>());
            // A time beyond the 64-bit range is not a time.
            if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
                return std::nullopt;
            e._at = qint64(d);
        } else {
            return std::nullopt;
        }
    }

    auto n = j.find("n");
    // Only the number 1, also written 1.0, turns the acknowledgement off; true, "1" or 2 leave it
    // on.
    e._ack = !(n != j.end() && n->is_number() && n->get<double>() == 1.0);

    auto f = j.find("f");
    if (f != j.end() && f->is_object())
        e._fs = std::move(*f);
    return e;
}

// Works on a copy; the envelope it is called on stays as it was.
Envelope Envelope::withFs(Json fs) const
{
    Envelope e = *this;
    e._fs = std::move(fs);
    return e;
}

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them from empty text.
QString Envelope::bodyText(const char *key) const
{
    auto it = _body.find(key);
    if (it == _body.end() || !it->is_string())
        return {};
    return stelvane::toQString(it->get<std::string>());
}

bool Envelope::nobodyWrote() const
{
    static const QStringList quiet{QStringLiteral("vouch"), QStringLiteral("home"), QStringLiteral("typing"),
                                   QStringLiteral("ack"), QStringLiteral("ping")};
    if (quiet.contains(_kind))
        return true;
    // This kind depends on its body: "s" must be one of the four listed values, and a missing "s"
    // gives false.
    if (_kind == QLatin1String("buddy")) {
        static const QStringList says{QStringLiteral("me"), QStringLiteral("bn"), QStringLiteral("vo"),
                                      QStringLiteral("ga")};
        return says.contains(bodyText("s"));
    }
    return false;
}

QString Envelope::toString() const
{
    return QStringLiteral("Envelope(%1 %2)").arg(_kind, _id);
}

} // namespace quorvel
