#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

namespace stelvane::notes::code::stream {

struct PropertiesState {
    QString position = QStringLiteral("def"); // "def", "quote" or "comment"
    bool nextMultiline = false;
    bool afterSection = false;
};

// Java properties and INI-like files.
class Properties final : public StreamMode<PropertiesState> {
public:
    PropertiesState startState(int) override { return {}; }
    PropertiesState copyState(const PropertiesState &s) override { return s; }
    QString token(StringStream &stream, PropertiesState &state) override;
};

struct TomlState {
    bool inString = false;
    QString stringType; // the opening quote
    bool lhs = true;
    int inArray = 0;
};

class Toml final : public StreamMode<TomlState> {
public:
    TomlState startState(int) override { return {}; }
    TomlState copyState(const TomlState &s) override { return s; }
    QString token(StringStream &stream, TomlState &state) override;
};

// Unified diffs. The state is a truth value nothing reads.
class Diff final : public StreamMode<bool> {
public:
    bool startState(int) override { return true; }
    bool copyState(const bool &s) override { return s; }
    QString token(StringStream &stream, bool &state) override;
};

// The tokenizer a Lua line goes on with: plain code, a quoted string left
// open by a trailing backslash, or a long bracket of some level.
struct LuaTokenizer {
    enum class Kind { Normal, String, Bracketed };
    Kind kind = Kind::Normal;
    QChar quote;
    int level = 0;
    QString style;
};

struct LuaState {
    LuaTokenizer cur;
};

class Lua final : public StreamMode<LuaState> {
public:
    LuaState startState(int) override { return {}; }
    LuaState copyState(const LuaState &s) override { return s; }
    QString token(StringStream &stream, LuaState &state) override;
};

std::shared_ptr<StreamModeBase> propertiesMode();
std::shared_ptr<StreamModeBase> tomlMode();
std::shared_ptr<StreamModeBase> diffMode();
std::shared_ptr<StreamModeBase> luaMode();

} // namespace stelvane::notes::code::stream
