// LedrinOCR: the editor's recognition helper. Started with three arguments
// (the connection name, "0" and "-"), it says hello with setOCRAppDelegate:,
// then answers doRecognize: and doConvertDocument: calls framed on
// stdin/stdout until doRecognize: with null or the end of its input.
// Documents convert to Word only (OCRConverter).
//
// LEDRIN_OCR_FAKE replaces recognition for the editor's tests: "nohello",
// "crash", "hang", "garbage", "huge", "badreply" or "reply" (a canned result
// after the progress steps of LEDRIN_OCR_FAKE_PROGRESS, comma-separated,
// LEDRIN_OCR_FAKE_STEP_MS apart). LEDRIN_OCR_FAKE_LOG names a file that
// gets one line per call received.
#include "OCRConverter.h"
#include "OCRHelperLink.h"
#include "OCRRecognizer.h"

#include <QCborArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdlib>
#include <unistd.h>

using ledrin::OCRConverter;
using ledrin::OCRHelperLink;
using ledrin::OCRRecognizer;

namespace {

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void logCall(const QString &op, const QCborValue &args)
{
    const QString path = env("LEDRIN_OCR_FAKE_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write((op + (args.isNull() ? QStringLiteral(" null") : QString()) + QLatin1Char('\n')).toUtf8());
}

[[noreturn]] void hang()
{
    for (;;)
        ::pause();
}

const char *const cannedXml =
    "<document><page><zones><textZone>"
    "<ln l=\"200\" t=\"100\" r=\"2200\" b=\"340\" baseLine=\"300\" fontSize=\"960\">"
    "<wd l=\"200\" t=\"100\" r=\"1000\" b=\"340\">Hello</wd><space width=\"100\"/>"
    "<wd l=\"1100\" t=\"100\" r=\"2200\" b=\"340\">world</wd></ln>"
    "</textZone></zones></page></document>";

QCborMap fakeRecognize(const QString &mode, OCRHelperLink &link, const QCborMap &request)
{
    if (mode == QLatin1String("crash"))
        std::abort();
    if (mode == QLatin1String("hang"))
        hang();
    if (mode == QLatin1String("garbage")) {
        link.writeRaw(QByteArray("\x00\x00\x00\x05\xff\xff\xff\xff\xff", 9));
        hang();
    }
    if (mode == QLatin1String("huge")) {
        link.writeRaw(QByteArray("\x7f\xff\xff\xff", 4));
        hang();
    }
    const int step = env("LEDRIN_OCR_FAKE_STEP_MS").toInt();
    bool cancelled = false;
    for (const QString &p : env("LEDRIN_OCR_FAKE_PROGRESS").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (step > 0)
            QThread::msleep(ulong(step));
        cancelled = link.call(QStringLiteral("updateProgressPercent:"), p.toInt()).toBool() || cancelled;
    }
    // The exchange file must be there while the request runs.
    const QString data = QString::fromUtf8(request.value(QStringLiteral("data")).toByteArray());
    const bool haveImage = data.isEmpty() || QFileInfo(data).isFile();
    const int code = cancelled ? int(OCRRecognizer::Cancelled)
                     : haveImage ? env("LEDRIN_OCR_FAKE_RESULT").toInt() : int(OCRRecognizer::UnreadableImage);
    return QCborMap{{QStringLiteral("ocrResult"), code}, {QStringLiteral("ocrXMLData"), QByteArray(cannedXml)},
                    {QStringLiteral("slope"), 1.5}};
}

// The fake mode writes a small file beside the input.
QCborMap convert(const QString &mode, OCRHelperLink &link, const QCborMap &request)
{
    const QString input = QString::fromUtf8(request.value(QStringLiteral("data")).toByteArray());
    if (mode.isEmpty())
        return OCRConverter::convert(request, [&link](int pages) {
            return link.call(QStringLiteral("updatePagesConverted:"), pages).toBool();
        });
    if (input.isEmpty())
        return QCborMap{{QStringLiteral("conversionResult"), 1}};
    QString output = env("LEDRIN_OCR_FAKE_CONVERT_PATH");
    if (output.isEmpty()) {
        output = input + QStringLiteral(".out");
        QFile file(output);
        if (file.open(QIODevice::WriteOnly))
            file.write("converted " + request.value(QStringLiteral("conversion")).toString().toUtf8());
    }
    return QCborMap{{QStringLiteral("conversionResult"), 0}, {QStringLiteral("convertedDataPath"), output}};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: LedrinOCR connection-name 0 -\n");
        return 64;
    }
    OCRHelperLink link;
    const QString mode = env("LEDRIN_OCR_FAKE");
    if (mode != QLatin1String("nohello"))
        link.write(QCborMap{{QStringLiteral("op"), QStringLiteral("setOCRAppDelegate:")},
                            {QStringLiteral("id"), 0},
                            {QStringLiteral("args"), QString::fromLocal8Bit(argv[1])}});
    QCborMap frame;
    while (link.read(&frame)) {
        const QString op = frame.value(QStringLiteral("op")).toString();
        const QCborValue id = frame.value(QStringLiteral("id"));
        const QCborValue args = frame.value(QStringLiteral("args"));
        logCall(op, args);
        QCborValue result;
        if (op == QLatin1String("doRecognize:")) {
            if (args.isNull())
                break;
            const QCborMap request = args.toMap();
            if (mode == QLatin1String("badreply"))
                result = QStringLiteral("not a dictionary");
            else if (!mode.isEmpty())
                result = fakeRecognize(mode, link, request);
            else
                result = OCRRecognizer::recognize(request, [&link](int percent) {
                    return link.call(QStringLiteral("updateProgressPercent:"), percent).toBool();
                });
        } else if (op == QLatin1String("doConvertDocument:")) {
            result = convert(mode, link, args.toMap());
        }
        if (id.isInteger())
            link.write(QCborMap{{QStringLiteral("re"), id}, {QStringLiteral("result"), result}});
    }
    OCRRecognizer::endEngine();
    return 0;
}
