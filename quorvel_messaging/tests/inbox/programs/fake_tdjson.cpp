// A stand-in for the TDLib JSON library: td_send keeps what it was given,
// which the tests read back through fake_td_sent.

#include <string>

namespace {
std::string sent;
int lastClient = -1;
} // namespace

extern "C" {

__attribute__((visibility("default"))) void td_send(int client, const char *request) {
    lastClient = client;
    sent += std::to_string(client) + " " + request + "\n";
}

__attribute__((visibility("default"))) const char *fake_td_sent() { return sent.c_str(); }
}
