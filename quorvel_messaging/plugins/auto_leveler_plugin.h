#pragma once

namespace quorvel {

// The built-in automatic leveller plug-in ("autoleveler") as calls see it.
class AutoLevelerPlugin {
public:
    // True only while a call is live and the plug-in is registered, switched
    // on and allowed for the call's circle. Until the plug-in registry exists
    // nothing is registered, so this is false.
    static bool onInCall();
};

} // namespace quorvel
