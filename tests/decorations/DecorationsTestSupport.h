#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

namespace decorationstest {

struct Word {
    QString text;
    QRectF box;   // points, y down from the top of the page as shown
};

// The words pdftotext finds on a page (1-based) with their boxes; a
// missing pdftotext fails the test.
std::vector<Word> wordsOf(const QByteArray &pdf, int page);
// The first word `text`, or null.
const Word *find(const std::vector<Word> &words, const QString &text);

} // namespace decorationstest
