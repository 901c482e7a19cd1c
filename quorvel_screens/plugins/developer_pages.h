#pragma once

// The developer's marketplace pages as the section screen and the pages
// that push them make them: the submit page and My submissions, with what
// each needs from the shell (where a sent submission is shown, the user's
// own settings) and the pushes between them.

#include "quorvel_messaging/market/submit_form.h"
#include "quorvel_screens/plugins/market_block.h"
#include "quorvel_screens/plugins/marketplace_screen.h"

namespace quorvel::plugins_screens {

struct DeveloperPages {
    static QWidget *submit(const MarketplaceInputs &inputs, std::optional<market::SubmittingPack> pack = std::nullopt,
                           std::optional<QString> version = std::nullopt,
                           std::optional<market::SubmissionView> submission = std::nullopt);
    static QWidget *mine(const MarketplaceInputs &inputs, std::optional<QString> mark = std::nullopt);
    // "Open Settings › Me": the shell's "me" section, or, without a shell,
    // that section's screen pushed on the navigator.
    static OpenMe openMe(const MarketplaceInputs &inputs);
    // A page in the app's frame, pushed over the current place; outside the
    // shell, in place of from's page when inPlaceOfFrom, so that Back skips it.
    static bool push(QWidget *from, const QString &heading, QWidget *body, QList<QWidget *> trailing = {},
                     bool inPlaceOfFrom = false);
    // The submit page's help button, for its top bar; none without documentation.
    static QWidget *submitHelp(const MarketplaceInputs &inputs);
};

} // namespace quorvel::plugins_screens
