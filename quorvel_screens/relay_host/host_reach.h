#pragma once

// How the relay hosted here is reached: the public relay it stays linked
// to, its door on the local network with its port, reach over Direct and
// the public share.

#include "quorvel_screens/kit/restyle.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::relay_host {

class RelayHost;
struct ViaLink;

// The sentence that says how the link to the public relay stands.
QString viaWords(const ViaLink &link, const QString &via);

// What the reach rows hand to the app around them: the sheet with an
// address's QR code and the system's share sheet. Found at tap time in a
// scope of this type above the row; a row does nothing without one.
struct ReachWays {
    std::function<void(QWidget *context, QString address)> showCode;
    std::function<void(QString subject, QString text)> share;
};

// The sections under "How it's reached"; none without a relay.
QList<QWidget *> relayHostMoreSections(RelayHost *host);

// The local-network port: a number field, its problem, and "Use this port".
class RelayHostPortBox : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit RelayHostPortBox(RelayHost *host, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    std::optional<QString> problem() const { return _problem; }
    // Uses the port typed.
    void use();
    // How many uses have come to an end, well or not.
    int settled() const { return _settled; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    static QCoro::Task<void> useNow(QPointer<RelayHostPortBox> self, int port);
    void showProblem(std::optional<QString> problem);
    QPointer<RelayHost> _host;
    brisomar::BrisomarInput *_field;
    QLabel *_problemLabel;
    std::optional<QString> _problem;
    int _settled = 0;
};

// The pass phrase: a password field, and the rows that ask for it, change
// it or ask for none.
class RelayHostPassBox : public QWidget {
    Q_OBJECT
public:
    explicit RelayHostPassBox(RelayHost *host, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    bool busy() const { return _busy; }
    // Sets the typed pass phrase; nothing when it is blank.
    void setTyped();
    // Asks for no pass phrase.
    void clear();
    // How many settings have come to an end.
    int settled() const { return _settled; }

private:
    static QCoro::Task<void> setNow(QPointer<RelayHostPassBox> self, std::optional<QString> pass);
    void build();
    QPointer<RelayHost> _host;
    brisomar::BrisomarInput *_field;
    QWidget *_rows = nullptr;
    bool _busy = false;
    int _settled = 0;
};

// The public relay the hosted relay stays linked to.
class RelayHostViaBox : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit RelayHostViaBox(RelayHost *host, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    std::optional<QString> problem() const { return _problem; }
    void use();
    int settled() const { return _settled; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    static QCoro::Task<void> useNow(QPointer<RelayHostViaBox> self, QString typed);
    void showProblem(std::optional<QString> problem);
    QPointer<RelayHost> _host;
    brisomar::BrisomarInput *_field;
    QLabel *_problemLabel;
    QLabel *_about = nullptr;
    std::optional<QString> _problem;
    int _settled = 0;
};

} // namespace quorvel::relay_host
