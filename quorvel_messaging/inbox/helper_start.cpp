/*
 * Launches helper processes and carries a JSON-lines conversation with them, from sealing key to
 * answered request. The key is found or made first, then the process starts and gets it as its
 * first input line, and only after that does a link take over the pipes. Output bytes then pass
 * through line splitting, UTF-8 and JSON checks to the listeners, where answers settle waiting
 * requests by id and other objects go on as events. Error output goes separately through a filter
 * into the log. When a process ends or is replaced, the requests still waiting on it fail.
 */
#include "quorvel_messaging/inbox/helper_start.h"

#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <QCoro/QCoroProcess>

namespace quorvel {

using stelvane::Json;

namespace HelperSeal {

// A service "signal" keeps its key under "helper_seal_signal", so two services do not share one.
QString secretName(const QString &service) { return QStringLiteral("helper_seal_") + service; }

std::optional<QByteArray> readKey(const std::optional<QString> &kept) {
    if (!kept || kept->isEmpty())
        return std::nullopt;
    // The strict option makes a stray character fail the decoding; by default such characters are
    // skipped, and a damaged text could pass as a different key. 32 bytes take 44 base64
    // characters, so a text of 24 characters (at most 18 bytes) gives no key.
    const auto decoded = QByteArray::fromBase64Encoding(kept->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

// The line comes without its ending; start() adds the "\n" before writing it.
QByteArray line(const QByteArray &key) {
    Json j = Json::object();
    j["op"] = "seal_key";
    j["key"] = key.toBase64().toStdString();
    return stelvane::dumpJson(j);
}

// Looks only at the first bytes of each file, so a file shorter than the header counts as not
// sealed. A missing file is passed over, but one that exists and can't be opened throws: whether
// it is sealed is then unknown.
std::optional<QString> sealedSession(const QString &folder) {
    const QByteArray header(kSealedHeader);
    for (const char *name : {"session.json", "sessions.json"}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly))
            throw stelvane::UserError(QStringLiteral("%1 can't be read: %2").arg(f.fileName(), f.errorString()));
        if (f.read(header.size()) == header)
            return f.fileName();
    }
    return std::nullopt;
}

// Errors from the store, from reading a session file and from renaming all end in the catch below,
// so the caller gets none and not an exception. When the first read throws, the loop is not
// reached: a session is set aside only after the store has answered without a usable key.
QCoro::Task<std::optional<QByteArray>> keyFor(QString service, QString folder, SealSecrets secrets) {
    try {
        if (!secrets.read || !secrets.keep)
            throw stelvane::UserError(QStringLiteral("no secret store"));
        auto reading = secrets.read(secretName(service));
        const auto kept = co_await std::move(reading);
        if (auto key = readKey(kept))
            co_return key;
        // A session sealed with a key that is lost can't be opened again: it
        // is set aside, and the helper signs in anew under a new key.
        while (const auto sealed = sealedSession(folder)) {
            // QFile::rename does not overwrite, so a file set aside earlier has to go first. Each
            // rename takes one sealed file out of sealedSession's sight, and the loop ends when
            // neither name holds one.
            const QString aside = *sealed + QStringLiteral(".unopenable");
            QFile::remove(aside);
            if (!QFile::rename(*sealed, aside))
                throw stelvane::UserError(QStringLiteral("%1 can't be set aside").arg(*sealed));
        }
        const QByteArray fresh = stelvane::crypto::NetCrypto::randomBytes(32);
        auto keeping = secrets.keep(secretName(service), QString::fromLatin1(fresh.toBase64()));
        co_await std::move(keeping);
        // The new key is given out only once the store returns the same bytes. A session sealed
        // with a key that was not kept could not be opened at the next start.
        auto back = secrets.read(secretName(service));
        const auto readBack = co_await std::move(back);
        if (readKey(readBack) == fresh)
            co_return fresh;
        co_return std::nullopt;
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox",
                         QStringLiteral("%1: no key to seal its session with: %2").arg(service, stelvane::errorText(e)));
    }
    co_return std::nullopt;
}

// Works as a list of what may pass: a variable that matches neither a name here nor one of the two
// prefixes is left out, so a helper that needs another one needs a new entry.
QStringList passedEnvironment(const QStringList &appEnvironment) {
    static const QStringList exact{
        QStringLiteral("PATH"),        QStringLiteral("HOME"),        QStringLiteral("LANG"),
        QStringLiteral("LANGUAGE"),    QStringLiteral("TMPDIR"),      QStringLiteral("TZ"),
        QStringLiteral("http_proxy"),  QStringLiteral("https_proxy"), QStringLiteral("no_proxy"),
        QStringLiteral("all_proxy"),   QStringLiteral("HTTP_PROXY"),  QStringLiteral("HTTPS_PROXY"),
        QStringLiteral("NO_PROXY"),    QStringLiteral("ALL_PROXY"),
        // What a program on Windows needs to reach the network and find its
        // temporary, home and per-user folders.
        QStringLiteral("SystemRoot"),  QStringLiteral("SystemDrive"), QStringLiteral("windir"),
        QStringLiteral("TEMP"),        QStringLiteral("TMP"),         QStringLiteral("USERPROFILE"),
        QStringLiteral("APPDATA"),     QStringLiteral("LOCALAPPDATA"), QStringLiteral("PATHEXT"),
        QStringLiteral("COMSPEC"),     QStringLiteral("HOMEDRIVE"),   QStringLiteral("HOMEPATH"),
    };
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity names = Qt::CaseInsensitive; // "Path" is PATH there
#else
    const Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    QStringList out;
    for (const QString &entry : appEnvironment) {
        // The name is the text before the first "=", so "LC_ALL=C" is checked as "LC_ALL" and a
        // "=" inside a value does no harm. The whole entry is passed on unchanged.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (exact.contains(name, names) || name.startsWith(QLatin1String("LC_")) ||
            name.startsWith(QLatin1String("XDG_")))
            out.append(entry);
    }
    return out;
}

