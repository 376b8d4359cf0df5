#include "OCRRecognizer.h"

#include <QCborArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QStringList>
#include <QXmlStreamWriter>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <memory>

namespace ledrin {

namespace {

constexpr int MaxPixels = 30000;

// The engine recognize() keeps between requests, until endEngine().
tesseract::TessBaseAPI *keptEngine = nullptr;

QString dataPath()
{
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") : QString::fromLocal8Bit(prefix);
}

QCborMap failure(int code)
{
    return QCborMap{{QStringLiteral("ocrResult"), code}, {QStringLiteral("ocrXMLData"), QByteArray()},
                    {QStringLiteral("slope"), 0.0}};
}

// The enabled and installed languages, "eng" when none is enabled.
QString languages(const QCborArray &records)
{
    QStringList enabled;
    bool any = false;
    for (const QCborValue &v : records) {
        const QCborMap record = v.toMap();
        if (!record.value(QStringLiteral("languageEnabled")).toBool())
            continue;
        any = true;
        const QString name =
            OCRRecognizer::traineddataName(int(record.value(QStringLiteral("languageEnum")).toInteger(-1)));
        if (!name.isEmpty() && QFileInfo::exists(dataPath() + QLatin1Char('/') + name + ".traineddata")
            && !enabled.contains(name))
            enabled.append(name);
    }
    if (!any && QFileInfo::exists(dataPath() + QStringLiteral("/eng.traineddata")))
        return QStringLiteral("eng");
    return enabled.join(QLatin1Char('+'));
}

struct PixDeleter
{
    void operator()(Pix *p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct CancelState
{
    tesseract::ETEXT_DESC *monitor = nullptr;
    const OCRRecognizer::Progress *progress = nullptr;
    int lastPercent = -1;
    bool cancelled = false;
};

bool cancelCheck(void *context, int)
{
    auto *state = static_cast<CancelState *>(context);
    const int percent = state->monitor->progress;
    if (!state->cancelled && percent != state->lastPercent) {
        state->lastPercent = percent;
        state->cancelled = (*state->progress)(percent);
    }
    return state->cancelled;
}

bool black(Pix *pix, int x, int y)
{
    l_uint32 v = 0;
    return pixGetPixel(pix, x, y, &v) == 0 && v != 0;
}

// A hollow, near-square outline with four sharp corners: a check box, not a
// letter such as O.
bool isCheckBox(Pix *binary, const Box &b, int dpi)
{
    const double w = b.w * 72.0 / dpi;
    const double h = b.h * 72.0 / dpi;
    if (w < 6 || w > 24 || h < 6 || h > 24 || qAbs(w - h) > 0.2 * qMax(w, h))
        return false;
    const int corners[4][2] = {{b.x, b.y}, {b.x + b.w - 1, b.y}, {b.x, b.y + b.h - 1}, {b.x + b.w - 1, b.y + b.h - 1}};
    for (const auto &c : corners) {
        if (!black(binary, c[0], c[1]))
            return false;
    }
    int inked = 0;
    const int x0 = b.x + b.w / 4, x1 = b.x + b.w - b.w / 4, y0 = b.y + b.h / 4, y1 = b.y + b.h - b.h / 4;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            inked += black(binary, x, y);
    }
    return inked * 20 < (x1 - x0) * (y1 - y0);
}

// The result document's opening, as every reply starts: document, page, zones.
void openZones(QXmlStreamWriter &w)
{
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("document"));
    w.writeStartElement(QStringLiteral("page"));
    w.writeStartElement(QStringLiteral("zones"));
}

// Form zones: long thin rules become input lines (the rectangle reaching
// one text line above the rule), hollow squares of 6 to 24 pt check boxes.
QByteArray formXml(Pix *grey, int dpi, double sx, double sy)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    openZones(w);
    w.writeStartElement(QStringLiteral("zone"));
    w.writeStartElement(QStringLiteral("formZone"));
    const auto write = [&](const char *name, int l, int t, int r, int b) {
        w.writeEmptyElement(QLatin1String(name));
        w.writeAttribute(QStringLiteral("l"), QString::number(std::lround(l * sx)));
        w.writeAttribute(QStringLiteral("t"), QString::number(std::lround(t * sy)));
        w.writeAttribute(QStringLiteral("r"), QString::number(std::lround(r * sx)));
        w.writeAttribute(QStringLiteral("b"), QString::number(std::lround(b * sy)));
    };
    PixPtr binary(pixConvertTo1(grey, 130));
    if (binary) {
        PixPtr rules(pixOpenBrick(nullptr, binary.get(), qMax(2, dpi / 2), 1));
        Boxa *found = rules ? pixConnComp(rules.get(), nullptr, 8) : nullptr;
        const int thickest = qMax(1, int(std::lround(dpi * 0.04)));
        const int lineHeight = int(std::lround(dpi * 0.2));
        for (int i = 0; found && i < boxaGetCount(found); ++i) {
            Box *b = boxaGetBox(found, i, L_CLONE);
            if (b->h <= thickest)
                write("inputLine", b->x, qMax(0, b->y + b->h - lineHeight), b->x + b->w, b->y + b->h);
            boxDestroy(&b);
        }
        boxaDestroy(&found);
        Boxa *all = pixConnComp(binary.get(), nullptr, 8);
        for (int i = 0; all && i < boxaGetCount(all); ++i) {
            Box *b = boxaGetBox(all, i, L_CLONE);
            if (isCheckBox(binary.get(), *b, dpi))
                write("checkBox", b->x, b->y, b->x + b->w, b->y + b->h);
            boxDestroy(&b);
        }
        boxaDestroy(&all);
    }
    w.writeEndDocument();
    return xml;
}

// Recognises `pix` with `api`; answers a code.
int runTesseract(tesseract::TessBaseAPI &api, Pix *pix, int dpi, const QString &langs,
                 const OCRRecognizer::Progress &progress)
{
    if (api.Init(dataPath().toLocal8Bit().constData(), langs.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0)
        return OCRRecognizer::NoLanguage;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(pix);
    api.SetSourceResolution(dpi);
    tesseract::ETEXT_DESC monitor;
    CancelState state;
    state.monitor = &monitor;
    state.progress = &progress;
    monitor.cancel = cancelCheck;
    monitor.cancel_this = &state;
    if (api.Recognize(&monitor) != 0)
        return state.cancelled ? OCRRecognizer::Cancelled : OCRRecognizer::EngineFailed;
    return state.cancelled ? OCRRecognizer::Cancelled : OCRRecognizer::Success;
}

// A text line's baseline: on a skewed scan it slants, so each word stands
// at its own height along it.
struct Baseline
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool found = false;

    // The y of the baseline at `x`; `fallback` when the line has none.
    double at(double x, double fallback) const
    {
        if (!found)
            return fallback;
        return x2 != x1 ? y1 + (y2 - y1) * (x - x1) / (x2 - x1) : y1;
    }
};

Baseline lineBaseline(tesseract::ResultIterator &it)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool found = it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2);
    return {double(x1), double(y1), double(x2), double(y2), found};
}

