#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

namespace ledrin {

// Recognises the page image of one request with Tesseract and answers the
// reply map: "ocrResult" (0 success, else a code below), "ocrXMLData" (the
// result XML) and "slope".
//
// Slope: the page's skew in degrees as Leptonica measures it, the angle by
// which the page image must be turned clockwise (as shown on screen, y
// down) to straighten it; text running up to the right gives a positive value.
class OCRRecognizer
{
public:
    enum Code { Success = 0, BadRequest = 1, UnreadableImage = 2, NoLanguage = 3, EngineFailed = 4, Cancelled = 5 };
    // Gets the percent done; answers true when the editor cancelled.
    using Progress = std::function<bool(int percent)>;

    // Keeps its engine, with the models it loaded, for the next request.
    static QCborMap recognize(const QCborMap &request, const Progress &progress);
    // Lets the kept engine go: before the helper ends, while Tesseract's
    // shared models it still holds are there to be given back.
    static void endEngine();

    // One recognised word: its box and its line's baseline, in pixels from
    // the picture's top left.
    struct Word {
        QString text;
        QRect box;
        double baseline = 0;
    };
    // Recognises an 8-bit grey picture of `dpi` in `languages` (Tesseract's
    // names joined by '+'); answers a code, the words in reading order.
    static int recognizeWords(const uchar *samples, int width, int height, int bytesPerRow, int dpi,
                              const QString &languages, const Progress &progress, std::vector<Word> *words);
    // Tesseract's languages for the records of a conversion request
    // ("languageCode" such as "LANG_FRE"): the enabled and installed ones,
    // English when there are none.
    static QString conversionLanguages(const QCborArray &records);
    // Tesseract's name of a recognition language number ("" when unknown).
    static QString traineddataName(int languageEnum);
};

} // namespace ledrin
