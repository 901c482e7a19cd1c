/*
 * Times a batch of work; the stopwatch runs only under a limit, and a limit of 0 is spent at once.
 */
#include "stelvane_notes/src/editor/code/code_language.h"

namespace stelvane::notes::code {

Budget::Budget(std::optional<qint64> limitUs) : _limitUs(limitUs)
{
    if (_limitUs)
        _watch.start();
}

qint64 Budget::elapsedUs() const
{
    return _watch.isValid() ? _watch.nsecsElapsed() / 1000 : 0;
}

bool Budget::spent() const
{
    return _limitUs && elapsedUs() >= *_limitUs;
}

} // namespace stelvane::notes::code
