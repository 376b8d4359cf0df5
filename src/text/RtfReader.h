#pragma once

#include <QByteArray>

#include <memory>

class QTextDocument;

namespace ledrin {

// Reads the part of RTF that page texts use: font and colour tables, font,
// size, bold, italic, underline, text and background colours, alignment,
// indents, paragraphs and line breaks, Unicode and code-page escapes. Other
// destinations are skipped. The bytes come from documents and the clipboard,
// so every size, count and nesting depth is bounded and no input can crash it.
class RtfReader {
public:
    struct Limits {
        qsizetype maxInputBytes = 64 * 1024 * 1024;
        int maxGroupDepth = 200;
        int maxFonts = 4096;
        int maxColors = 4096;
        qsizetype maxTextLength = 16 * 1024 * 1024;
    };

    // A new document, or null when the bytes are not RTF at all.
    static std::unique_ptr<QTextDocument> read(const QByteArray &data);
    static std::unique_ptr<QTextDocument> read(const QByteArray &data, const Limits &limits);
};

} // namespace ledrin
