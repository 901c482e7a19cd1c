/*
 * Reads, writes and deliberately damages files for tests, and builds JSON text with its check
 * member. The damage kinds work from the file's current size, and failures come back as false or
 * empty bytes.
 */
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace stelvane::testing {

bool cutFile(const QString &path, qint64 size) { return QFile::resize(path, size); }

// The text must end with its closing brace. {"a":1} is hashed as {"a":1, with the comma included,
// while {} is hashed as { alone.
QByteArray checkedJson(const QByteArray &objectText) {
    QByteArray head = objectText.first(objectText.size() - 1);
    if (head != "{")
        head += ',';
    return head + "\"ck\":\"" + QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex().left(16) + "\"}";
}

const char *damageName(Damage damage) {
    switch (damage) {
    case Damage::Truncated:
        return "truncated";
    case Damage::FlippedByte:
        return "one flipped byte";
    case Damage::ZeroTail:
        return "zero-filled tail";
    }
    return "?";
}

bool damageFile(const QString &path, Damage damage) {
    const qint64 size = QFileInfo(path).size();
    // A missing file has size 0 and stops here too. From 3 bytes on, a third is at least one byte.
    // For 10 bytes, truncation keeps 6, the flip hits offset 5 and the zeros start at offset 7.
    if (size < 3)
        return false;
    switch (damage) {
    case Damage::Truncated:
        return cutFile(path, size * 2 / 3);
    case Damage::FlippedByte:
        return flipByte(path, size / 2);
    case Damage::ZeroTail: {
        QFile f(path);
        const qint64 from = size - size / 3;
        const QByteArray zeros(qsizetype(size - from), '\0');
        // ReadWrite keeps the existing content, where WriteOnly alone would truncate it.
        return f.open(QIODevice::ReadWrite) && f.seek(from) && f.write(zeros) == zeros.size();
    }
    }
    return false;
}

bool flipByte(const QString &path, qint64 offset) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset))
        return false;
    char c = 0;
    // Reading moves the position on by one, so it seeks back to overwrite the same byte.
    if (f.read(&c, 1) != 1 || !f.seek(offset))
        return false;
    c = char(~c);
    return f.write(&c, 1) == 1;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // An unreadable file and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString outputDir() {
    QString dir = qEnvironmentVariable("STELVANE_TEST_OUT");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}

} // namespace stelvane::testing
