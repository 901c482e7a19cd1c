#pragma once

#include "stelvane_view/text_scale.h"

namespace quorvel::recordings {

using stelvane::view::scaledFont;

} // namespace quorvel::recordings
