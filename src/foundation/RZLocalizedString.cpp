/*
 * Looks up user-visible text in a JSON table from the application bundle and puts the product's
 * name into it. The table is loaded at the first lookup and kept for the life of the process.
 * Titles go through the same lookup and then have their ampersands escaped.
 */
#include "foundation/RZLocalizedString.h"

#include "foundation/KWAppName.h"
#include "foundation/RZString.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

QHash<QString, QString> loadTable()
{
    QHash<QString, QString> table;
    const QString path = platform::Bundle::mainBundle().pathForResource(
        QStringLiteral("Localizable"), QStringLiteral("json"), QStringLiteral("strings"));
    QFile file(path);
    // A missing or unreadable table is only logged. The empty result is kept like any other, so
    // from then on each lookup falls back to its key.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning("RZLocalizedString: no strings table found");
        return table;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        qWarning() << "RZLocalizedString: unreadable strings table" << path << parseError.errorString();
        return table;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries that are not strings are left out, so their keys count as missing.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

// Read once; a function-local static is initialised once even when several
// threads ask at the same time, and is only read afterwards.
const QHash<QString, QString> &stringsTable()
{
    static const QHash<QString, QString> table = loadTable();
    return table;
}

} // namespace

QString RZProductNameText(const QString &text, const QString &productName)
{
    if (productName == KWFamilyWord)
        return text;
    return rzstring::stringByReplacing(text, KWFamilyWord, productName);
}

QString RZLocalizedString(const QString &key)
{
    const auto &table = stringsTable();
    const auto it = table.constFind(key);
    // The name is replaced in the fallback key as well, so text without an entry still shows the
    // right product.
    return RZProductNameText(it == table.constEnd() ? key : it.value(), KWAppNameAppName);
}

QString perhapsProString(const QString &text)
{
    // Works on the text as given, with no table lookup.
    return rzstring::stringByReplacing(text, KWFamilyWord, KWAppNameAppName);
}

QString RZLocalizedTitle(const QString &key)
{
    QString text = RZLocalizedString(key);
    // Escaped last, so an ampersand from the table or the product name is covered too: "Cut &
    // Paste" becomes "Cut && Paste".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