// The process is owned by this coroutine until it is returned. When a step throws, the QProcess is
// destroyed, and a child that is already running is killed with it.
QCoro::Task<std::unique_ptr<QProcess>> start(QString path, QString folder, std::optional<QByteArray> key) {
    auto process = std::make_unique<QProcess>();
    QStringList env = passedEnvironment(QProcess::systemEnvironment());
    // The variable only announces that a key will come; the key itself goes over standard input
    // and appears in neither the environment nor the arguments.
    if (key)
        env.append(QStringLiteral("STELVANE_SEAL=stdin"));
    process->setEnvironment(env);
    process->setProgram(path);
    process->setArguments({QStringLiteral("--dir"), folder});
    auto starting = qCoro(process.get()).start(QIODevice::ReadWrite);
    const bool started = co_await std::move(starting);
    if (!started)
        throw stelvane::UserError(QStringLiteral("%1 did not start: %2").arg(path, process->errorString()));
    if (key) {
        // This has to be written before a HelperLink takes the process, since say() could
        // otherwise put a request ahead of the key. write() queues the bytes and gives -1 on an
        // error, which the size check catches.
        QByteArray first = line(*key);
        first.append('\n');
        if (process->write(first) != first.size())
            throw stelvane::UserError(QStringLiteral("stdio is not connected"));
    }
    co_return process;
}

} // namespace HelperSeal

