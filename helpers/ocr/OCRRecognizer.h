#pragma once

#include <QCborMap>

#include <functional>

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

    static QCborMap recognize(const QCborMap &request, const Progress &progress);
    // Tesseract's name of a recognition language number ("" when unknown).
    static QString traineddataName(int languageEnum);
};
