#pragma once

// The tools the circle answerer offers the model over the circle's Notion:
// a search, a page reader and, with a feedback board, its list and filing;
// and the plain text the model reads of Notion's objects.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace quorvel {

class Notion;

class ClaudeNotionTools {
public:
    ClaudeNotionTools(std::shared_ptr<Notion> notion, std::optional<QString> board, QString askerName, QString askerId,
                      QString circleName);

    stelvane::Json definitions() const;
    QString guide() const;
    // The result text of one call; Notion's failures become its words.
    QCoro::Task<QString> run(QString name, stelvane::Json input);

    static stelvane::Json inputOf(const stelvane::Json &input);
    static std::optional<QString> idOf(const QString &text);

    static QString plain(const stelvane::Json &richText);
    static QString titleOf(const stelvane::Json &page);
    static std::optional<QString> titleProperty(const stelvane::Json &database);
    static QList<std::pair<QString, QString>> propertiesOf(const stelvane::Json &page);
    static QString valueOf(const stelvane::Json &property);
    static QString blockText(const stelvane::Json &block);

private:
    QCoro::Task<QString> _search(QString query);
    QCoro::Task<QString> _read(QString page);
    QCoro::Task<QString> _list(QString contains);
    QCoro::Task<QString> _add(QString title, QString details);

    std::shared_ptr<Notion> _notion;
    std::optional<QString> _board;
    QString _askerName;
    QString _askerId;
    QString _circleName;
};

} // namespace quorvel
