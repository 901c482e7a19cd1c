#pragma once

// Small records riding on space messages: structured cards and plug-in notes.

#include "stelvane_base/json.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class MessageCard {
public:
    static constexpr int mostCards = 4;
    static constexpr int mostFields = 8;
    static constexpr int mostActions = 3;

    struct Field {
        QString name;
        QString value;
        bool operator==(const Field &) const = default;
    };
    struct Action {
        std::optional<QString> id;
        QString label;
        std::optional<QString> link;
        bool operator==(const Action &) const = default;
    };

    QString kind = QStringLiteral("card");
    QString title;
    QString description;
    std::optional<QString> link;
    std::optional<QString> color; // "#rrggbb", lower case
    std::vector<Field> fields;
    std::vector<Action> actions;
    QString footer;
    std::optional<stelvane::Json> data;

    static std::optional<MessageCard> fromJson(const stelvane::Json &value);
    // The readable cards of a list, at most the first 4.
    static std::vector<MessageCard> listFromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;

    // An https link without blanks or control characters, at most 1024
    // code points; none otherwise.
    static std::optional<QString> linkOf(const stelvane::Json &value);
    // The plain text shown where cards cannot be.
    static QString fallback(const QString &text, const std::vector<MessageCard> &cards);

    std::vector<std::pair<QString, QString>> openable() const;
    std::optional<QString> host() const;
    std::optional<quint32> argb() const;

    bool operator==(const MessageCard &) const = default;

    // Trimmed and cut to `limit` code points.
    static QString _cut(const QString &text, int limit);
};

// A plug-in's small keyed note on a message.
class PluginChatNote {
public:
    QString plugin;
    QString key;
    std::map<QString, QString> data;

    static std::optional<PluginChatNote> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool operator==(const PluginChatNote &) const = default;

    // (the line starts a recording, the words after the sign), or none.
    static std::optional<std::pair<bool, QString>> recordingLine(const QString &text);
};

} // namespace quorvel
