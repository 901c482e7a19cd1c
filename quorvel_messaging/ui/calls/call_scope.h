#pragma once

// The call screens' one-per-client objects, handed down the screen tree in
// a scope that the client's root provides.

#include "stelvane_view/scope.h"

#include <QPointer>

#include <functional>

class QObject;

namespace stelvane::voice {
class VideoRenderer;
}

namespace quorvel {

class StreamClaims;
class VideoShapes;

struct CallObjects {
    QPointer<StreamClaims> claims;
    QPointer<VideoShapes> shapes;
    // Makes a renderer for one view; none: the stream's own pictures.
    std::function<stelvane::voice::VideoRenderer *(QObject *parent)> makeRenderer;

    bool operator==(const CallObjects &o) const { return claims == o.claims && shapes == o.shapes; }
};

using CallScope = stelvane::view::Scope<CallObjects>;

} // namespace quorvel
