#pragma once

// The look file (.stelvanelook): a custom theme, and maybe the maker's custom
// CSS, as a small JSON object.

#include "quorvel_messaging/looks/custom_theme.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quorvel {

struct LookFile {
    CustomTheme theme;
    std::optional<QString> css;
    QStringList notes;

    static constexpr qint64 kMaxBytes = 84096;
    static constexpr int kMaxCss = 20000;

    // The file, or none with the sentence that says why.
    static std::pair<std::optional<LookFile>, QString> read(const QString &text);
    static QString write(const CustomTheme &theme, const QString &css);
    static QString fileName(const CustomTheme &theme);
};

// A look file's text, or none when the file holds more than 84096 bytes.
// Malformed UTF-8 is replaced, not refused. Throws a user error when the file
// can't be opened.
std::optional<QString> readLookText(const QString &path);

} // namespace quorvel
