#include "stelvane_admin/admin_root.h"

#include "stelvane_admin/sdk_spaces.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stelvane::admin {

void installAdminRoot(QWidget *window, quorvel::AppState *state) {
    Q_UNUSED(state);
    // A plain placeholder until the console's panes are drawn.
    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("admin-root"));
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Stelvane Admin"), root);
    title->setObjectName(QStringLiteral("admin-welcome"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2);
    title->setFont(f);
    auto *note = new QLabel(QStringLiteral("%1 SDK spaces kept on this computer.")
                                .arg(SdkSpaces::instance().all().size()),
                            root);
    note->setObjectName(QStringLiteral("admin-sdk-count"));
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();
    if (!window->layout()) {
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(root);
}

} // namespace stelvane::admin
