#pragma once

// Invite words: a short word claimed in the relay directory that leads to a
// circle's join link. The directory keeps only the word's hash and the link
// sealed under a key derived from the word.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

std::optional<QString> tidyInviteWord(const QString &text);
std::optional<QString> inviteWordProblem(const QString &text);
QString inviteWordLink(const QString &word);
std::optional<QString> inviteWordIn(const QString &text);
QString inviteWordHash(const QString &word);
QByteArray inviteWordKey(const QString &word);
QString sealInviteWord(const QString &word, const QString &text);
std::optional<QString> openInviteWord(const QString &word, const QString &sealed);

// The three directory requests, through one request function that sends a
// map to the relay and gives its answer (failing with the relay's error).
class InviteWords {
public:
    using Ask = std::function<QCoro::Task<stelvane::Json>(stelvane::Json)>;
    static QCoro::Task<void> claim(Ask ask, QString word, QString link);
    static QCoro::Task<void> drop(Ask ask, QString word);
    static QCoro::Task<std::optional<QString>> resolve(Ask ask, QString word);
};

} // namespace quorvel
