#pragma once

// Helper programs: a separate executable per outside service, started as a
// child process with "--dir <folder>" and spoken to in JSON lines over its
// standard input and output; its standard error is its log.
//
// HelperSeal makes or finds the key that seals the helper's session files
// and hands it over as the first input line. HelperLink owns the running
// process, turns each output line that is a JSON object into a heard object
// and each log line the filter keeps into a developer-log line. HelperCalls
// numbers requests, pairs answers with them by id and times them out.

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The secret store the seal key is kept in (the standalone store's).
struct SealSecrets {
    std::function<QCoro::Task<std::optional<QString>>(QString name)> read;
    std::function<QCoro::Task<void>(QString name, QString value)> keep;
};

namespace HelperSeal {

inline constexpr const char *kSealedHeader = "stelvane-sealed-1\n";

QString secretName(const QString &service);
// A kept text that decodes to exactly 32 bytes.
std::optional<QByteArray> readKey(const std::optional<QString> &kept);
// The first input line: {"op":"seal_key","key":"<base64>"}.
QByteArray line(const QByteArray &key);
// The session file in the folder that is sealed, when one is.
std::optional<QString> sealedSession(const QString &folder);
// The kept key, or a new one (a sealed session whose key is lost is set
// aside first); none when the store fails or does not give the new key
// back. Without a key no helper is started (see AccountHelper).
QCoro::Task<std::optional<QByteArray>> keyFor(QString service, QString folder, SealSecrets secrets);

// What of the app's environment a helper gets: the search path, home,
// locale, temporary and per-user folders and proxies; never other keys.
QStringList passedEnvironment(const QStringList &appEnvironment);
// Starts the program with "--dir" and the folder, not through a shell.
// With a key, STELVANE_SEAL=stdin and the seal line go first. Throws
// stelvane::UserError when the program does not start.
QCoro::Task<std::unique_ptr<QProcess>> start(QString path, QString folder, std::optional<QByteArray> key);

} // namespace HelperSeal

// The log filters of the helpers' standard error.
namespace HelperLog {
// Account helpers: levels warn, error, fatal and the messages "asked" and
// "answered"; plain lines as they are, blank ones dropped; 300 characters.
std::optional<QString> accountLine(const QString &line);
std::optional<QString> matrixLine(const QString &line);
std::optional<QString> signalLine(const QString &line);
std::optional<QString> whatsAppLine(const QString &line);
} // namespace HelperLog

// Splits a byte stream into lines ended by "\n", "\r\n" or "\r".
class LineSplitter {
public:
    QList<QByteArray> feed(const QByteArray &bytes);

private:
    QByteArray _rest;
    bool _afterCr = false;
};

class HelperLink : public QObject {
    Q_OBJECT
public:
    using Filter = std::function<std::optional<QString>(const QString &line)>;
    using Log = std::function<void(const QString &tag, const QString &line)>;

    // Takes the started process. Throws stelvane::UserError "stdio is not
    // connected" when its output pipes are not there.
    HelperLink(std::unique_ptr<QProcess> process, QString tag, Filter filter, Log log, QObject *parent = nullptr);
    ~HelperLink() override;

    // Each listener hears every object written after it began to listen.
    void listen(QObject *context, std::function<void(const stelvane::Json &)> heard);
    // One JSON line to the helper; a closed or missing pipe is ignored.
    void say(const stelvane::Json &object);
    bool running() const;
    QProcess *process() const { return _process.get(); }

Q_SIGNALS:
    // The helper process ended (it is not started again by itself).
    void ended();

private:
    void readOut();
    void readErr();

    std::unique_ptr<QProcess> _process;
    QString _tag;
    Filter _filter;
    Log _log;
    LineSplitter _out;
    LineSplitter _err;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const stelvane::Json &)>>> _listeners;
};

class HelperStore;

// What a network whose helper keeps its own session is made with.
struct HelperDeps {
    QPointer<HelperStore> helpers;
    QString deskDir; // the app's data folder; the network's is deskDir/<its id>
    HelperLink::Log log;
};

// Requests to one helper, numbered for the run; answers matched by id.
class HelperCalls {
public:
    using Limits = std::function<qint64(const QString &op)>;
    // Where a request line puts "id" and "op": after the arguments (the
    // account helpers) or before them (the Signal, WhatsApp and Matrix
    // helpers).
    enum class Order { argumentsFirst, idFirst };
    // Without limits, limitMs gives each operation's wait.
    explicit HelperCalls(QString displayName, Limits limits = {});
    HelperCalls(const HelperCalls &) = delete;
    HelperCalls &operator=(const HelperCalls &) = delete;

    // The link requests go to, or none.
    void use(HelperLink *link);
    void setOrder(Order order) { _order = order; }
    HelperLink *link() const { return _link; }

    // Sends one request and gives the answer's "result". Fails with
    // "<Name> isn't running" when there is no link or the helper ends,
    // "<Name> took too long to answer", the answer's "error", or
    // "<Name> did not answer".
    QCoro::Task<stelvane::Json> ask(QString op, stelvane::Json args = stelvane::Json::object());
    // The request line ask writes, for an id. An argument named "id" or
    // "op" gives way to the request's own.
    static stelvane::Json request(const QString &op, const stelvane::Json &args, qint64 id,
                                  Order order = Order::argumentsFirst);
    static qint64 limitMs(const QString &op);

    // Takes an answer out of the table; false for an event.
    bool heard(const stelvane::Json &object);
    // Fails every waiting request with "<Name> isn't running".
    void failAll();
    // Requests sent so far (the last id).
    qint64 counter() const { return _counter; }
    int waiting() const { return int(_pending.size()); }

private:
    QString _name;
    Limits _limits;
    QPointer<HelperLink> _link;
    qint64 _counter = 0;
    Order _order = Order::argumentsFirst;
    QHash<qint64, std::shared_ptr<stelvane::Pending<stelvane::Json>>> _pending;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// What a network says when its helper did not start: the error the store
// kept for that helper, else that the named helper is not in this build.
QString helperMissing(const HelperStore *helpers, const QString &helper, const QString &name);

// Puts a newly started helper's link in the place of the one held: the
// requests still waiting on the earlier link fail, calls go to the new one,
// and `context` hears its lines through `heard`. Gives whether it is the
// network's first link.
bool takeHelperLink(std::unique_ptr<HelperLink> link, std::unique_ptr<HelperLink> &held, HelperCalls &calls,
                    QObject *context, std::function<void(const stelvane::Json &)> heard);

// A line from a network's helper: an answer goes to its request, anything
// else to `event` by its "ev". A line of the wrong shape ends its own
// handling only (logged as "<network> event").
void hearHelperLine(HelperCalls &calls, const stelvane::Json &line, const QString &network,
                    const std::function<void(const QString &ev, const stelvane::Json &line)> &event);

} // namespace quorvel
