/*
 * Builds small PDF files from annotation snippets, opens them as documents and records the
 * notifications a sender posts. The PDF writer reserves object numbers first and fills in the
 * bodies later, because pages, annotations and the page tree refer to each other in both
 * directions. The recorder keeps notifications in order of arrival, and its queries work on that
 * list. Opening a document reports failure by a null pointer and not by a test assertion.
 */
#include "ModelTestSupport.h"

#include "model/RZPDFDocument.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QRegularExpression>

namespace modeltest {

QByteArray pdfWithAnnotations(const std::vector<std::vector<Annot>> &pages, double width, double height,
                              int rotate)
{
    ledrintest::RawPdfBuilder pdf;
    // The catalog and page tree are numbered now but written last, when the page references and
    // form fields have been collected.
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    QList<int> fields;
    QByteArray kids;
    for (const std::vector<Annot> &annots : pages) {
        const int page = pdf.reserve();
        kids += QByteArray::number(page) + " 0 R ";
        std::vector<int> numbers;
        // Every annotation of the page gets its number before a body is written, so that entry 0
        // can already refer to entry 1.
        for (size_t i = 0; i < annots.size(); ++i)
            numbers.push_back(pdf.reserve());
        QByteArray list;
        for (size_t i = 0; i < annots.size(); ++i) {
            QByteArray entries = annots[i].entries;
            static const QRegularExpression ref(QStringLiteral("@(\\d+)"));
            // Latin-1 maps each byte to one character and back, so bytes outside ASCII survive the
            // round trip.
            QString text = QString::fromLatin1(entries);
            QRegularExpressionMatch m;
            // Replaces one reference per pass and searches again from the start; it ends because
            // the inserted text contains no "@". If entry 1 has object number 7, "/Popup @1"
            // becomes "/Popup 7 0 R". The index is not checked, so N must be an entry of the same
            // page, and other text must not contain "@" followed by a digit.
            while ((m = ref.match(text)).hasMatch())
                text.replace(m.capturedStart(), m.capturedLength(),
                             QString::number(numbers[size_t(m.captured(1).toInt())]) + QStringLiteral(" 0 R"));
            entries = text.toLatin1();
            pdf.set(numbers[i], "<< /Type /Annot " + entries + " /Rect " + annots[i].rect + " /P "
                                    + QByteArray::number(page) + " 0 R >>");
            list += QByteArray::number(numbers[i]) + " 0 R ";
            // Matched as plain text, so entries need exactly one space after /Subtype. The space
            // in "/T " keeps /Type and /Tx from being taken for a field name.
            if (entries.contains("/Subtype /Widget") && entries.contains("/T "))
                fields.append(numbers[i]);
        }
        // A blue square of 100 x 100 at (72, 72), so the page has content of its own besides the
        // annotations.
        const int contents = pdf.addStream("0 0 1 rg 72 72 100 100 re f");
        QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 "
            + QByteArray::number(width) + " " + QByteArray::number(height) + "] /Contents "
            + QByteArray::number(contents) + " 0 R /Resources << >>";
        // An upright page gets no /Rotate entry at all.
        if (rotate)
            dict += " /Rotate " + QByteArray::number(rotate);
        if (!list.isEmpty())
            dict += " /Annots [" + list + "]";
        pdf.set(page, dict + " >>");
    }
    pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size()))
                      + " >>");
    QByteArray root = "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R";
    // Without widgets the catalog has no /AcroForm, so the document does not look like a form.
    if (!fields.isEmpty()) {
        QByteArray refs;
        for (int n : fields)
            refs += QByteArray::number(n) + " 0 R ";
        root += " /AcroForm << /Fields [" + refs + "] >>";
    }
    pdf.set(catalog, root + " >>");
    pdf.setRoot(catalog);
    return pdf.data();
}

// The position in the table is the type number, so 5 gives "Square"; the order must not change.
// Numbers outside the table give "Unknown".
QByteArray subtypeName(int type)
{
    static const char *const names[] = {"",         "Text",     "Link",      "FreeText",  "Line",
                                        "Square",   "Circle",   "Polygon",   "PolyLine",  "Highlight",
                                        "Underline", "Squiggly", "StrikeOut", "Stamp",     "Caret",
                                        "Ink",      "Popup",    "FileAttachment", "Sound", "Movie",
                                        "Widget",   "Screen",   "PrinterMark", "TrapNet", "Watermark"};
    return type >= 0 && type < int(std::size(names)) ? QByteArray(names[type]) : QByteArray("Unknown");
}

NotificationRecorder::NotificationRecorder(QObject *sender)
{
    // The callback captures the address of this recorder, so the recorder must stay where it is
    // while it observes.
    m_token = platform::NotificationCenter::defaultCenter().addObserver(
        QString(), sender, [this](const platform::Notification &note) {
            m_notes.append({note.name, note.userInfo});
        });
}

// One entry per notification in order of arrival, with repeats kept; count relies on the repeats.
QStringList NotificationRecorder::names() const
{
    QStringList out;
    for (const Note &note : m_notes)
        out.append(note.name);
    return out;
}

int NotificationRecorder::count(const QString &name) const
{
    return int(names().count(name));
}

// Looks at whether the key is there and not at its value, so a key with an invalid or false value
// counts too.
int NotificationRecorder::countWithKey(const QString &name, const QString &key) const
{
    int n = 0;
    for (const Note &note : m_notes)
        if (note.name == name && note.userInfo.contains(key))
            ++n;
    return n;
}

// Searches from the newest back. An empty map can mean either that no such notification came or
// that it carried no user info.
QVariantMap NotificationRecorder::lastUserInfo(const QString &name) const
{
    for (auto it = m_notes.crbegin(); it != m_notes.crend(); ++it)
        if (it->name == name)
            return it->userInfo;
    return {};
}

// Encrypts a freshly built page of text and passes the restriction on as the single extra
// argument.
QByteArray restrictedPdf(const QString &restriction)
{
    return ledrintest::PdfFixtureBuilder::encryptWithQpdf(ledrintest::PdfFixtureBuilder().addTextPage("r").data(),
                                                          QString(), QStringLiteral("owner"), 128, true,
                                                          {restriction});
}

// Returns null if the data cannot be read. The reason is not passed on, so a test must check the
// pointer before using it.
std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

} // namespace modeltest
