#pragma once

// The profile's devices heard using the account that are not signed in to
// it here, first heard first: each says when it was first and last heard,
// and the user may say it is theirs, which takes it off the list. Hidden
// once none is left.

#include <QPointer>
#include <QWidget>

namespace quorvel::devices {
class StrangerDevices;
}

namespace stelvane::admin {

class StrangersSection : public QWidget {
    Q_OBJECT
public:
    explicit StrangersSection(quorvel::devices::StrangerDevices *strangers, QWidget *parent = nullptr);

    // Keeps the device as the user's own in the account's store, and reads
    // the strangers again.
    static void sayMine(quorvel::devices::StrangerDevices &strangers, const QString &key);

private:
    void rebuild();
    QPointer<quorvel::devices::StrangerDevices> _strangers;
    QPointer<QWidget> _section;
};

} // namespace stelvane::admin
