#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <QStringList>

namespace stelvane::notes::code::stream::testing {

// Reads `text` line by line as the stream work does (state copied at each
// line start, empty lines to blankLine) and renders each line's styled
// tokens as "[text]style" separated by single spaces.
inline QStringList styledLines(StreamModeBase &mode, const QString &text) {
    QStringList out;
    std::any state = mode.startStateAny(2);
    for (const QString &line : text.split(u'\n')) {
        state = mode.copyStateAny(state);
        if (line.isEmpty()) {
            mode.blankLineAny(state);
            out.append(QString());
            continue;
        }
        QStringList tokens;
        readStreamLine(mode, line, state, [&](int from, int to, const QString &style) {
            tokens.append(u'[' + line.mid(from, to - from) + u']' + style);
        });
        out.append(tokens.join(u' '));
    }
    return out;
}

inline QString styledLine(StreamModeBase &mode, const QString &line) {
    return styledLines(mode, line).value(0);
}

} // namespace stelvane::notes::code::stream::testing
