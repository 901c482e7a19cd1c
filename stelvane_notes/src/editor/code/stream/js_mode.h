#pragma once

// Stream modes written in the mode script language: a stored module is
// decoded and run once by the interpreter (js/), and the mode object it
// exports is read through the stream mode contract. Every call into a mode
// runs on a step budget; a call that fails costs only the rest of its line.

#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace stelvane::notes::code::js {
class Value;
}

namespace stelvane::notes::code::stream {

// The stream mode for a registry row: `exportName` of the stored module
// `module`, called with a new empty object first when `isFactory`. Never
// fails: on any error the error is recorded in unloadedModes() under `name`
// and the do-nothing mode is answered.
std::shared_ptr<StreamModeBase> loadJsMode(const QString &name, const QString &module, const QString &exportName,
                                           bool isFactory);

// The mode over a mode object already in hand (what loadJsMode does after
// loading); the same checks and the same fallback.
std::shared_ptr<StreamModeBase> jsModeOf(const QString &name, const js::Value &modeObject);

// A stream language over loadJsMode, the mode made on first use.
std::shared_ptr<StreamLanguage> scriptStreamLanguage(const QString &name, const QString &module,
                                                     const QString &exportName, bool isFactory = false);

// Makes the interpreter load imports, and js::loadModule, from the module
// store, caching each module's exports; loadJsMode does it on first use.
void useModeStore();

// Process-wide counts: stored modules decoded and run, and calls into modes
// (token, copy, blank line) that failed.
int modeModuleLoads();
int failedModeCalls();

// The stored text of a module (base64 of gzip of its tree as JSON); empty
// when the store has no such module.
QByteArrayView storedModuleText(const QString &module);

} // namespace stelvane::notes::code::stream