// One reading of the page turned by `quarters` clockwise: its result XML
// (in the turned picture's points), its skew and how well it read.
struct Reading
{
    int quarters = 0;
    QByteArray xml;
    double slope = 0;
    // The characters read upright, each counted by its word's confidence.
    double score = 0;
    // The characters read, and those read upright.
    qsizetype characters = 0, uprightCharacters = 0;
    // Read upright and confidently: no other turn is worth trying.
    bool clear = false;
};

// Reads `page` turned by `reading->quarters` with `api`, filling the rest
// of `reading`; answers a code. Only words of blocks Tesseract read
// upright are written: the result places every word level in its frame.
int readText(tesseract::TessBaseAPI &api, Pix *page, int dpi, const QString &langs,
             const OCRRecognizer::Progress &progress, double pointsWide, double pointsHigh, Reading *reading)
{
    const PixPtr turned(pixRotateOrth(page, reading->quarters));
    if (!turned)
        return OCRRecognizer::UnreadableImage;
    Pix *pix = turned.get();
    if (reading->quarters % 2 == 1)
        std::swap(pointsWide, pointsHigh);
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    {
        PixPtr binary(pixConvertTo1(pix, 130));
        l_float32 angle = 0;
        l_float32 confidence = 0;
        // As Leptonica's own deskew does, a slope under a tenth of a degree
        // (its search is no finer) or found without confidence leaves a
        // straight scan straight.
        if (binary && pixFindSkew(binary.get(), &angle, &confidence) == 0 && confidence >= 3
            && std::abs(angle) >= 0.1)
            reading->slope = angle;
    }

    // Its results and its copy of the picture go with this reading.
    const auto cleared = qScopeGuard([&api] { api.Clear(); });
    if (const int code = runTesseract(api, pix, dpi, langs, progress); code != OCRRecognizer::Success)
        return code;

    // Pixels to twentieths of a point.
    const double sx = pointsWide * 20 / double(width);
    const double sy = pointsHigh * 20 / double(height);
    const auto tx = [&](int v) { return QString::number(std::lround(v * sx)); };
    const auto ty = [&](double v) { return QString::number(std::lround(v * sy)); };

    QXmlStreamWriter w(&reading->xml);
    openZones(w);
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    bool inZone = false;
    bool inLine = false;
    int previousRight = -1;
    Baseline baseline;
    // A line's or a word's box, with the line's baseline at its left.
    const auto writeBox = [&](int l, int t, int r, int b) {
        w.writeAttribute(QStringLiteral("l"), tx(l));
        w.writeAttribute(QStringLiteral("t"), ty(t));
        w.writeAttribute(QStringLiteral("r"), tx(r));
        w.writeAttribute(QStringLiteral("b"), ty(b));
        w.writeAttribute(QStringLiteral("baseLine"), ty(baseline.at(l, b)));
    };
    qsizetype &characters = reading->characters, &uprightCharacters = reading->uprightCharacters;
    bool lineUpright = false;
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_WORD))
                continue;
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = QString::fromUtf8(text ? text.get() : "");
            characters += word.size();
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || characters == word.size()) {
                // Text running another way in this picture (a block of it,
                // or all of it when the picture is turned), which Tesseract
                // reads turned on its own: its words would be placed as if
                // level, so they are left to another turn.
                tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
                tesseract::WritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
                tesseract::TextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
                float deskew = 0;
                it->Orientation(&orientation, &direction, &order, &deskew);
                int l = 0, t = 0, r = 0, b = 0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
                const Baseline line = lineBaseline(*it);
                const bool across = line.found ? std::abs(line.x2 - line.x1) > 2 * std::abs(line.y2 - line.y1)
                                               : r - l > b - t;
                lineUpright = orientation == tesseract::ORIENTATION_PAGE_UP && across;
            }
            if (!lineUpright)
                continue;
            uprightCharacters += word.size();
            reading->score += qBound(0.0f, it->Confidence(tesseract::RIL_WORD), 100.0f) / 100 * word.size();
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK) || !inZone) {
                if (inLine)
                    w.writeEndElement();
                if (inZone)
                    w.writeEndElement();
                w.writeStartElement(QStringLiteral("textZone"));
                inZone = true;
                inLine = false;
            }
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !inLine) {
                if (inLine)
                    w.writeEndElement();
                int l = 0, t = 0, r = 0, b = 0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
                baseline = lineBaseline(*it);
                // The LSTM engine knows no font sizes: take the ascent as
                // 0.72 of the size, as in most text faces. The ascent is
                // the line's own (its row height, from the descenders,
                // which are negative, to the ascenders, less the
                // descenders), not the top of its box, which a slanting
                // line makes taller.
                float rowHeight = 0, descenders = 0, ascenders = 0;
                it->RowAttributes(&rowHeight, &descenders, &ascenders);
                const double ascent =
                    rowHeight + descenders > 0 ? rowHeight + descenders : baseline.at((l + r) / 2.0, b) - t;
                const double points = qMax(0.0, ascent * sy / 20) / 0.72;
                w.writeStartElement(QStringLiteral("ln"));
                writeBox(l, t, r, b);
                w.writeAttribute(QStringLiteral("fontSize"), QString::number(std::lround(points * 96)));
                inLine = true;
                previousRight = -1;
            }
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
            if (previousRight >= 0) {
                w.writeEmptyElement(QStringLiteral("space"));
                w.writeAttribute(QStringLiteral("width"), tx(qMax(0, l - previousRight)));
            }
            w.writeStartElement(QStringLiteral("wd"));
            writeBox(l, t, r, b);
            w.writeCharacters(word);
            w.writeEndElement();
            previousRight = r;
        } while (it->Next(tesseract::RIL_WORD));
    }
    w.writeEndDocument();
    // Nearly all of it read upright, at three quarters' confidence.
    reading->clear = characters > 0 && uprightCharacters * 10 >= characters * 9
                     && reading->score >= 0.75 * double(uprightCharacters);
    return OCRRecognizer::Success;
}

} // namespace

