#pragma once

// What the account's sources share: the names they take from the base and
// crypto libraries, and the account's log. For the folder's .cpp files only.

#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QString>

namespace quorvel::account_common {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountBackup;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// A line of the developer log under the account's topic.
inline void log(const QString &line) { stelvane::devLog(u"account", line); }

} // namespace quorvel::account_common
