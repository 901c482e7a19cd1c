/*
 * Copies secrets into buffers of their own and zeroes buffers where they lie. The container wipes
 * first check that the storage is an allocation, write through a const pointer so nothing
 * detaches, then let go of it.
 */
#include "stelvane_base/secret_bytes.h"

#include <string.h>

namespace stelvane {

QByteArray ownCopy(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return {};
    // The pointer-and-size constructor allocates and copies; copying the object would only add a
    // reference.
    return QByteArray(bytes.constData(), bytes.size());
}

QString ownCopy(const QString &text) {
    if (text.isEmpty())
        return {};
    return QString(text.constData(), text.size());
}

QStringList ownCopy(const QStringList &words) {
    QStringList out;
    out.reserve(words.size());
    for (const QString &w : words)
        out.append(QString(w.constData(), w.size()));
    return out;
}

void wipe(void *data, size_t size) {
    if (data && size > 0)
        explicit_bzero(data, size);
}

namespace {

// Written through the shared storage: data() would detach first.
void cleanse(const QString &text) {
    // A literal's storage has no allocation header, so isMutable() is false and read-only memory
    // isn't written.
    if (text.data_ptr().isMutable() && text.size() > 0)
        wipe(const_cast<QChar *>(text.constData()), size_t(text.size()) * sizeof(QChar));
}

} // namespace

void wipe(QByteArray &bytes) {
    if (bytes.data_ptr().isMutable() && bytes.size() > 0)
        wipe(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    bytes = QByteArray();
}

void wipe(QString &text) {
    cleanse(text);
    text = QString();
}

void wipe(QStringList &words) {
    for (const QString &w : std::as_const(words))
        cleanse(w);
    words = QStringList();
}

void wipeOwned(QStringList &words) {
    // Another holder of the list still uses the same words, so none is zeroed.
    if (!words.isDetached()) {
        words = QStringList();
        return;
    }
    for (const QString &w : std::as_const(words))
        if (!w.data_ptr().isShared())
            cleanse(w);
    words = QStringList();
}

} // namespace stelvane
