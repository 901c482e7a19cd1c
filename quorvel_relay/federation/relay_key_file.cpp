#include "quorvel_relay/federation/relay_key_file.h"

#include "stelvane_base/hex.h"
#include "stelvane_base/json.h"
#include "stelvane_base/p256.h"
#include "stelvane_base/secret_bytes.h"
#include "stelvane_base/secret_json.h"

#include <QFile>

namespace quorvel::relay::fed {
namespace {

// The file's bytes, read straight into one buffer of their size, so no
// device buffer is left holding a copy; the caller wipes them. A key file is
// small: a larger one reads as none.
std::optional<QByteArray> keyFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const qint64 size = f.size();
    if (size < 0 || size > 65536)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    for (qint64 n = 0; got < size && (n = f.read(bytes.data() + got, size - got)) > 0;)
        got += n;
    if (got != size) {
        stelvane::wipe(bytes);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> relayScalarOfText(std::string_view text)
{
    // The length is public.
    if (text.size() != 64)
        return std::nullopt;
    std::optional<QByteArray> bytes =
        stelvane::decodeHex(QByteArrayView(text.data(), qsizetype(text.size())), stelvane::HexLetters::LowerOnly);
    if (!bytes)
        return std::nullopt;
    std::optional<QByteArray> scalar = stelvane::p256::scalarOf(*bytes);
    stelvane::wipe(bytes);
    return scalar;
}

std::optional<QByteArray> readRelayScalar(const QString &file)
{
    std::optional<QByteArray> bytes = keyFileBytes(file);
    std::optional<stelvane::Json> parsed = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
    stelvane::wipe(bytes);
    std::optional<QByteArray> scalar;
    if (parsed && parsed->is_object()) {
        const auto it = parsed->find("scalar");
        if (it != parsed->end() && it->is_string())
            scalar = relayScalarOfText(it->get_ref<const std::string &>());
    }
    if (parsed)
        stelvane::wipeTexts(*parsed);
    return scalar;
}

} // namespace quorvel::relay::fed
