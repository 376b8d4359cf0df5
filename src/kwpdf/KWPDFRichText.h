#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// Page text with its character formats (font family, size, weight, slant,
// colour), indexed like the plain page string.
class KWPDFRichText
{
public:
    QString string;
    QList<QTextLayout::FormatRange> formats;
};