namespace HelperLog {

namespace {

// A string is given without its JSON quotes, so a level or message compares equal to a plain word;
// other values are given as JSON, such as 7 or {"a":1}.
QString valueText(const Json &v) {
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(v));
}

// A line that is not a JSON object skips the level and message checks and is kept as it stands
// unless blank. An object is kept for a loud level, a listed message or, where traces are on, a
// true "trace".
std::optional<QString> filtered(const QString &line, const QStringList &messages, const QStringList &keys,
                                bool traces) {
    const auto parsed = stelvane::parseJson(line.toUtf8());
    QString text;
    if (!parsed || !parsed->is_object()) {
        if (line.trimmed().isEmpty())
            return std::nullopt;
        text = line;
    } else {
        const Json &o = *parsed;
        const QString level = o.contains("level") && !o["level"].is_null() ? valueText(o["level"]) : QString();
        const QString message = o.contains("message") && !o["message"].is_null() ? valueText(o["message"]) : QString();
        // Only the boolean true counts; the string "true" does not make a line a trace.
        const bool trace = traces && o.contains("trace") && o["trace"].is_boolean() && o["trace"].get<bool>();
        const bool loud = level == QLatin1String("warn") || level == QLatin1String("error") ||
                          level == QLatin1String("fatal");
        if (!trace && !loud && !messages.contains(message))
            return std::nullopt;
        QStringList words;
        if (trace && o.contains("time") && !o["time"].is_null())
            words.append(valueText(o["time"]));
        words << level << message;
        // Fields follow the order of the key list, not that of the line, and fields outside the
        // list are dropped. {"level":"info","message":"asked","req":7,"op":"send","to":"x"}
        // becomes "info asked op=send req=7" with the account keys.
        for (const QString &key : keys) {
            const auto it = o.find(key.toStdString());
            if (it != o.end() && !it->is_null())
                words.append(key + QLatin1Char('=') + valueText(*it));
        }
        text = words.join(QLatin1Char(' '));
    }
    return text.size() > 300 ? text.left(300) : text;
}

} // namespace

// The listed messages are compared whole and with case, so "asked again" at level "info" is
// dropped. The same holds for the other three filters.
std::optional<QString> accountLine(const QString &line) {
    static const QStringList messages{QStringLiteral("asked"), QStringLiteral("answered")};
    static const QStringList keys{QStringLiteral("op"), QStringLiteral("req"), QStringLiteral("took"),
                                  QStringLiteral("error"), QStringLiteral("component")};
    return filtered(line, messages, keys, false);
}

// Differs from the account filter only in also showing the room and event ids.
std::optional<QString> matrixLine(const QString &line) {
    static const QStringList messages{QStringLiteral("asked"), QStringLiteral("answered")};
    static const QStringList keys{QStringLiteral("op"),        QStringLiteral("req"),     QStringLiteral("took"),
                                  QStringLiteral("error"),     QStringLiteral("component"), QStringLiteral("room_id"),
                                  QStringLiteral("event_id")};
    return filtered(line, messages, keys, false);
}

std::optional<QString> whatsAppLine(const QString &line) {
    static const QStringList messages{QStringLiteral("asked"), QStringLiteral("answered"),
                                      QStringLiteral("temporarily banned"),
                                      QStringLiteral("another copy of this device connected"),
                                      QStringLiteral("message not decrypted")};
    static const QStringList keys{QStringLiteral("op"),    QStringLiteral("req"),       QStringLiteral("took"),
                                  QStringLiteral("error"), QStringLiteral("component"), QStringLiteral("ban")};
    return filtered(line, messages, keys, false);
}

// The one filter with traces on: an object with "trace":true is kept whatever its level or
// message, with its "time" put first.
std::optional<QString> signalLine(const QString &line) {
    static const QStringList messages{QStringLiteral("asked"),
                                      QStringLiteral("answered"),
                                      QStringLiteral("send"),
                                      QStringLiteral("sent"),
                                      QStringLiteral("send to group"),
                                      QStringLiteral("sent to group"),
                                      QStringLiteral("group not described"),
                                      QStringLiteral("send: not connected to Signal; trying anyway")};
    static const QStringList keys{
        QStringLiteral("op"),        QStringLiteral("req"),         QStringLiteral("took"),
        QStringLiteral("sent_to"),   QStringLiteral("failed"),      QStringLiteral("error"),
        QStringLiteral("action"),    QStringLiteral("component"),   QStringLiteral("authed_ws"),
        QStringLiteral("unauthed_ws"), QStringLiteral("response_status"), QStringLiteral("retry_count")};
    return filtered(line, messages, keys, true);
}

} // namespace HelperLog

