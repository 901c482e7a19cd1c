#pragma once

// A word table for tests that marks what it was asked: every text looked up
// comes back between ⟦ and ⟧, so a test can tell looked-up words from words
// shown as they came. Words already marked are left as they are (a toast or
// a sheet looks its words up again). The table goes when this does.

#include "stelvane_base/words.h"

#include <QStringList>

namespace stelvane::testing {

struct MarkedWords {
    MarkedWords() {
        stelvane::words::setTranslator(
            [](const QString &text) { return text.startsWith(u'\u27E6') ? text : u'\u27E6' + text + u'\u27E7'; });
    }
    ~MarkedWords() { stelvane::words::setTranslator({}); }
    MarkedWords(const MarkedWords &) = delete;
    MarkedWords &operator=(const MarkedWords &) = delete;
};

// A word table that gives every text back as it is and keeps what it was
// asked, so a test can tell a name put in was never looked up.
struct AskedWords {
    AskedWords() {
        stelvane::words::setTranslator([this](const QString &text) {
            asked << text;
            return text;
        });
    }
    ~AskedWords() { stelvane::words::setTranslator({}); }
    AskedWords(const AskedWords &) = delete;
    AskedWords &operator=(const AskedWords &) = delete;
    QStringList asked;
};

} // namespace stelvane::testing
