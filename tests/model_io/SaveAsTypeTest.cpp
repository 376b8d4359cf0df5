// Save As writes the type the chosen name says, among the types a document
// can write (PDF and TIFF); any other name gets the extension of the type
// chosen in the panel, so no file is a PDF under another type's name.
#include "ModelIOTestSupport.h"

#include "model/RZPDFDocument.h"
#include "support/PdfFixtureBuilder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

using modeliotest::ModelIOTest;

namespace {

class SaveAsTypeTest : public ModelIOTest {
protected:
    // Runs Save As, typing `name` in the panel with the filter for
    // `filterType` chosen (empty: as the panel opened). Records what the
    // panel proposed.
    bool saveAs(RZPDFDocument *document, const QString &name, const QString &filterType = {})
    {
        platform::Sheet::setResponder([&](QDialog *dialog) {
            auto *panel = qobject_cast<QFileDialog *>(dialog);
            if (!panel)
                return int(QDialog::Rejected);
            m_proposedFolder = panel->directory().absolutePath();
            m_proposedName = QFileInfo(panel->selectedFiles().value(0)).fileName();
            m_filters = panel->nameFilters();
            for (const QString &filter : m_filters) {
                if (!filterType.isEmpty() && filter.contains(filterType))
                    panel->selectNameFilter(filter);
            }
            panel->selectFile(QDir(m_folder).filePath(name));
            return int(QDialog::Accepted);
        });
        bool saved = false;
        document->saveDocumentAs([&saved](bool ok) { saved = ok; });
        platform::Sheet::setResponder(m_previousSheetResponder);
        return saved;
    }

    QString m_proposedFolder, m_proposedName;
    QStringList m_filters;
};

bool isTiff(const QByteArray &data)
{
    return data.startsWith("II*") || data.startsWith("MM\0*");
}

TEST_F(SaveAsTypeTest, TheSavedFileIsWhatItsNameSays)
{
    const struct {
        const char *typed;
        const char *filter; // chosen in the panel; empty: left as it opened
        const char *written;
        bool tiff;
    } cases[] = {
        {"plain", "", "plain.pdf", false},
        {"copy.pdf", "", "copy.pdf", false},
        {"scan.tiff", "", "scan.tiff", true},
        {"scan2.TIF", "", "scan2.TIF", true},
        {"notes.txt", "", "notes.txt.pdf", false},
        {"picture", "tif", "picture.tiff", true},
        {"other.txt", "tif", "other.txt.tiff", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("Report.pdf"), modeliotest::pagesPdf(2))));
        ASSERT_TRUE(document);
        ASSERT_TRUE(saveAs(document.get(), QString::fromLatin1(c.typed), QString::fromLatin1(c.filter)));
        // The panel offers what the document can write, in its own folder.
        EXPECT_EQ(m_proposedFolder, QFileInfo(m_folder).absoluteFilePath());
        EXPECT_EQ(m_proposedName, QStringLiteral("Report.pdf"));
        EXPECT_EQ(m_filters.size(), 2) << qPrintable(m_filters.join(QLatin1Char('|')));

        const QString written = path(QString::fromLatin1(c.written));
        ASSERT_TRUE(QFileInfo::exists(written));
        EXPECT_EQ(document->filePath(), written);
        EXPECT_EQ(document->displayName(), QString::fromLatin1(c.written));
        const QByteArray data = read(written);
        EXPECT_EQ(isTiff(data), c.tiff);
        if (!c.tiff) {
            bool available = false;
            QString output;
            EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(data, {}, &available, &output) || !available)
                << qPrintable(output);
        }
        document.reset();
        for (const QString &name : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(path(name));
    }
}

TEST_F(SaveAsTypeTest, AConvertedDocumentProposesItsNameAsAPdf)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("Drawing.pdf"), modeliotest::pagesPdf(1))));
    ASSERT_TRUE(document);
    // What reading an EPS file leaves: the source's name, made from a picture.
    document->setDisplayName(QStringLiteral("Drawing.eps"));
    document->setWasCreatedFromImage(true);
    ASSERT_TRUE(saveAs(document.get(), QStringLiteral("Drawing")));
    EXPECT_EQ(m_proposedName, QStringLiteral("Drawing.pdf"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Drawing.pdf"))));
}

} // namespace
