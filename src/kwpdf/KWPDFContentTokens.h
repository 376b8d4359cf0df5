#pragma once

#include <QByteArray>

#include <vector>

// One token of content stream bytes as a content reader sees them: a name,
// a literal or hex string, or anything else (numbers, operators, brackets,
// an inline image's data). Comments are skipped.
struct KWPDFContentToken {
    enum Kind { Name, Literal, Hex, Other } kind = Other;
    qsizetype start = 0, end = 0;
};

namespace kwpdf {
// The tokens of `bytes` in order.
std::vector<KWPDFContentToken> contentTokens(const QByteArray &bytes);
// The bytes a string token stands for: escapes and hex digits decoded.
QByteArray contentStringBytes(const QByteArray &token, KWPDFContentToken::Kind kind);
// What content shows as strings: the strings of each text object (BT to
// ET) joined as one, and each string outside a text object (a marked
// content's properties) on its own, in order.
std::vector<QByteArray> contentStrings(const QByteArray &bytes);
} // namespace kwpdf
