#pragma once

#include <QString>

#include <exception>

namespace stelvane {

// An error that carries one plain sentence meant for the user. Each layer
// derives its own (CarrierError, FilesError, ...); screens show sentence().
class UserError : public std::exception {
public:
    explicit UserError(QString sentence);

    const QString &sentence() const noexcept { return _sentence; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _sentence;
    QByteArray _utf8;
};

// A failure's text for the log: a UserError's sentence, else what().
QString errorText(const std::exception &e);

} // namespace stelvane
