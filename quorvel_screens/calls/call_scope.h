#pragma once

// The call screens' one-per-client objects, handed down the screen tree in
// a scope that the client's root provides.

#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_mini.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/calls/space_call/call_banner_place.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/space_kit/space_faces.h"

#include "stelvane_view/scope.h"

#include <QPointer>

#include <functional>

class QObject;
class QWidget;

namespace stelvane::voice {
class VideoRenderer;
}

namespace quorvel {

class Buddies;
class HangoutRoom;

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
    // The plug-ins' header actions, call entries and lines over a call.
    QPointer<CallPlugins> plugins;
    // The sound of others' shared screens, for the stage's loudness; none:
    // the stage offers no sound control.
    QPointer<ScreenSound> screenSound;
    // The friend list the person sheet asks; none: no friend row.
    QPointer<Buddies> buddies;
    // Where the call's faces find the people's pictures.
    hangout_screen::PictureSources faces;
    // Makes a renderer for one view; none: the stream's own pictures.
    std::function<stelvane::voice::VideoRenderer *(QObject *parent)> makeRenderer;
    // Opens the settings at a section ("voice"); none without an app shell.
    std::function<void(QWidget *context, const QString &section)> openSettings;
    // Takes the app shell back to its first page; false outside a shell.
    std::function<bool(QWidget *context)> closeShell;
    // Whether context lies in the app shell, and whether that shell is wide.
    std::function<bool(const QWidget *context)> inShell;
    std::function<bool(const QWidget *context)> shellWide;
    // Goes back to the live call's page (the floating picture's tap).
    std::function<void(QWidget *context)> openCall;
    // A space's settings page for its room (the call's "Settings"); none:
    // the entry is inert.
    std::function<void(QWidget *context, HangoutRoom *room)> spaceSettings;

    bool operator==(const CallObjects &o) const { return claims == o.claims && shapes == o.shapes && mini == o.mini && pin == o.pin &&
                                                      pictures == o.pictures && floating == o.floating && pip == o.pip &&
                                                      banners == o.banners && plugins == o.plugins &&
                                                      screenSound == o.screenSound; }
};

using CallScope = stelvane::view::Scope<CallObjects>;

} // namespace quorvel
