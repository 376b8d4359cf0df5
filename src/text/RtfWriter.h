#pragma once

#include <QByteArray>

class QTextDocument;

namespace ledrin {

// Writes a document as RTF that RtfReader (and other RTF readers) read back:
// font and colour tables, per-run font, size, bold, italic, underline and
// colours, per-paragraph alignment and indents. An empty text still gives a
// complete RTF document.
class RtfWriter {
public:
    static QByteArray write(const QTextDocument &document);
};

} // namespace ledrin
