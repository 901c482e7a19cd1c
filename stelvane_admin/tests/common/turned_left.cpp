// The turned gallery pictures still standing apart from a freshly opened
// window's picture of their look and size (stelvane_base/testing/
// gallery_save.h, turnedUnlikeFresh), each left to be mended: take a name
// off the list once its screen follows the turn; one left on after that
// fails its test.
#include "stelvane_base/testing/gallery_save.h"

#include <QStringList>

namespace {

const bool turnedApartListed = [] {
    stelvane::testing::leaveTurnedApart({
        QStringLiteral("add-sdk-made-light-1x-turned-dark"),
        QStringLiteral("circle-arrange-long-light-2x-turned-light-150"),
        QStringLiteral("circle-drag-light-2x-turned-light-150"),
        QStringLiteral("circle-settings-blend-section-light-2x-turned-light-150"),
        QStringLiteral("cosmetics-dressed-short-light-2x-turned-dark"),
        QStringLiteral("cosmetics-dressed-short-light-2x-turned-light-100"),
        QStringLiteral("handover-code-light-turned-light-150"),
        QStringLiteral("looks-theme-new-plain-light-turned-dark"),
        QStringLiteral("notes-page-loading-light-turned-light"),
        QStringLiteral("space-about-long-light-2x-turned-light-100"),
    });
    return true;
}();

} // namespace
