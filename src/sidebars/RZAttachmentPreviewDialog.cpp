/*
 * Shows one file at a time on one of three stacked pages: a scaled picture, read-only text or a
 * message. setFiles replaces the list and shows its first file; showFile picks the page by MIME
 * type and records the outcome in m_kind, which has to change together with the current widget.
 */
#include "sidebars/RZAttachmentPreviewDialog.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {
// Larger texts show their beginning only.
constexpr qsizetype maxTextBytes = 1 << 20;
// Pictures larger than this are not decoded.
constexpr int maxImageSide = 8192;
} // namespace

RZAttachmentPreviewDialog::RZAttachmentPreviewDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Preview")));
    auto *layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_none = new QLabel(this);
    m_none->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_image);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_none);
    layout->addWidget(m_stack);
    resize(420, 360);
}

void RZAttachmentPreviewDialog::setFiles(std::vector<std::shared_ptr<KWPDFFile>> files)
{
    m_files = std::move(files);
    // An empty list fails the range check in showFile and ends on the "No Selection" page.
    showFile(0);
}

void RZAttachmentPreviewDialog::showFile(int index)
{
    if (index < 0 || index >= fileCount()) {
        m_kind = QStringLiteral("empty");
        m_none->setText(RZLocalizedString(QStringLiteral("No Selection")));
        m_stack->setCurrentWidget(m_none);
        return;
    }
    const auto &file = m_files[size_t(index)];
    setWindowTitle(file->name());
    const QByteArray data = file->fileData();
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(file->name(), data);
    if (type.name().startsWith(QLatin1String("image/"))) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        // The size is asked for before decoding, so a picture of 9000 by 100 pixels is refused
        // without being read. An unknown size is refused too. In both cases the code goes on to
        // the text test and then to the message.
        const QSize size = reader.size();
        QImage image;
        if (size.isValid() && size.width() <= maxImageSide && size.height() <= maxImageSide)
            image = reader.read();
        if (!image.isNull()) {
            // Fits the picture into 400 by 320 and keeps its proportions: 800 by 800 becomes 320
            // by 320, and smaller pictures are enlarged.
            m_image->setPixmap(QPixmap::fromImage(image.scaled(400, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            m_kind = QStringLiteral("image");
            m_stack->setCurrentWidget(m_image);
            return;
        }
    }
    if (type.inherits(QStringLiteral("text/plain"))) {
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        // The limit counts bytes before decoding, not characters.
        m_text->setPlainText(decode(data.left(maxTextBytes)));
        m_kind = QStringLiteral("text");
        m_stack->setCurrentWidget(m_text);
        return;
    }
    m_none->setText(RZLocalizedString(QStringLiteral("No preview for “%1”")).arg(file->name()));
    m_kind = QStringLiteral("none");
    m_stack->setCurrentWidget(m_none);
}
