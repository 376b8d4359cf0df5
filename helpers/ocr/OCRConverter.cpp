#include "OCRConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

QCborMap reply(int result, const QString &path = {})
{
    QCborMap map{{QStringLiteral("conversionResult"), result}};
    if (!path.isEmpty())
        map.insert(QStringLiteral("convertedDataPath"), path);
    return map;
}

} // namespace

QCborMap OCRConverter::convert(const QCborMap &request, const Progress &progress)
{
    const QString input = QString::fromUtf8(request.value(QStringLiteral("data")).toByteArray());
    const QString format = request.value(QStringLiteral("conversion")).toString();
    if (format != QLatin1String(WordFormat))
        return reply(Unsupported);
    if (input.isEmpty() || !QFileInfo(input).isFile())
        return reply(Unreadable);
    // Beside the input, in the editor's private folder; a new name only.
    const QString output = input + QStringLiteral(".docx");
    if (QFileInfo::exists(output))
        return reply(Unreadable);

    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return reply(Unreadable);
    int result = Converted;
    fz_document *doc = nullptr;
    fz_document_writer *writer = nullptr;
    fz_page *page = nullptr;
    fz_var(doc);
    fz_var(writer);
    fz_var(page);
    fz_var(result);
    const QByteArray inputPath = QFile::encodeName(input);
    const QByteArray outputPath = QFile::encodeName(output);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, inputPath.constData());
        if (fz_needs_password(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document is locked");
        const int count = fz_count_pages(ctx, doc);
        writer = fz_new_docx_writer(ctx, outputPath.constData(), "");
        for (int i = 0; i < count; ++i) {
            page = fz_load_page(ctx, doc, i);
            fz_device *device = fz_begin_page(ctx, writer, fz_bound_page(ctx, page));
            fz_run_page(ctx, page, device, fz_identity, nullptr);
            fz_end_page(ctx, writer);
            fz_drop_page(ctx, page);
            page = nullptr;
            if (progress && progress(i + 1)) {
                result = Cancelled;
                break;
            }
        }
        fz_close_document_writer(ctx, writer);
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
        fz_drop_document_writer(ctx, writer);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        result = Unreadable;
    }
    fz_drop_context(ctx);
    if (result != Converted) {
        QFile::remove(output);
        return reply(result);
    }
    return reply(Converted, output);
}
