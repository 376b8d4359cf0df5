#pragma once

#include <QString>

// User-visible text that may name the product: the default strings table's
// entry for `key` (the key itself when the table has none), with the family
// word replaced by the product's display name.
QString RZLocalizedString(const QString &key);

// The replacement RZLocalizedString applies: every "Ledrin" becomes
// `productName`, unless the product is itself called exactly "Ledrin".
QString RZProductNameText(const QString &text, const QString &productName);

// `text` with the family word replaced by the product's display name, for
// texts that speak of the product whichever edition runs.
QString perhapsProString(const QString &text);

// The localised text of `key` as a menu or window title: an ampersand stays
// an ampersand instead of marking a mnemonic.
QString RZLocalizedTitle(const QString &key);
