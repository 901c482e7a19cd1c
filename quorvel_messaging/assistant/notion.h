#pragma once

// A circle's Notion connection: one reader per integration token, its
// requests and the words for their failures, and Notion links in texts.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

enum class NotionProblem { token, notShared, busy, other };

class NotionError : public std::runtime_error {
public:
    NotionError(NotionProblem kind, QString detail = {});
    NotionProblem kind() const { return _kind; }
    const QString &detail() const { return _detail; }
    // The sentence shown to people.
    QString words() const;

private:
    NotionProblem _kind;
    QString _detail;
};

struct NotionLink {
    QString id;  // dashed, lower case
    QString url; // as written, trimmed
    bool board = false;

    static std::optional<NotionLink> of(const QString &text);
    // The distinct links in a text, at most three.
    static QList<NotionLink> allIn(const QString &text);
    static std::optional<QString> idIn(const QString &text);
};

struct NotionFact {
    QString label;
    QString value;
    std::optional<QString> color;
};

struct NotionRow {
    QString title;
    std::optional<QString> icon;
};

struct NotionColumn {
    QString name;
    std::optional<QString> color;
    QList<NotionRow> rows;
};

// A linked page or board as shown under a message.
struct NotionCard {
    QString title;
    QString url;
    std::optional<QString> icon;
    QString text;
    QList<NotionFact> facts;
    // Present for a board only.
    std::optional<QList<NotionColumn>> columns;
    bool more = false;

    int count() const;
};

struct NotionAnswer {
    QString body;
    int status = 0;
};

class Notion {
public:
    using Send = std::function<QCoro::Task<NotionAnswer>(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers,
                                                         std::optional<QString> body)>;

    Notion(QString token, Send send, QString base);
    ~Notion();
    Notion(const Notion &) = delete;
    Notion &operator=(const Notion &) = delete;

    // The decoded object of a request below "/v1/", or a NotionError.
    QCoro::Task<stelvane::Json> request(QByteArray method, QString path, std::optional<stelvane::Json> body = std::nullopt);
    // The integration's name.
    QCoro::Task<QString> check();
    const QString &token() const { return _token; }

    // The card of a link, kept for 5 minutes; reads of one id in flight are shared.
    QCoro::Task<NotionCard> card(NotionLink link);
    std::optional<NotionCard> kept(const NotionLink &link) const;

    // One exchange over a fresh client: plain http only to loopback, at most
    // 2 MiB of answer, malformed text replaced.
    static QCoro::Task<NotionAnswer> http(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers, std::optional<QString> body);

private:
    QCoro::Task<NotionCard> read(NotionLink link);
    QCoro::Task<NotionCard> page(NotionLink link);
    QCoro::Task<NotionCard> board(NotionLink link);

    QString _token;
    Send _send;
    QString _base;
    std::map<QString, std::pair<qint64, NotionCard>> _kept;
    std::map<QString, std::shared_ptr<stelvane::Pending<NotionCard>>> _reading;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The readers of every circle, one per token, shared.
class NotionReaders {
public:
    explicit NotionReaders(Notion::Send send = Notion::http, QString base = QStringLiteral("https://api.notion.com"));

    // The "tok" of a circle's "notion" plug-in settings, trimmed, when not blank.
    static std::optional<QString> tokenOf(const stelvane::Json &notionSettings);
    // The reader of a circle whose Notion is on and has a token, or none.
    std::shared_ptr<Notion> readerFor(const stelvane::Json &notionSettings);
    std::shared_ptr<Notion> readerOf(const QString &token);
    // Drops every reader (a token was given or taken away).
    void forget() { _readers.clear(); }

private:
    Notion::Send _send;
    QString _base;
    std::map<QString, std::shared_ptr<Notion>> _readers;
};

} // namespace quorvel
