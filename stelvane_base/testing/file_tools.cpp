#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>

namespace stelvane::testing {

bool cutFile(const QString &path, qint64 size) { return QFile::resize(path, size); }

bool flipByte(const QString &path, qint64 offset) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset))
        return false;
    char c = 0;
    if (f.read(&c, 1) != 1 || !f.seek(offset))
        return false;
    c = char(~c);
    return f.write(&c, 1) == 1;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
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
