#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace searchtest {

// One page of a search fixture: its lines of text, top down, and the
// contents of note annotations on it.
struct Page {
    QStringList lines;
    QStringList notes;
};

// A PDF whose page text reads exactly as given, characters outside
// Latin-1 (combining accents among them) included: the text is drawn with
// a font whose codes are the characters' own, mapped back to them.
QByteArray searchPdf(const std::vector<Page> &pages);

} // namespace searchtest
