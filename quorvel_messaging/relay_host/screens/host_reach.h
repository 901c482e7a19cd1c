#pragma once

// How the relay hosted here is reached: the public relay it stays linked
// to, its door on the local network with its port, reach over Direct and
// the public share.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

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

// The sections under "How it's reached"; none without a relay.
QList<QWidget *> relayHostMoreSections(RelayHost *host);

// The local-network port: a number field, its problem, and "Use this port".
class RelayHostPortBox : public QWidget {
    Q_OBJECT
public:
    explicit RelayHostPortBox(RelayHost *host, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    std::optional<QString> problem() const { return _problem; }
    // Uses the port typed.
    void use();
    // How many uses have come to an end, well or not.
    int settled() const { return _settled; }

private:
    static QCoro::Task<void> useNow(QPointer<RelayHostPortBox> self, int port);
    void showProblem(std::optional<QString> problem);
    QPointer<RelayHost> _host;
    brisomar::BrisomarInput *_field;
    QLabel *_problemLabel;
    std::optional<QString> _problem;
    int _settled = 0;
};

} // namespace quorvel::relay_host
