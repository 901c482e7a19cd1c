#pragma once

// Secrets held in buffers nothing else shares, and wiped where they lie.
//
// Qt's containers share their storage between copies: filling a copy that
// shares detaches it first, so the zeros land in a new buffer and the old
// one keeps the secret. These helpers write over the storage itself.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace stelvane {

// A copy in an allocation of its own, shared with nothing.
QByteArray ownCopy(const QByteArray &bytes);
QString ownCopy(const QString &text);
QStringList ownCopy(const QStringList &words);

// Overwrites raw memory with zeros, in a way the compiler keeps (the C
// library's, so a wipe needs no cipher library loaded).
void wipe(void *data, size_t size);

// Overwrites the storage with zeros, then leaves the value empty. Every copy
// that shares the storage sees the zeros: use it on buffers whose every
// copy is the caller's. Static data (literals) is only let go.
void wipe(QByteArray &bytes);
void wipe(QString &text);
void wipe(QStringList &words);

// Wipes each word only this list holds; a word shared with another holder
// is let go as it is.
void wipeOwned(QStringList &words);

// An optional value is wiped when it holds one, then emptied.
template <typename T>
void wipe(std::optional<T> &value) {
    if (value)
        wipe(*value);
    value.reset();
}

// Wipes a value (bytes, a text or words) when it goes out of scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T &value) : _value(&value) {}
    ~WipeOnExit() { wipe(*_value); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    T *_value;
};

} // namespace stelvane
