// Start-up opens the client's root, which sets the app's look (its font and
// palette), before any screen is made. The gallery opens one before its
// first test too, so that the screens a test makes before it opens its
// first window are made as every later window's are.
#include "stelvane_admin/tests/common/window_services.h"

#include "quorvel_messaging/app_state.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::client_gallery {
namespace {

class AppLookBeforeScreens : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::AppState state;
        HostedWindow hosted(&state);
        hosted.put(new QWidget);
    }
};

[[maybe_unused]] ::testing::Environment *const appLookBeforeScreens =
    ::testing::AddGlobalTestEnvironment(new AppLookBeforeScreens);

} // namespace
} // namespace stelvane::admin::client_gallery
