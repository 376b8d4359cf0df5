#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace roundtrip {

// What other programs read of one PDF file, all run at once: qpdf's check
// (with its account of the encryption), MuPDF (the passwords, the trailer,
// each page's size, drawing and text with its annotations and fields, and
// every object with its strings and streams decoded) and Poppler (the text
// of the page content and, when asked, the signatures).
struct OtherReadings {
    bool qpdfChecked = false;        // qpdf --check found no error
    QString qpdfCheck;               // its whole report
    QStringList encryption;          // the report's lines on encryption and permissions
    bool mutoolOpened = false;       // MuPDF opened it with the password
    bool otherPasswordOpens = false; // and with the other password
    QString trailer;                 // the trailer dictionary as MuPDF reads it
    QString mutoolErrors;            // what MuPDF could not read or draw
    std::vector<QSizeF> pageSizes;   // as MuPDF lays the pages out (turned and cropped)
    QStringList mutoolText;          // each page's text, its annotations' and fields' included
    QByteArray objects;              // every object, its strings and its streams decoded
    QString popplerText;             // pdftotext of every page
    int popplerPages = 0;
    int validSignatures = -1;        // pdfsig's count of valid signatures; -1 when not asked
    QString signatureReport;
};

// The programs that read a file, each only when asked: every program is a
// process of its own, and starting one is what costs.
enum Reader { Qpdf = 1, MuPDF = 2, Poppler = 4, Signatures = 8, Readers = Qpdf | MuPDF | Poppler };

// MuPDF reading one file after another in a single process: starting a
// process is what costs. Each request answers a number to wait for.
class MupdfReader {
public:
    MupdfReader();
    ~MupdfReader();
    MupdfReader(const MupdfReader &) = delete;
    MupdfReader &operator=(const MupdfReader &) = delete;
    // The file, the password, the other password and the files to write.
    int request(const QStringList &fields);
    // What MuPDF said while reading request `number` (its errors and
    // warnings); false when it ended before answering.
    bool answer(int number, QString *said);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Other programs reading one file: started when made, so that they run
// while the caller goes on, and waited for by finish(). `password` opens the
// file; `otherPassword`, when given, is tried on its own. MuPDF reads it
// only through `mupdf`.
class Reading {
public:
    Reading(const QString &path, const QString &password, const QString &otherPassword, int readers,
            MupdfReader *mupdf = nullptr);
    ~Reading();
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    OtherReadings finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

inline OtherReadings readWithOtherPrograms(const QString &path, const QString &password,
                                           const QString &otherPassword, int readers, MupdfReader *mupdf = nullptr)
{
    return Reading(path, password, otherPassword, readers, mupdf).finish();
}

// Where `word` is in the bytes, in any of the forms a string takes in a
// file (plain, UTF-16, hexadecimal of either), each place with the bytes
// around it; empty when nowhere.
QString whereWordIs(const QByteArray &bytes, const QString &word);

} // namespace roundtrip
