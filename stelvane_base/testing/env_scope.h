#pragma once

#include <QByteArray>

namespace stelvane::testing {

// Sets an environment variable for one scope; the old value (or its
// absence) comes back at the end.
class EnvScope {
public:
    EnvScope(const char *name, const QByteArray &value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvScope() {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

private:
    const char *_name;
    bool _had;
    QByteArray _old;
};

} // namespace stelvane::testing
