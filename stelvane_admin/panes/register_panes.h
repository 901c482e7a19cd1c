#pragma once

namespace stelvane::admin {

// Puts the overview, people, circle, space, SDK and hosting panes behind the home's
// place kinds. Call once before the home is shown.
void registerConsolePanes();

} // namespace stelvane::admin
