/*
 * Shows the page where the user writes CSS, puts it in use and sees which values were kept or left
 * out. The text box lives as long as the page, while the rows and sections around it are thrown
 * away and made again by one rebuild. That rebuild runs after typing, when the app state changes,
 * after applying, and once when the page is placed where the composed sheets can be found. Typing
 * alone saves nothing: the stored text changes through the apply and clear rows, and the results
 * shown come from the sheets' last check of that stored text.
 */
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/looks/editor_body.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spaced_lines.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

const char *const kHint = ":root { --app-accent: #ff5c8a; }";

// Words of a section or a note, in plain text: notes quote what the user
// wrote.
QLabel *wordsLabel(const QString &text, const QString &key, const QString &inkToken) {
    // The ink is only named here, as a property; styleWords turns it into a colour later, so a
    // label can be made before it sits under a theme.
    auto *label = new QLabel(text);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("inkToken", inkToken);
    return label;
}

QWidget *boxed(QWidget *inner) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // The same margins as EditorBox, so notes and the CSS text are inset alike.
    column->setContentsMargins(16, 10, 16, 10);
    column->addWidget(inner);
    return box;
}

void styleWords(QWidget *root) {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(root);
        // Outside a theme nothing is styled; the next rebuild or token change tries again.
        if (!t)
            return;
        // At the app's text size, as the rows around them are.
        const double scale = stelvane::view::textScaleAt(root);
        for (QLabel *l : root->findChildren<QLabel *>()) {
            const QString ink = l->property("inkToken").toString();
            // Labels without the property, such as those inside the kit's rows, are left as they
            // are.
            if (ink.isEmpty())
                continue;
            const QColor c = t->color(ink);
            kit::inkLabel(l, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * scale, c), c);
        }
    });
}

// The editor, which keeps its hint under the text while it is empty.
class CssText : public kit::Restyled<QPlainTextEdit> {
public:
    CssText() {
        // Kept because the line pitch depends on the font, which is known only once tokens are
        // applied.
        _spaced = kit::spaceLines(this);
        setObjectName(QStringLiteral("custom-css-text"));
        // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
        // editor.
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setFrameShape(QFrame::NoFrame);
        setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhMultiLine);
        setPlaceholderText(QString::fromLatin1(kHint));
        setAccessibleName(t(QStringLiteral("Your CSS")));
        setLayoutDirection(Qt::LeftToRight); // CSS reads left to right in any language
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            // Nothing past the limit, typed or pasted.
            if (toPlainText().size() > CustomCss::kMaxChars) {
                // Saving cuts at the same limit, so a longer text here would go on differing from
                // the stored one and look unsaved. The caret is noted first because setPlainText
                // sends it to the start: at 20010 it returns to 20000. Setting the text fires this
                // signal once more, and that second pass finds nothing to cut.
                QTextCursor c = textCursor();
                const int at = c.position();
                setPlainText(toPlainText().left(CustomCss::kMaxChars));
                c.setPosition(std::min(at, CustomCss::kMaxChars));
                setTextCursor(c);
            }
        });
    }
    void applyTokens(const brisomar::Tokens &t) override {
        QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)).font();
        f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        setFont(f);
        QPalette pal = palette();
        pal.setColor(QPalette::Text, t.color(QStringLiteral("app-ink")));
        pal.setColor(QPalette::PlaceholderText, t.color(QStringLiteral("app-ink-3")));
        // Clear, so that the card shows through; the edge is drawn by EditorBox.
        pal.setColor(QPalette::Base, Qt::transparent);
        setPalette(pal);
        // The editor is between 8 and 24 lines tall, with 12 to spare. A font height of 20 gives a
        // pitch of 29, so from 244 to 708.
        const double line = QFontMetricsF(f).height() * 1.45;
        _spaced->setPitch(line);
        setMinimumHeight(int(line * 8 + 12));
        setMaximumHeight(int(line * 24 + 12));
    }

private:
    kit::SpacedPlainLayout *_spaced = nullptr;
};

// The box around the editor: a tap anywhere in it gives the editor the
// focus, and it rings while the editor has it.
class EditorBox : public QWidget {
public:
    explicit EditorBox(QPlainTextEdit *text) : _text(text) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 10, 16, 10);
        column->addWidget(text);
        // The focus belongs to the child, so the box would not repaint by itself when it comes or
        // goes.
        text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _text && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
            update();
        // The event is only watched, not taken: the editor still gets it.
        return QWidget::eventFilter(o, e);
    }
    // Presses on the text go to the editor itself; those in the margins arrive here.
    void mousePressEvent(QMouseEvent *) override { _text->setFocus(Qt::MouseFocusReason); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_text->hasFocus()) {
            brisomar::paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 10, 0, 2, brisomar::focusRingColorAt(this));
            return;
        }
        // At rest a field's edge, which stands out of the card it sits on.
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                p.setPen(QPen(t->color(QStringLiteral("brisomar-field-border")), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 10, 10);
            }
        });
    }

private:
    QPlainTextEdit *_text;
};

} // namespace

