#pragma once

// A look of the user's own: four colours, a brightness and a font, shared as
// a short "QT1"/"QT2" code. Saved themes and the theme in use are kept in
// the settings as their codes.

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorvel {

class AppState;
class Look;

struct ThemeFont {
    QString key; // empty for the application's own
    QString label;
    QString family;
};

class CustomTheme {
public:
    QString name;
    bool dark = false;
    QColor paper;
    QColor surface;
    QColor ink;
    QColor accent;
    std::optional<QString> font;

    // "Standard", then the three fonts a theme may name, in font-number order.
    static const QList<ThemeFont> &fonts();

    // The theme a text carries (a code anywhere in it), or none.
    static std::optional<CustomTheme> decode(const QString &text);
    QString code() const;
    // The first thing wrong, as a sentence for the user.
    std::optional<QString> problem() const;
    QString css() const;
    // The attributes the token sheet matches this theme on.
    QMap<QString, QString> attrs(const QString &platform) const;
    QColor onAccent() const;
    // The lightness of the words, 0 to 1.
    double inkLevel() const;

    bool operator==(const CustomTheme &o) const { return code() == o.code(); }

    static std::optional<CustomTheme> used(const AppState &state);
    static QList<CustomTheme> saved(const AppState &state);
    static void use(AppState &state, const std::optional<CustomTheme> &theme);
    static void save(AppState &state, const CustomTheme &theme, const std::optional<CustomTheme> &replacing = {});
    static void remove(AppState &state, const CustomTheme &theme);
    // Leaves the custom theme for one of the application's looks.
    static void chooseLook(AppState &state, Look look);

private:
    int fontNumber() const;
};

size_t qHash(const CustomTheme &theme, size_t seed = 0);

namespace themes {
// "#" and six upper-case hexadecimal digits.
QString hex(const QColor &color);
// Each channel a*(1-t) + b*t, rounded half away from zero; opaque.
QColor mix(const QColor &a, const QColor &b, double t);
// The WCAG 2 contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b);
// A ratio that is not a number passes every threshold.
bool reaches(double ratio, double threshold);
} // namespace themes

} // namespace quorvel