void OCRRecognizer::endEngine()
{
    delete keptEngine;
    keptEngine = nullptr;
}

QString OCRRecognizer::traineddataName(int languageEnum)
{
    switch (languageEnum) {
    case 0: return QStringLiteral("eng");
    case 1: return QStringLiteral("deu");
    case 2: return QStringLiteral("fra");
    case 3: return QStringLiteral("nld");
    case 4: return QStringLiteral("nor");
    case 5: return QStringLiteral("swe");
    case 6: return QStringLiteral("fin");
    case 7: return QStringLiteral("dan");
    case 9: return QStringLiteral("por");
    case 10: return QStringLiteral("spa");
    case 11: return QStringLiteral("cat");
    case 13: return QStringLiteral("ita");
    case 16: return QStringLiteral("pol");
    case 36: return QStringLiteral("rus");
    case 113: return QStringLiteral("cym");
    case 119: return QStringLiteral("jpn");
    case 120: return QStringLiteral("chi_sim");
    case 121: return QStringLiteral("chi_tra");
    case 122: return QStringLiteral("kor");
    default: return {};
    }
}

QCborMap OCRRecognizer::recognize(const QCborMap &request, const Progress &progress)
{
    const QCborArray pixelSize = request.value(QStringLiteral("pixelsize")).toArray();
    const QCborArray pointSize = request.value(QStringLiteral("bitmapsize")).toArray();
    const qint64 width = pixelSize.at(0).toInteger();
    const qint64 height = pixelSize.at(1).toInteger();
    const double pointsWide = pointSize.at(0).toDouble();
    const double pointsHigh = pointSize.at(1).toDouble();
    const qint64 bytesPerRow = request.value(QStringLiteral("bytesperrow")).toInteger();
    const qint64 bits = request.value(QStringLiteral("bitsperpixel")).toInteger();
    if (width <= 0 || height <= 0 || width > MaxPixels || height > MaxPixels || (bits != 8 && bits != 32)
        || bytesPerRow < width * bits / 8 || !(pointsWide > 0) || !(pointsHigh > 0))
        return failure(BadRequest);

    QFile file(QString::fromUtf8(request.value(QStringLiteral("data")).toByteArray()));
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytesPerRow * height)
        return failure(UnreadableImage);
    const QByteArray samples = file.readAll();
    if (samples.size() != bytesPerRow * height)
        return failure(UnreadableImage);

    PixPtr pix(pixCreate(int(width), int(height), 8));
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (qint64 y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(samples.constData() + y * bytesPerRow);
        l_uint32 *line = data + y * wpl;
        for (qint64 x = 0; x < width; ++x) {
            int grey = row[x];
            if (bits == 32) {
                const uchar *p = row + 4 * x; // R G B X
                grey = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
            }
            SET_DATA_BYTE(line, int(x), grey);
        }
    }
    const int dpi = int(std::lround(double(width) * 72 / pointsWide));
    pixSetResolution(pix.get(), dpi, dpi);

    if (request.value(QStringLiteral("detectFormFields")).toBool()) {
        return QCborMap{{QStringLiteral("ocrResult"), Success},
                        {QStringLiteral("ocrXMLData"), formXml(pix.get(), dpi, pointsWide * 20 / double(width),
                                                               pointsHigh * 20 / double(height))},
                        {QStringLiteral("slope"), 0.0}};
    }

    const QString langs = languages(request.value(QStringLiteral("ocrLanguagePrefs")).toArray());
    if (langs.isEmpty())
        return failure(NoLanguage);

    // Kept for the helper's next page: initialised again with the same
    // languages, it keeps the models it loaded (a fifth of a page's time).
    if (!keptEngine)
        keptEngine = new tesseract::TessBaseAPI();
    // The picture is read with the page's picture upright first, as the
    // editor found it drawn; a page whose text does not read so (a scan
    // stored turned, its page turned back to show it upright) is read as
    // shown too, and when most of its text still runs sideways (a
    // landscape table scanned on a portrait bed), turned both ways a
    // quarter more. The best reading is kept.
    const int upright = int(request.value(QStringLiteral("uprightTurns")).toInteger(0)) & 3;
    Reading best;
    QList<int> tried;
    const auto readTurned = [&](const std::initializer_list<int> &turns) {
        for (const int quarters : turns) {
            if (tried.contains(quarters) || best.clear)
                continue;
            tried.append(quarters);
            Reading reading;
            reading.quarters = quarters;
            if (const int code =
                    readText(*keptEngine, pix.get(), dpi, langs, progress, pointsWide, pointsHigh, &reading);
                code != Success)
                return code;
            if (tried.size() == 1 || reading.score > best.score)
                best = reading;
        }
        return int(Success);
    };
    int code = readTurned({upright, 0});
    if (code == Success && best.uprightCharacters * 2 < best.characters)
        code = readTurned({(upright + 1) & 3, (upright + 3) & 3});
    if (code != Success)
        return failure(code);
    return QCborMap{{QStringLiteral("ocrResult"), Success},
                    {QStringLiteral("ocrXMLData"), best.xml},
                    {QStringLiteral("slope"), best.slope},
                    {QStringLiteral("orientation"), best.quarters}};
}

