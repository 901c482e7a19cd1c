#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace stelvane {

// Awaits the task; a failure goes no further than the log, under the topic,
// as "<what>: <why>". For work whose failure nobody waits on (a carrier
// started in the background, a flush while shutting down). Make the task in
// its own statement: auto t = quietly(u"net"_s, what, c->start());
QCoro::Task<void> quietly(QString topic, QString what, QCoro::Task<void> task);

} // namespace stelvane