CustomCssEditor::CustomCssEditor(AppState &state, std::shared_ptr<AccentSheets> sheets, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _state(&state), _sheets(std::move(sheets)) {
    setObjectName(QStringLiteral("custom-css-editor"));
    _text = new CssText;
    // Loaded before textChanged is connected below, so filling the editor does not count as
    // typing.
    _text->setPlainText(CustomCss::text(state));
    _editorBox = new EditorBox(_text);
    _editorBox->setObjectName(QStringLiteral("custom-css-box"));
    auto *scroll = lookEditorBody(_body, _list, true);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Custom CSS");
    o.body = scroll;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    connect(_text, &QPlainTextEdit::textChanged, this, [this] {
        // Once per turn, not once per key of a paste.
        if (!_rebuilding) {
            _rebuilding = true;
            // A zero timer runs after the current events, and further changes until then find the
            // flag set. With this as its context, the call is dropped if the page is gone by then.
            QTimer::singleShot(0, this, [this] {
                _rebuilding = false;
                rebuild();
            });
        }
    });
    connect(&state, &AppState::changed, this, &CustomCssEditor::rebuild);
    // Comes last, as it needs the editor box, the list and the body made above.
    rebuild();
}

// Sheets handed to the constructor win over those found in the tree. Null until the page sits
// under a scope that has them, so callers must check.
std::shared_ptr<AccentSheets> CustomCssEditor::sheets() const {
    if (_sheets)
        return _sheets;
    if (const auto *s = stelvane::view::Scope<std::shared_ptr<AccentSheets>>::peek(this))
        return *s;
    return nullptr;
}

// An exact comparison: one added space counts as a change.
bool CustomCssEditor::changed() const { return _state && _text->toPlainText() != CustomCss::text(*_state); }

std::optional<CustomCssResult> CustomCssEditor::shownResult() {
    // The last check speaks of the stored text. Over unsaved words, or with the CSS switched off,
    // its count and notes would not match what is on screen.
    if (!_state || !CustomCss::on(*_state) || changed())
        return std::nullopt;
    const std::shared_ptr<AccentSheets> s = sheets();
    if (!s)
        return std::nullopt;
    s->of(_state); // brings the check up to date; cached when it is
    return s->lastCheck();
}

void CustomCssEditor::apply() {
    if (!_state)
        return;
    // Applying also switches the CSS on, so one press is enough from either state.
    CustomCss::save(*_state, _text->toPlainText(), true);
    _text->clearFocus();
    rebuild();
}

QString CustomCssEditor::example() {
    // Written in the form CustomCss::read accepts: the comments are dropped and four entries
    // remain. Keep to such selectors and to variables when changing it.
    return QStringLiteral("/* Variables are what the app reads. Set them on :root. */\n"
                          ":root {\n"
                          "  --app-accent: #ff5c8a;\n"
                          "  --app-on-accent: #ffffff;\n"
                          "  --brisomar-radius-md: 4px;\n"
                          "}\n"
                          "\n"
                          "/* Only on the dark page. */\n"
                          ":root[data-theme='dark'] {\n"
                          "  --app-paper: #101418;\n"
                          "}\n");
}

void CustomCssEditor::copyVariables() {
    const std::shared_ptr<AccentSheets> s = sheets();
    const QStringList known = s ? s->known() : QStringList();
    // Wrapped in :root so that the copy can be pasted straight into the editor and read back.
    QString out = QStringLiteral(":root {\n");
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        for (const QString &name : known) {
            const auto raw = t->raw(name);
            // A name without a value on this page is skipped, since an empty one would be refused
            // when read back.
            if (raw && !raw->isEmpty())
                out += QStringLiteral("  ") + name + QStringLiteral(": ") + *raw + QStringLiteral(";\n");
        }
    });
    out += QStringLiteral("}\n");
    QGuiApplication::clipboard()->setText(out);
    kit::common::toast(this, t(QStringLiteral("Copied %1 variables with their values on this page")).arg(known.size()));
}

QWidget *CustomCssEditor::useSection(bool on) {
    auto *toggle = new brisomar::BrisomarSwitch;
    // Set before the handler below, so that building the switch does not save anything.
    toggle->setValue(on);
    toggle->setAccessibleName(t(QStringLiteral("Use my CSS")));
    // Saves the stored text again, not the one in the editor: flipping the switch leaves unsaved
    // typing unsaved.
    toggle->setOnChanged([this](bool value) {
        if (_state)
            CustomCss::save(*_state, CustomCss::text(*_state), value);
    });
    kit::SettingRowFields useRow;
    useRow.icon = lucide::braces;
    useRow.title = QStringLiteral("Use my CSS");
    useRow.subtitle = t(QStringLiteral("Kept on this device"));
    useRow.valueWidget = toggle;
    auto *use = new kit::SettingRow(std::move(useRow));
    use->setObjectName(QStringLiteral("custom-css-on"));
    return new kit::PaneSection(
        QString(), {use},
        t(QStringLiteral("Write your own styles over the look you use. The app reads CSS variables, such as "
                         "--app-accent, set on :root. Anything that would stop the app being drawn or read is left out "
                         "and listed below.")));
}