int OCRRecognizer::recognizeWords(const uchar *samples, int width, int height, int bytesPerRow, int dpi,
                                  const QString &languages, const Progress &progress, std::vector<Word> *words)
{
    if (!samples || width <= 0 || height <= 0 || width > MaxPixels || height > MaxPixels || bytesPerRow < width
        || dpi <= 0)
        return BadRequest;
    if (languages.isEmpty())
        return NoLanguage;
    PixPtr pix(pixCreate(width, height, 8));
    if (!pix)
        return UnreadableImage;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        const uchar *row = samples + qint64(y) * bytesPerRow;
        l_uint32 *line = data + qint64(y) * wpl;
        for (int x = 0; x < width; ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    pixSetResolution(pix.get(), dpi, dpi);
    tesseract::TessBaseAPI api;
    if (const int code = runTesseract(api, pix.get(), dpi, languages, progress); code != Success)
        return code;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return Success;
    double baseline = 0;
    do {
        if (it->Empty(tesseract::RIL_WORD))
            continue;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || words->empty()) {
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
            baseline = lineBaseline(*it).at((l + r) / 2.0, b);
        }
        int l = 0, t = 0, r = 0, b = 0;
        it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        const QString word = QString::fromUtf8(text ? text.get() : "").trimmed();
        if (!word.isEmpty())
            words->push_back({word, QRect(QPoint(l, t), QPoint(r - 1, b - 1)), baseline});
    } while (it->Next(tesseract::RIL_WORD));
    return Success;
}

