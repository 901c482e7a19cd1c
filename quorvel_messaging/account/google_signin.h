#pragma once

// Reading a Google sign-in's cookies out of what the user pasted: a request
// copied as cURL (bash or Windows command-prompt quoting), a Cookie header,
// a bare list of name=value pairs, or a JSON object of names and values.

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel::google_signin {

using CookieMap = QMap<QString, QString>;

// The cookies wanted, in order; the first six are required.
const QStringList &wantedCookies();
const QStringList &requiredCookies();

CookieMap googleCookiesIn(const QString &text);
// The required names that the map lacks, in their order.
QStringList googleCookiesMissing(const CookieMap &cookies);

} // namespace quorvel::google_signin
