#include "quorvel_messaging/account/google_signin.h"

#include "stelvane_base/json.h"

#include <QRegularExpression>

namespace quorvel::google_signin {

const QStringList &wantedCookies()
{
    static const QStringList names{QStringLiteral("SID"),     QStringLiteral("HSID"),   QStringLiteral("SSID"),
                                   QStringLiteral("OSID"),    QStringLiteral("APISID"), QStringLiteral("SAPISID"),
                                   QStringLiteral("__Secure-1PSIDTS")};
    return names;
}

const QStringList &requiredCookies()
{
    static const QStringList names = wantedCookies().mid(0, 6);
    return names;
}

namespace {

void takeCookieText(const QString &text, CookieMap &out)
{
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = piece.left(eq).trimmed();
        const QString value = piece.mid(eq + 1).trimmed();
        if (wantedCookies().contains(name) && !value.isEmpty())
            out.insert(name, value);
    }
}

// A JSON object of names and values, when the text is one.
std::optional<CookieMap> fromJson(const QString &text)
{
    const auto doc = stelvane::parseJson(text.toUtf8());
    if (!doc || !doc->is_object())
        return std::nullopt;
    CookieMap out;
    for (const auto &[key, value] : doc->items()) {
        const QString name = stelvane::toQString(key);
        if (!wantedCookies().contains(name))
            continue;
        const QString v = value.is_string() ? stelvane::toQString(value.get<std::string>())
                                            : QString::fromUtf8(stelvane::dumpJson(value));
        if (!v.isEmpty())
            out.insert(name, v);
    }
    return out;
}

} // namespace

CookieMap googleCookiesIn(const QString &pasted)
{
    QString text = pasted.trimmed();
    if (text.startsWith(QLatin1Char('{'))) {
        if (auto json = fromJson(text))
            return *json;
    }
    // The Windows command prompt's caret quoting, undone.
    text.replace(QStringLiteral("^\""), QStringLiteral("\""));
    text.replace(QStringLiteral("^%"), QStringLiteral("%"));
    text.replace(QStringLiteral("^&"), QStringLiteral("&"));
    text.replace(QStringLiteral("^^"), QStringLiteral("^"));

    CookieMap out;
    static const QRegularExpression header(QStringLiteral(R"(-H\s+(['"])[Cc]ookie:\s*(.*?)\1)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression option(QStringLiteral(R"((?:-b|--cookie)\s+(['"])(.*?)\1)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpression *re : {&header, &option}) {
        auto it = re->globalMatch(text);
        while (it.hasNext())
            takeCookieText(it.next().captured(2), out);
    }
    if (!out.isEmpty())
        return out;

    static const QRegularExpression line(QStringLiteral(R"(^[Cc]ookie:\s*(.*)$)"),
                                         QRegularExpression::MultilineOption);
    const auto m = line.match(text);
    takeCookieText(m.hasMatch() ? m.captured(1) : text, out);
    return out;
}

QStringList googleCookiesMissing(const CookieMap &cookies)
{
    QStringList missing;
    for (const QString &name : requiredCookies()) {
        if (!cookies.contains(name))
            missing << name;
    }
    return missing;
}

} // namespace quorvel::google_signin