// State carries over between calls, so the pieces may be cut anywhere. Feeding "a\r" and then
// "\nb\nc" gives "a" from the first call and "b" from the second: the "\n" that completes "\r\n"
// is skipped and makes no blank line. "c" waits in _rest until an ending arrives. Two endings in a
// row, as in "\n\n", do give an empty line.
QList<QByteArray> LineSplitter::feed(const QByteArray &bytes) {
    QList<QByteArray> lines;
    for (char c : bytes) {
        if (_afterCr && c == '\n') {
            _afterCr = false;
            continue;
        }
        _afterCr = false;
        if (c == '\n' || c == '\r') {
            lines.append(_rest);
            _rest.clear();
            _afterCr = c == '\r';
            continue;
        }
        _rest.append(c);
    }
    return lines;
}

namespace {

// Strict UTF-8; a line with a bad sequence is dropped.
std::optional<QString> strictText(const QByteArray &bytes) {
    // Decoding is done on whole lines, not on the pieces read, so a character split between two
    // reads is not mistaken for a bad sequence. The splitter can work on raw bytes because UTF-8
    // has no "\n" or "\r" byte inside a longer character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

HelperLink::HelperLink(std::unique_ptr<QProcess> process, QString tag, Filter filter, Log log, QObject *parent)
    : QObject(parent), _process(std::move(process)), _tag(std::move(tag)), _filter(std::move(filter)),
      _log(std::move(log)) {
    // The channels must be separate: with merged ones, log text would mix with the JSON lines on
    // standard output.
    if (!_process || _process->processChannelMode() != QProcess::SeparateChannels ||
        !_process->isReadable())
        throw stelvane::UserError(QStringLiteral("stdio is not connected"));
    connect(_process.get(), &QProcess::readyReadStandardOutput, this, &HelperLink::readOut);
    connect(_process.get(), &QProcess::readyReadStandardError, this, &HelperLink::readErr);
    connect(_process.get(), &QProcess::finished, this, [this] {
        // What is left in both pipes is read before ended() goes out. HelperCalls fails its
        // waiting requests on that signal, so an answer written just before the exit still reaches
        // its request.
        readOut();
        readErr();
        Q_EMIT ended();
    });
    // What the helper said while it was being started was told to nobody.
    readErr();
}

HelperLink::~HelperLink() {
    if (_process) {
        // Disconnected before the kill, because waitForFinished can emit finished() and would call
        // back into an object that is being destroyed. The wait holds the thread for up to two
        // seconds.
        _process->disconnect(this);
        // The helper lives until the app ends; at the end it goes with it.
        if (_process->state() != QProcess::NotRunning) {
            _process->kill();
            _process->waitForFinished(2000);
        }
    }
}

// The context decides how long the listener lasts: once it is destroyed, the function is no longer
// called. A null context is therefore never heard.
void HelperLink::listen(QObject *context, std::function<void(const Json &)> heard) {
    _listeners.emplace_back(QPointer<QObject>(context), std::move(heard));
    // Lines that came before anyone listened are heard once the caller has
    // set up all it listens with.
    QMetaObject::invokeMethod(this, &HelperLink::readOut, Qt::QueuedConnection);
}

void HelperLink::say(const Json &object) {
    if (!_process || _process->state() != QProcess::Running)
        return;
    QByteArray bytes = stelvane::dumpJson(object);
    bytes.append('\n');
    _process->write(bytes);
}

bool HelperLink::running() const { return _process && _process->state() == QProcess::Running; }

void HelperLink::readOut() {
    if (!_process)
        return;
    // A listener may delete this link, so self is checked after each call, before a member or the
    // next line is touched.
    QPointer<HelperLink> self(this);
    const QByteArray bytes = _process->readAllStandardOutput();
    for (const QByteArray &raw : _out.feed(bytes)) {
        const auto text = strictText(raw);
        if (!text)
            continue;
        const auto parsed = stelvane::parseJson(text->toUtf8());
        if (!parsed || !parsed->is_object())
            continue;
        // A listener may end the link or add listeners while it hears.
        const auto listeners = _listeners;
        for (const auto &[context, heard] : listeners) {
            if (context)
                heard(*parsed);
            if (!self)
                return;
        }
    }
}

void HelperLink::readErr() {
    if (!_process)
        return;
    const QByteArray bytes = _process->readAllStandardError();
    for (const QByteArray &raw : _err.feed(bytes)) {
        const auto text = strictText(raw);
        // Without a filter or a log the lines are still read and split, then dropped, so the error
        // channel does not fill up.
        if (!text || !_filter || !_log)
            continue;
        if (const auto kept = _filter(*text))
            _log(_tag, *kept);
    }
}

// --- requests

HelperCalls::HelperCalls(QString displayName, Limits limits)
    : _name(std::move(displayName)), _limits(std::move(limits)) {}

void HelperCalls::use(HelperLink *link) {
    _link = link;
    if (!link)
        return;
    // A helper that ends answers nothing more: its waiting requests fail now.
    std::weak_ptr<bool> alive = _alive;
    // The connection ends with the link, but this object may go first or move on to another link.
    // The weak pointer covers the first case, and the comparison keeps an old helper's end from
    // failing requests sent to a new one.
    QObject::connect(link, &HelperLink::ended, link, [this, alive, link] {
        if (alive.lock() && _link == link)
            failAll();
    });
}

Json HelperCalls::request(const QString &op, const Json &args, qint64 id, Order order) {
    Json out = Json::object();
    const auto own = [&] {
        out["id"] = id;
        out["op"] = op.toStdString();
    };
    if (order == Order::idFirst)
        own();
    // With id 3 and op "send", the arguments {"to":"x","id":5} give "to":"x", "id":3 and
    // "op":"send". Arguments that are not an object add nothing.
    if (args.is_object())
        for (auto it = args.begin(); it != args.end(); ++it)
            if (it.key() != "id" && it.key() != "op")
                out[it.key()] = *it;
    if (order == Order::argumentsFirst)
        own();
    return out;
}

// Waits in milliseconds: 190 seconds for file transfers, 30 for the two status questions and 90
// for the rest. Used only when no limits function was given.
qint64 HelperCalls::limitMs(const QString &op) {
    if (op == QLatin1String("download") || op == QLatin1String("send_media"))
        return 190000;
    if (op == QLatin1String("status") || op == QLatin1String("who"))
        return 30000;
    return 90000;
}

QCoro::Task<Json> HelperCalls::ask(QString op, Json args) {
    if (!_link || !_link->running())
        throw stelvane::UserError(_name + QStringLiteral(" isn't running"));
    // Ids start at 1 and are not reused while this object lives, even across links, so a late
    // answer can't settle a newer request.
    const qint64 id = ++_counter;
    auto pending = std::make_shared<stelvane::Pending<Json>>();
    // Entered in the table before the line is sent, so that heard() can find the request as soon
    // as an answer comes.
    _pending.insert(id, pending);
    _link->say(request(op, args, id, _order));
    std::weak_ptr<bool> alive = _alive;
    const QString late = _name + QStringLiteral(" took too long to answer");
    // The timer is not cancelled by an answer. It holds only weak pointers and does nothing if the
    // request is gone or done. The alive check guards the table alone: a request that outlives
    // this object is still failed. An answer after the timeout finds no entry in heard() and is
    // dropped.
    stelvane::Clock::instance().singleShot(_limits ? _limits(op) : limitMs(op), nullptr, [this, alive, id, late,
                                                                  weak = std::weak_ptr(pending)] {
        auto p = weak.lock();
        if (!p || p->done)
            return;
        if (alive.lock())
            _pending.remove(id);
        p->fail(std::make_exception_ptr(stelvane::UserError(late)));
    });
    auto waiting = stelvane::outcome<Json>(pending);
    Json result = co_await std::move(waiting);
    co_return result;
}

bool HelperCalls::heard(const Json &object) {
    const auto id = object.find("id");
    // An object needs both a numeric "id" and an "ok" to count as an answer, so an event may carry
    // an "id" of its own as long as it has no "ok".
    if (id == object.end() || !id->is_number() || !object.contains("ok"))
        return false;
    const auto it = _pending.find(id->get<qint64>());
    if (it == _pending.end())
        return true; // unknown or timed out: dropped
    // The shared pointer is copied and the entry erased before the request is settled, so code
    // that runs on settling and asks again finds the table already in order.
    const auto pending = it.value();
    _pending.erase(it);
    const auto ok = object.find("ok");
    // Anything but the boolean true is a failure. A success without "result" completes with a null
    // value.
    if (ok->is_boolean() && ok->get<bool>()) {
        const auto result = object.find("result");
        pending->complete(result == object.end() ? Json() : *result);
        return true;
    }
    const auto error = object.find("error");
    QString sentence;
    // A string error becomes the sentence itself; another value is shown as its JSON text, and a
    // missing or null one gives way to the general sentence.
    if (error != object.end() && !error->is_null())
        sentence = error->is_string() ? stelvane::toQString(error->get<std::string>())
                                      : QString::fromUtf8(stelvane::dumpJson(*error));
    else
        sentence = _name + QStringLiteral(" did not answer");
    pending->fail(std::make_exception_ptr(stelvane::UserError(sentence)));
    return true;
}

void HelperCalls::failAll() {
    // Works on a copy with the table already emptied, because a failed request may lead to a new
    // one being entered while the loop runs.
    const auto waiting = _pending;
    _pending.clear();
    for (const auto &p : waiting)
        p->fail(std::make_exception_ptr(stelvane::UserError(_name + QStringLiteral(" isn't running"))));
}

// A null store counts as having no error, so the general sentence is used.
QString helperMissing(const HelperStore *helpers, const QString &helper, const QString &name) {
    const std::optional<QString> stored = helpers ? helpers->error(helper) : std::nullopt;
    return stored ? *stored : QStringLiteral("The %1 helper isn't in this build.").arg(name);
}

// The link must not be null, since it is listened to at once; HelperNetwork::takeLink turns a null
// one away first.
bool takeHelperLink(std::unique_ptr<HelperLink> link, std::unique_ptr<HelperLink> &held, HelperCalls &calls,
                    QObject *context, std::function<void(const stelvane::Json &)> heard) {
    const bool first = !held;
    // Requests on the old link have to be failed here. Its destructor disconnects from the process
    // before killing it, so ended() would not come to do it.
    if (held)
        calls.failAll();
    held = std::move(link); // an earlier helper ends with its link
    calls.use(held.get());
    held->listen(context, std::move(heard));
    return first;
}

void hearHelperLine(HelperCalls &calls, const stelvane::Json &line, const QString &network,
                    const std::function<void(const QString &ev, const stelvane::Json &line)> &event) {
    // Answers are taken out before the try, so only the event's own handling is covered by the
    // catch. An exception there is logged, and the lines that follow are still heard.
    if (calls.heard(line))
        return;
    try {
        event(network_json::textOf(line, "ev"), line);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", network + QStringLiteral(" event: ") + stelvane::errorText(e));
    }
}

} // namespace quorvel
