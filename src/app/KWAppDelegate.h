#pragma once

#include <QString>

// The application delegate. For now it holds only the text helper that puts
// the product name into texts that use the family word.
class KWAppDelegate {
public:
    // `text` with every "Ledrin" (literal, case-sensitive) replaced by the
    // product's display name; no table lookup.
    static QString perhapsProString(const QString &text);
};
