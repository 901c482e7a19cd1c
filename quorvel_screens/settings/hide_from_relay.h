#pragma once

// What the user sees of the way out: "Hide it from your relay too" (no
// hiding, a hop through another relay, or Tor), the words for its state and
// problems, and the "Mask my IP address" setting.

#include "quorvel_messaging/net/way_out_engines.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Net;
class Tunnel;
} // namespace quorvel

namespace quorvel::network {

// Chooses the way out and toasts a success while context is shown; gives
// none, or the problem sentence in English.
QCoro::Task<std::optional<QString>> chooseTunnel(QPointer<QWidget> context, QPointer<Tunnel> tunnel, TunnelWay way,
                                                 std::optional<QString> hop);
// The way out's state line, translated; none while it is off.
std::optional<QString> tunnelStatusWords(const Tunnel &tunnel);
// Whether that line tells of trouble.
bool tunnelStatusBad(const Tunnel &tunnel);
// A known problem sentence translated; any other text as it is.
QString tunnelSays(const QString &english);

QString ipMaskHint();
QString ipMaskFooter();
// Masks the address or not, and toasts it while context is shown.
void setIpMask(QWidget *context, Net &net, bool on);
// The "Mask my IP address" row with its hint and footer.
QWidget *ipMaskSection(Net &net);

// The section; it redraws when the tunnel notifies.
class HideFromRelaySection : public QWidget {
    Q_OBJECT
public:
    // torAvailable: whether a Tor engine is in this build (by default,
    // whether one can be opened).
    explicit HideFromRelaySection(Tunnel *tunnel, std::function<bool()> torAvailable = {},
                                  QWidget *parent = nullptr);
    // The section already among place's children, or a new one.
    static HideFromRelaySection *keptIn(QWidget *place, Tunnel *tunnel);
    // The titles and words the settings search finds it by, translated.
    static QList<std::pair<QString, QString>> findable();

    bool editing() const { return _editing; }
    std::optional<TunnelWay> busy() const { return _busy; }
    const std::optional<QString> &shownProblem() const { return _shownProblem; }
    brisomar::BrisomarInput *hopField() const { return _hop; }
    // Chooses a way (nothing while another choice runs).
    void choose(TunnelWay way, std::optional<QString> hop = std::nullopt);

public Q_SLOTS:
    void rebuild();

protected:
    bool event(QEvent *e) override;

private:
    QCoro::Task<void> _choose(TunnelWay way, std::optional<QString> hop);
    void _press(TunnelWay way);
    QWidget *_hopBox(const std::optional<QString> &status, bool bad);
    QWidget *_twoHopsRow();
    QWidget *_hopUseRow(); // checks the typed relay, then goes through it
    // One line under the rows, padded like them.
    QWidget *_noteBox(const QString &key, const QString &text, bool bad, const QString &name = {});
    QLabel *_line(const QString &key, const QString &text, bool bad);
    QPointer<Tunnel> _tunnel;
    std::function<bool()> _torAvailable;
    bool _editing = false;
    bool _hadFocus = false;
    std::optional<TunnelWay> _busy;
    std::optional<QString> _shownProblem;
    brisomar::BrisomarInput *_hop = nullptr;
    QWidget *_body = nullptr;
};

} // namespace quorvel::network