void CustomCssEditor::rebuild() {
    if (!_state)
        return;
    // The box must leave its old section before that section is deleted, or it would be deleted as
    // its child, along with the text and its undo history.
    AppState &state = *_state;
    // The editor stays; everything around it is made again.
    _editorBox->setParent(nullptr);
    // An item taken from the layout belongs to the caller, and deleting it does not delete its
    // widget. The stretch at the end has no widget.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // gone from the picture now, freed after this turn
            // Not deleted at once: a save from the switch or a row can lead back here while that
            // widget's own handler is still running.
            w->deleteLater();
        }
        delete item;
    }
    const bool on = CustomCss::on(state);
    const bool isChanged = changed();
    const std::optional<CustomCssResult> result = shownResult();

    _list->addWidget(useSection(on));

    kit::SettingRowFields applyRow;
    applyRow.icon = lucide::check;
    applyRow.title = (!on || isChanged) ? QStringLiteral("Use it") : QStringLiteral("In use");
    // Off, or on with edits: "Use it", and it can be pressed. On with the stored text unchanged:
    // "In use", and it can't.
    applyRow.disabled = on && !isChanged;
    applyRow.onPress = [this] { apply(); };
    auto *applied = new kit::SettingRow(std::move(applyRow));
    applied->setObjectName(QStringLiteral("custom-css-apply"));
    QString caption;
    if (result) {
        // Counts entries, so one variable set under two selectors counts as two.
        const int n = result->kept;
        caption = n == 0 ? t(QStringLiteral("Nothing here is in use."))
                         : t(n == 1 ? QStringLiteral("%1 value is in use.") : QStringLiteral("%1 values are in use.")).arg(n);
    }
    // Placing the box in the new section gives it a parent again.
    auto *yours = new kit::PaneSection(QStringLiteral("Your CSS"), {_editorBox, applied}, caption);
    yours->setObjectName(QStringLiteral("custom-css-yours"));
    // The section makes its caption label itself, so the label is found by its words in order to
    // name it.
    if (result)
        for (QLabel *about : yours->findChildren<QLabel *>())
            if (about->text() == caption) {
                about->setObjectName(QStringLiteral("custom-css-kept"));
                break;
            }
    _list->addWidget(yours);

    if (result && !result->notes.isEmpty()) {
        QList<QWidget *> notes;
        for (int i = 0; i < result->notes.size(); ++i) {
            auto *note = boxed(wordsLabel(result->notes[i], QStringLiteral("custom-css-problem-%1").arg(i),
                                          QStringLiteral("app-warn")));
            note->setAccessibleName(result->notes[i]);
            notes.append(note);
        }
        _list->addWidget(new kit::PaneSection(QStringLiteral("Not used"), notes));
    }

    QList<QWidget *> help;
    // Offered only over a blank text, spaces included, because the example replaces whatever is
    // there. It is not in use until applied.
    if (_text->toPlainText().trimmed().isEmpty()) {
        kit::SettingRowFields f;
        f.icon = lucide::fileCode;
        f.title = QStringLiteral("Start from an example");
        f.onPress = [this] { _text->setPlainText(example()); };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-css-example"));
        help.append(row);
    }
    {
        kit::SettingRowFields f;
        f.icon = lucide::copy;
        f.title = QStringLiteral("Copy every variable");
        f.subtitle = t(QStringLiteral("All the names the app reads, with their values now, to paste and change"));
        f.onPress = [this] { copyVariables(); };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-css-variables"));
        help.append(row);
    }
    // Not trimmed, unlike the test above: a text of spaces alone can still be cleared.
    if (!_text->toPlainText().isEmpty()) {
        kit::SettingRowFields f;
        f.icon = lucide::eraser;
        f.title = QStringLiteral("Clear it");
        // Clears the stored text too and switches the CSS off, without waiting for the apply row.
        f.onPress = [this] {
            _text->clear();
            if (_state)
                CustomCss::save(*_state, QString(), false);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-css-clear"));
        help.append(row);
    }
    _list->addWidget(new kit::PaneSection(
        QStringLiteral("Help"), help,
        t(QStringLiteral("Rules about elements (button, div) and plain properties (color: red) do nothing: the app is "
                         "drawn from variables. Fonts can only be ones the app has."))));
    _list->addStretch(1);
    // Needed after each rebuild, as the new labels have only the name of their ink so far.
    styleWords(_body);
}

void CustomCssEditor::applyTokens(const brisomar::Tokens &) {
    styleWords(_body);
}

bool CustomCssEditor::event(QEvent *e) {
    // Made again once placed under the root, before it is shown: the
    // composed sheets, and with them the last check of the CSS, are found
    // only there.
    if (e->type() == QEvent::ParentChange && !_shownOnce && sheets()) {
        _shownOnce = true;
        rebuild();
    }
    return kit::Restyled<QWidget>::event(e);
}

} // namespace quorvel