QString OCRRecognizer::conversionLanguages(const QCborArray &records)
{
    // The conversion's codes for the languages recognition can read.
    static const QHash<QString, QString> names{
        {"LANG_ENG", "eng"}, {"LANG_FRE", "fra"}, {"LANG_DUT", "nld"}, {"LANG_NOR", "nor"},
        {"LANG_SWE", "swe"}, {"LANG_FIN", "fin"}, {"LANG_DAN", "dan"}, {"LANG_POR", "por"},
        {"LANG_SPA", "spa"}, {"LANG_CAT", "cat"}, {"LANG_ITA", "ita"}, {"LANG_POL", "pol"},
        {"LANG_RUS", "rus"}, {"LANG_WEL", "cym"}, {"LANG_JPN", "jpn"}, {"LANG_CHS", "chi_sim"},
        {"LANG_CHT", "chi_tra"}, {"LANG_KRN", "kor"},
    };
    QStringList enabled;
    for (const QCborValue &v : records) {
        const QCborMap record = v.toMap();
        if (!record.value(QStringLiteral("languageEnabled")).toBool())
            continue;
        const QString name = names.value(record.value(QStringLiteral("languageCode")).toString().trimmed());
        if (!name.isEmpty() && QFileInfo::exists(dataPath() + QLatin1Char('/') + name + ".traineddata")
            && !enabled.contains(name))
            enabled.append(name);
    }
    if (enabled.isEmpty() && QFileInfo::exists(dataPath() + QStringLiteral("/eng.traineddata")))
        enabled.append(QStringLiteral("eng"));
    return enabled.join(QLatin1Char('+'));
}

} // namespace ledrin
