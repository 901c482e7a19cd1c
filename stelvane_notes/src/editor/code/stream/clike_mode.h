#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <QHash>

#include <optional>
#include <vector>

namespace stelvane::notes::code::stream {

struct ClikeState;

// A tokenizer left running for the next token (strings, comments, directives).
using ClikeTokenizer = std::function<QString(StringStream &, ClikeState &)>;
// A hook answers a token name (empty for one without class), or nullopt when
// it does not handle the character.
using ClikeHook = std::function<std::optional<QString>(StringStream &, ClikeState &)>;
using ClikeTokenHook = std::function<std::optional<QString>(StringStream &, ClikeState &, const QString &style)>;
using WordTest = std::function<bool(const QString &)>;

struct ClikeContext {
    QString type; // "top", "}", "]", ")" or "statement"
    QString info; // the opening token's text for a statement
    std::optional<bool> align;
    std::shared_ptr<ClikeContext> prev;
    // A long chain (unclosed brackets) is freed in a loop, not by recursion.
    ~ClikeContext() {
        std::shared_ptr<ClikeContext> next = std::move(prev);
        while (next && next.use_count() == 1) next = std::move(next->prev);
    }
};

struct ClikeState {
    ClikeTokenizer tokenize; // empty: the base tokenizer
    std::shared_ptr<ClikeContext> context;
    bool startOfLine = true;
    QString prevToken;
    bool typeAtEndOfLine = false;
    std::vector<ClikeTokenizer> interpolationStack;
};

struct ClikeConfig {
    WordTest keywords;
    WordTest blockKeywords;
    WordTest atoms;
    QHash<QChar, ClikeHook> hooks;
    WordTest types;
    WordTest builtin;
    WordTest defKeywords;
    ClikeTokenHook tokenHook;
    bool multiLineStrings = false;
    bool indentStatements = true;
    bool typeFirstDefinitions = false;
    WordTest isReservedIdentifier;
    std::optional<QRegularExpression> number;
    std::function<bool(QChar)> isOperatorChar;
};

// The brace-and-semicolon mode, configured per dialect.
class Clike final : public StreamMode<ClikeState> {
public:
    // `configure` fills the dialect's settings.
    explicit Clike(const std::function<void(ClikeConfig &)> &configure);

    ClikeState startState(int) override;
    ClikeState copyState(const ClikeState &state) override;
    QString token(StringStream &stream, ClikeState &state) override;
    // The open contexts and pending tokenizers, counted up to limit + 1.
    qint64 stateUnits(const std::any &state, qint64 limit) override;

    // Scratch of the token being read.
    QString curPunc;
    bool isDefKeyword = false;

    const ClikeConfig &config() const { return _config; }
    QString tokenBase(StringStream &stream, ClikeState &state);
    QString tokenString(QChar quote, StringStream &stream, ClikeState &state);

private:
    void maybeEol(StringStream &stream, ClikeState &state);
    bool isTypeBefore(StringStream &stream, const ClikeState &state, int position);

    ClikeConfig _config;
};

// A word test over the words of a space-separated text.
WordTest clikeWords(const char *words);

std::shared_ptr<StreamModeBase> csharpMode();
std::shared_ptr<StreamModeBase> kotlinMode();
std::shared_ptr<StreamModeBase> dartMode();
std::shared_ptr<StreamModeBase> scalaMode();
std::shared_ptr<StreamModeBase> objectiveCMode();

} // namespace stelvane::notes::code::stream
