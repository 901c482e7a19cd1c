// Invite seals take a phone number typed or pasted from outside.
#include "stelvane_crypto/invite_seal.h"
#include "tools/fuzz/fuzz_check.h"

using namespace stelvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QString tidy = InviteSeal::tidyNumber(text);
    InviteSeal::numberFits(text);
    if (const auto number = InviteSeal::inviteNumber(text)) {
        FUZZ_REQUIRE(number->startsWith(QLatin1Char('+')));
        FUZZ_REQUIRE(InviteSeal::inviteNumber(*number) == number);
        FUZZ_REQUIRE(InviteSeal::tagKey(*number).size() == 32);
    }
    if (InviteSeal::numberFits(tidy)) // a usable number stays as it is
        FUZZ_REQUIRE(InviteSeal::tidyNumber(tidy) == tidy);
    return 0;
}
