#pragma once

// What the console's window says about the phone-link store: a state write
// that fails (the disk is full), the state written again, a damaged file
// set aside; and the question before the window closes on state that is
// not on disk yet.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace quorvel {
class StandaloneCalls;
}

namespace stelvane::admin {

class ClientHost;

// The toast's words while the state is not on disk, and once it is again.
QString unsavedWords();
QString savedAgainWords();
// One line for what the store set aside (the notices it told).
QString setAsideWords(const QStringList &notices);

// Toasts in the console's window (and the client's, when open) whenever the
// store's state cannot be written, when it is written again, and what the
// store set aside; what it set aside before the window stood is told now.
void tellStoreTrouble(QWidget *window, std::shared_ptr<quorvel::StandaloneCalls> calls, QPointer<ClientHost> client);

// Closing window while the state is not on disk tries once more, then asks
// over the console: save again, or quit and lose it. Escape keeps it open.
void askBeforeClosingUnsaved(QWidget *window, std::shared_ptr<quorvel::StandaloneCalls> calls);

} // namespace stelvane::admin
