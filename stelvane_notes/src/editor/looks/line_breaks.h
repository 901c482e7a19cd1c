#pragma once

#include <optional>

namespace stelvane::notes::looks {

enum class BreakFix { none, allow, forbid };

namespace line_breaks {

// What a text must add between a and b so the paragraph engine breaks as
// the editor's rules say; prev is the character before a, or -1.
BreakFix breakFix(int prev, int a, int b);
// The editor's own rule; nothing outside printable ASCII.
std::optional<bool> blinkBreaks(int prev, int a, int b);
// Whether the paragraph engine breaks between a and b (both printable
// ASCII), measured once per pair for the whole process.
bool paragraphBreaks(int a, int b);

} // namespace line_breaks

} // namespace stelvane::notes::looks
