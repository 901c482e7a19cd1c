#pragma once

// The light markup of message texts: bold, italic, strike-through, code,
// code blocks, quotes, list items, spoilers and masked links. A parse never
// rewrites the text: its runs point into it, in UTF-16 code units.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

// A span of a text, [first, second) in UTF-16 code units.
using TextSpan = std::pair<int, int>;

// One maximal stretch of a text whose characters share every attribute.
struct FormatRun {
    int start = 0;
    int end = 0;
    int style = 0; // bit set of MessageFormat::Style
    bool marker = false;
    bool bar = false;
    bool item = false;
    int spoiler = -1;
    int link = -1;

    // "FormatRun(0-2 marker)", "FormatRun(2-6 1 s0 l1)".
    QString toString() const;
    bool operator==(const FormatRun &) const = default;
};

struct MessageFormat {
    enum Style : int {
        Bold = 1,
        Italic = 2,
        Strike = 4,
        Code = 8,
        CodeBlock = 16,
        Quote = 32,
        Spoiler = 64,
        Link = 128,
    };
    // Longer texts are shown as they are, unparsed.
    static constexpr int mostUnits = 20000;

    QList<FormatRun> runs; // in text order, contiguous, covering the text
    int spoilers = 0;      // spoilers accepted; each run's number is below it

    bool hasItems() const;
    bool isPlain() const;

    // `keep` stays verbatim (confirmed mentions); `links` stays verbatim and
    // holds the only targets a masked link may have. Both are clamped.
    static MessageFormat parse(const QString &text, const QList<TextSpan> &keep = {},
                               const QList<TextSpan> &links = {});
    // The text with its markup flattened, for one-line previews.
    static QString plain(const QString &text);
    // For the text of an item run: the mark to show and its indent level 0..3.
    static std::pair<QString, int> itemMark(const QString &mark);
};

// A link found in a text.
struct MessageLink {
    int start = 0;
    int end = 0;
    QString url;

    bool operator==(const MessageLink &) const = default;

    static QList<MessageLink> find(const QString &text);
    // The text as a link that may be opened (http or https, a dotted host),
    // with "https://" put before a leading "www.".
    static std::optional<QString> openable(const QString &text);
    // The spans of `find`, as `parse` takes them.
    static QList<TextSpan> spans(const QList<MessageLink> &links);
};

} // namespace quorvel
