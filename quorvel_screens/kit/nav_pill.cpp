/*
 * Reads the pill's inset afresh from the tokens passed in.
 */
#include "quorvel_screens/kit/nav_pill.h"

#include "brisomar/src/tokens/tokens.h"

namespace quorvel {

double NavPill::inset(const brisomar::Tokens &tokens) { return tokens.space(4); }

} // namespace quorvel
