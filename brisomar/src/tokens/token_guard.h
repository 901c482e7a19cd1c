#pragma once

#include <QString>

#include <exception>

namespace brisomar {

// Logs a token failure once per distinct sentence ("tokens: <sentence>").
void logTokenFailure(const QString &sentence);

// Runs fn and swallows any exception, logging it once; returns whether fn
// finished. Paint and event handlers read tokens through this, so a missing
// or malformed token paints the fallback instead of ending the process.
template <typename F>
bool tokenGuard(F &&fn) noexcept {
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        logTokenFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        logTokenFailure(QStringLiteral("unknown failure"));
    }
    return false;
}

} // namespace brisomar
