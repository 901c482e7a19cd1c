#pragma once

// The call screens' one-per-client objects, handed down the screen tree in
// a scope that the client's root provides.

#include "quorvel_messaging/ui/calls/call_float.h"
#include "quorvel_messaging/ui/calls/call_mini.h"
#include "quorvel_messaging/ui/calls/call_pictures.h"
#include "quorvel_messaging/ui/calls/call_pin.h"
#include "quorvel_messaging/ui/calls/stream_claims.h"
#include "quorvel_messaging/ui/space_call/call_banner_place.h"

#include "stelvane_view/scope.h"

#include <QPointer>

#include <functional>

class QObject;
class QWidget;

namespace stelvane::voice {
class VideoRenderer;
}

namespace quorvel {

struct CallObjects {
    QPointer<StreamClaims> claims;
    QPointer<VideoShapes> shapes;
    QPointer<CallMini> mini;
    QPointer<CallPin> pin;
    QPointer<CallPictures> pictures;
    QPointer<CallFloat> floating;
    QPointer<CallPip> pip;
    // Where the lines over a call stand, shared by every call page.
    QPointer<CallBannerPlace> banners;
    // Makes a renderer for one view; none: the stream's own pictures.
    std::function<stelvane::voice::VideoRenderer *(QObject *parent)> makeRenderer;
    // Opens the settings at a section ("voice"); none without an app shell.
    std::function<void(QWidget *context, const QString &section)> openSettings;
    // Takes the app shell back to its first page; false outside a shell.
    std::function<bool(QWidget *context)> closeShell;
    // Goes back to the live call's page (the floating picture's tap).
    std::function<void(QWidget *context)> openCall;

    bool operator==(const CallObjects &o) const { return claims == o.claims && shapes == o.shapes && mini == o.mini && pin == o.pin &&
                                                      pictures == o.pictures && floating == o.floating && pip == o.pip &&
                                                      banners == o.banners; }
};

using CallScope = stelvane::view::Scope<CallObjects>;

} // namespace quorvel
