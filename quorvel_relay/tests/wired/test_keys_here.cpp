// The relay core tests' P-256 test keys, shared with these tests.
#include "quorvel_relay/tests/hub/test_keys.cpp"
