// The fuzz entry of the RTF reader: any bytes must read without a crash,
// and whatever they read as must write and read back to the same text.
#include "text/RtfReader.h"
#include "text/RtfWriter.h"

#include <QByteArray>
#include <QList>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using ledrin::RtfReader;
using ledrin::RtfWriter;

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

// The replay's seeds and the tokens its mutations insert.
const QList<QByteArray> &fuzzSeeds()
{
    static const QList<QByteArray> list = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0\n{\\fonttbl\\f0\\fnil\\fcharset0 DejaVu Sans;}\n"
        "{\\colortbl;\\red255\\green0\\blue0;}\n\\pard\\qc\\li360\\fi-180 \\f0\\fs24\\b\\i\\ul\\cf1\\cb1 Hello "
        "\\u8364 \\tab x\\line y\\par\n\\pard\\qr z}",
        "{\\rtf1\\ansi\\cocoartf2639{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica-Bold;}"
        "{\\colortbl;\\red255\\green255\\blue255;}{\\*\\expandedcolortbl;;}\\pard\\pardirnatural"
        "\\partightenfactor0\\f0\\fs24 \\cf0 Caf\\'e9\\\nline{\\*\\x skip}\\uc2\\u-10179??\\u-8704??}",
        "{\\rtf1{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}\\plain\\ulnone{\\pict\\bin4 {{{{}x}",
    };
    return list;
}

const QList<QByteArray> &fuzzTokens()
{
    static const QList<QByteArray> list = {"{", "}", "\\", "\\'", "\\u-1", "\\par ", "\\fs9999999999",
                                           "\\*", "\\bin9 ", "{\\fonttbl", "{\\colortbl;", "\\uc9", ";", "\\f-1"};
    return list;
}
