/*
 * Moves one cursor over UTF-16 text and records in the current token what was accepted and how far
 * the reading looked. Work on a token starts with reset, which sets position and token together;
 * reads then raise lookAhead, and accepting fills in value and end. Without a token these writes
 * land in the stream's own null token.
 */
#include "stelvane_notes/src/editor/code/lezer/input.h"

#include "stelvane_notes/src/editor/state/errors.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

InputStream::InputStream(QString text)
    : _text(std::move(text)), _data(reinterpret_cast<const char16_t *>(_text.constData())), _end(int(_text.size())),
      _token(&_nullToken)
{
    _next = _end > 0 ? _data[0] : -1;
}

int InputStream::peek(int offset)
{
    const int at = _pos + offset;
    if (at < 0 || at >= _end)
        return -1;
    if (_token->lookAhead < at + 1)
        _token->lookAhead = at + 1;
    return _data[at];
}

int InputStream::advance(int count)
{
    _pos += count;
    if (_pos >= _end) {
        _pos = _end;
        _next = -1;
        return -1;
    }
    if (_token->lookAhead < _pos + 1)
        _token->lookAhead = _pos + 1;
    _next = _data[_pos];
    return _next;
}

void InputStream::acceptToken(int term, int endOffset)
{
    // With pos 7 and endOffset -2 the token ends at 5, which is allowed only if it started at 5 or
    // earlier.
    const int at = endOffset ? _pos + endOffset : _pos;
    if (at < 0 || at > _end || at < _token->start)
        throw RangeError(QStringLiteral("Token end out of bounds"));
    _token->value = term;
    _token->end = at;
}

void InputStream::acceptTokenTo(int term, int endPos)
{
    _token->value = term;
    _token->end = endPos;
}

QString InputStream::read(int from, int to) const
{
    from = std::clamp(from, 0, _end);
    to = std::clamp(to, from, _end);
    return _text.mid(from, to - from);
}

InputStream &InputStream::reset(int pos, CachedToken *token)
{
    if (token) {
        _token = token;
        token->start = pos;
        token->lookAhead = pos + 1;
        token->value = token->extended = -1;
    } else {
        _token = &_nullToken;
    }
    // When pos is unchanged, _next already holds the unit there.
    if (pos != _pos) {
        _pos = std::clamp(pos, 0, _end);
        _next = _pos < _end ? _data[_pos] : -1;
    }
    return *this;
}

} // namespace stelvane::notes::code::lr
