#pragma once

// The page on which the user writes, turns on, applies, copies and clears
// their custom CSS, and sees what of it is in use and what was left out.

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace quorvel {

class AccentSheets;
class AppState;
struct CustomCssResult;

class CustomCssEditor : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // sheets: the root's composed sheets (their last check is shown); none:
    // the nearest ones in the scope.
    explicit CustomCssEditor(AppState &state, std::shared_ptr<AccentSheets> sheets = {}, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return _text; }
    bool changed() const;
    // Saves the editor's text with the custom CSS on.
    void apply();
    // Every known variable with its value on this page, to the clipboard.
    void copyVariables();

    static QString example();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *useSection(bool on); // the switch, with what the page reads
    std::optional<CustomCssResult> shownResult();
    std::shared_ptr<AccentSheets> sheets() const;

    QPointer<AppState> _state;
    std::shared_ptr<AccentSheets> _sheets;
    QPlainTextEdit *_text;
    QWidget *_editorBox;
    QWidget *_body;
    QVBoxLayout *_list;
    bool _rebuilding = false;
    bool _shownOnce = false;
};

} // namespace quorvel
