#pragma once

// Writes one JSON file in the background after changes: once the changes
// have paused for the quiet delay, and no later than the longest wait after
// the first change a write covers. Writes of one file never overlap.

#include "stelvane_base/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {

class Timer;

class KeptWriter {
public:
    using FileSource = std::function<QString()>;
    using DataSource = std::function<Json()>;
    using TextSource = std::function<QByteArray()>;

    KeptWriter(FileSource file, DataSource data, qint64 quietMs, qint64 longestMs);
    // For a large store: `text` gives the file's bytes (an object gets its
    // check) when a write is due, so no copy of the store is made for the
    // write; only the disk runs aside.
    KeptWriter(FileSource file, TextSource text, qint64 quietMs, qint64 longestMs);
    ~KeptWriter();
    KeptWriter(const KeptWriter &) = delete;
    KeptWriter &operator=(const KeptWriter &) = delete;

    // Returns at once; the write comes later.
    void save();
    // Drops a write that is due and not yet queued.
    void cancel();
    // A write is queued or running.
    bool writing() const;

    // Folder made, compact JSON to path + ".tmp", renamed over the path. An
    // object is written with its check (durable::sealed).
    static bool put(const QString &path, const Json &data);
    static bool put(const QString &path, const QByteArray &text);

    using Parse = std::function<std::optional<Json>(const QByteArray &)>;
    // The JSON object of a file that put wrote; none when it is missing. A
    // damaged one (its check fails, or it is not one JSON object) is set
    // aside and said on the developer log, so that no write replaces it:
    // none then too. parse, when given, reads the text instead of parseJson.
    static std::optional<Json> read(const QString &path, const Parse &parse = {});

    struct Chain;

private:
    void go();

    FileSource _file;
    DataSource _data;
    TextSource _text;
    qint64 _quietMs;
    qint64 _longestMs;
    QObject _context;
    QPointer<Timer> _timer;
    std::optional<qint64> _firstUnsaved;
    std::shared_ptr<Chain> _chain;
};

} // namespace stelvane
