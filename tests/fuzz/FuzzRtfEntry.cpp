// The fuzz entry of the RTF reader: any bytes must read without a crash,
// and whatever they read as must write and read back to the same text.
#include "text/RtfReader.h"
#include "text/RtfWriter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts need the GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto document = RtfReader::read(bytes);
    if (!document)
        return 0;
    const auto again = RtfReader::read(RtfWriter::write(*document));
    if (!again || again->toPlainText() != document->toPlainText()) {
        std::fprintf(stderr, "RTF round trip changed the text\n");
        std::abort();
    }
    return 0;
}
