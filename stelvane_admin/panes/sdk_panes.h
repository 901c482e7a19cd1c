#pragma once

// SDK spaces: one kept space's room looked after as its owner, and the pane
// that adds one by its link and key or makes a new one.

#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_admin/sdk_spaces.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace brisomar {
class BrisomarInput;
}

namespace stelvane::admin {

class SdkPane : public PaneSurface {
    Q_OBJECT
public:
    // forgotten: run once the space is forgotten (the home goes back to the overview).
    SdkPane(SdkSpaces &spaces, SdkSpace space, SharedScreens screens, std::function<void()> forgotten,
            QWidget *parent = nullptr);

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    QPointer<SdkSpaces> _spaces;
    SdkSpace _space;
    SharedScreens _screens;
    std::function<void()> _forgotten;
    QPointer<QWidget> _admin;
};

// "On this computer": the post-as name and forgetting the space here.
class SdkHereCard : public QWidget {
    Q_OBJECT
public:
    SdkHereCard(SdkSpaces &spaces, SdkSpace space, std::function<void()> forgotten, QWidget *parent = nullptr);

private:
    QCoro::Task<void> rename();
    void forget();
    QPointer<SdkSpaces> _spaces;
    SdkSpace _space;
    std::function<void()> _forgotten;
    brisomar::BrisomarInput *_as;
};

class AddSdkPane : public PaneSurface {
    Q_OBJECT
public:
    AddSdkPane(SdkSpaces &spaces, std::function<void(const QString &id)> added, QWidget *parent = nullptr);
    bool busy() const { return _busy; }
    std::optional<QString> problem() const { return _problem; }
    // Fills the link and key and adds (the made card's "Look after it here").
    void lookAfter(const QString &link, const QString &key);

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    QCoro::Task<void> add();
    void startAdd();
    QPointer<SdkSpaces> _spaces;
    std::function<void(const QString &)> _added;
    // Made with the pane and kept while it lives.
    brisomar::BrisomarInput *_link, *_key, *_as, *_hub;
    QWidget *_makeCard;
    bool _busy = false;
    std::optional<QString> _problem;
};

// "Make a new one": a new owner key and link, shown until the pane goes.
class SdkMakeCard : public QWidget {
    Q_OBJECT
public:
    explicit SdkMakeCard(std::function<void(const QString &link, const QString &key)> lookAfter, QWidget *parent = nullptr);
    std::optional<std::pair<QString, QString>> made() const { return _made; }

private:
    std::function<void(const QString &, const QString &)> _lookAfter;
    brisomar::BrisomarInput *_name, *_relay;
    std::optional<std::pair<QString, QString>> _made; // key, link
    PaneSurface *_body;
};

} // namespace stelvane::admin
