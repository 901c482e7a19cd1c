#pragma once

#include "stelvane_base/user_error.h"

#include <QString>
#include <QStringList>

namespace stelvane::voice::gst {

// A media element this machine lacks, or a pipeline that would not start.
class MediaError : public UserError {
public:
    using UserError::UserError;
};

// Starts GStreamer once per process. Its own debug output goes nowhere but
// through a filter into the developer log (warnings and errors only), with
// every ICE server address and credential blanked out.
void ensureGst();

// Throws MediaError naming every element factory in the list that is absent.
void requireElements(const QStringList &factories);

// The elements a call needs (sending, receiving, levels, test sources).
QStringList callElements();

// Pipelines made by the adaptor that are still alive (leak checks), and
// their names: "capture-<n>" for captures, "encoder-<n>" for shared
// encoders, "rtc-connection-<n>" for connections.
int livePipelines();
QStringList livePipelineNames();
// The factory names of the elements in the live pipelines whose names start
// with prefix, nested bins included (checks).
QStringList liveElementFactories(const QString &prefix);

// A line of GStreamer's text with ICE server URIs (and the user:password
// inside them) replaced by "<ice server>".
QString withoutIceServers(const QString &text);

} // namespace stelvane::voice::gst
