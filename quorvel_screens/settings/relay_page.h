#pragma once

// The "Relay server" page: the official relays on their map, the fastest-
// relay switch, the user's added relays, and the relay in use with what it
// allows, its pass phrase and the field that moves to another relay.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/settings/settings_tree.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class AddedRelays;
class CircleFallback;
struct AddedRelayStatus;
struct OnCircleRelays;
} // namespace quorvel

namespace quorvel::network {

// The relay in use as the address field shows it: "" for the default relay.
QString addressInUse(const Net &net);
// "not set up", "switched off above", "connects when something needs it",
// "connecting…", "connected", or the relay's last problem.
QString hubLine(const Net &net);
// The title of the relay in use.
QString relayInUseLabel(const Net &net);
// The words above the pass phrase field for the relay's pass state.
QString passWords(const std::optional<QString> &passState);
// Whether the pass state is one told in the danger colour.
bool passTroubled(const std::optional<QString> &passState);

// Moves to the typed relay after its check and the user's say; keeps its
// words and its one check across rebuilds of the page (keptIn).
class RelayAddressField : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit RelayAddressField(Net *net, QWidget *parent = nullptr);
    // The field already among place's children, or a new one.
    static RelayAddressField *keptIn(QWidget *place, Net *net);

    // Whom the move asks once the relay answered; the decision sheet
    // unless set.
    void setDecide(Net::Decide decide) { _decide = std::move(decide); }
    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    brisomar::BrisomarInput *input() const { return _input; }
    // Checks the typed relay and moves to it; nothing while a check runs.
    void use();

protected:
    bool event(QEvent *e) override;

private:
    QCoro::Task<void> _use();
    void _moved();
    void _showState();
    void applyTokens(const brisomar::Tokens &t) override;
    QPointer<Net> _net;
    Net::Decide _decide;
    QString _shown;
    bool _busy = false;
    std::optional<QString> _problem;
    bool _hadFocus = false;
    brisomar::BrisomarInput *_input = nullptr;
    QLabel *_problemLabel = nullptr;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _row;
};

// The pass phrase the relay in use asks for.
class RelayPassBox : public QWidget {
    Q_OBJECT
public:
    explicit RelayPassBox(Net *net, QWidget *parent = nullptr);
    static RelayPassBox *keptIn(QWidget *place, Net *net);
    brisomar::BrisomarInput *input() const { return _input; }
    // Hands the typed phrase to the network and empties the field.
    void tryPass();

protected:
    bool event(QEvent *e) override;

private:
    void _restyle();
    QPointer<Net> _net;
    bool _hadFocus = false;
    QLabel *_why = nullptr;
    brisomar::BrisomarInput *_input = nullptr;
};

// An added relay's line: "In use", then "Asking…", its answer time and
// links, or "Not answering".
QString addedRelayWords(const std::optional<AddedRelayStatus> &status, bool inUse);

// The relays the user added: each to use or remove, and a field to add one.
class AddedRelaysBox : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    AddedRelaysBox(AddedRelays *relays, Net *net, QWidget *parent = nullptr);
    ~AddedRelaysBox() override;
    static AddedRelaysBox *keptIn(QWidget *place, AddedRelays *relays, Net *net);
    brisomar::BrisomarInput *input() const { return _input; }
    bool adding() const { return _adding; }
    const std::optional<QString> &problem() const { return _problem; }
    // Adds the typed address; nothing while an add runs or with nothing typed.
    void add();

protected:
    bool event(QEvent *e) override;

private:
    QCoro::Task<void> _add();
    void _rebuild();
    void applyTokens(const brisomar::Tokens &t) override;
    QPointer<AddedRelays> _relays;
    QPointer<Net> _net;
    bool _adding = false;
    bool _hadFocus = false;
    std::optional<QString> _problem;
    QVBoxLayout *_rowsColumn = nullptr;
    brisomar::BrisomarInput *_input = nullptr;
    QLabel *_problemLabel = nullptr;
    QVBoxLayout *_addColumn = nullptr;
};

// "On {circle}'s relays", and what does not work meanwhile.
QString onCircleRelaysWords(const OnCircleRelays &record);
QString circleRelaysLimits();
// The circle relays section; none while no circle is on its own relays.
QWidget *circleRelaysSection(const CircleFallback *fallback);

// The section about the relay in use; none without a relay carrier.
QWidget *relaySection(QWidget *place, Net &net);
// The page's parts in order.
QList<QWidget *> routesRelayPage(QWidget *place, settings_screens::SettingsModel &model);

} // namespace quorvel::network
