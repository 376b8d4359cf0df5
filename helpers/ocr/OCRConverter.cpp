#include "OCRConverter.h"

#include "DocxPictures.h"
#include "DocxTextMarks.h"
#include "OCRRecognizer.h"
#include "SheetTable.h"
#include "XlsxParts.h"

#include <QCborArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace ledrin {

namespace {

// Scanned pages are read at 300 dots per inch, no wider than 8.5 inches.
constexpr float ScanDpi = 300;
constexpr int MaxScanWidth = 2550;

QCborMap reply(int result, const QString &path = {})
{
    QCborMap map{{QStringLiteral("conversionResult"), result}};
    if (!path.isEmpty())
        map.insert(QStringLiteral("convertedDataPath"), path);
    return map;
}

// Whether the page shows pictures but has no text of its own: a scan.
bool isImageOnly(fz_context *ctx, fz_page *page)
{
    fz_stext_options options{};
    options.flags = FZ_STEXT_PRESERVE_IMAGES;
    fz_stext_page *text = nullptr;
    fz_var(text);
    fz_try(ctx)
    {
        text = fz_new_stext_page_from_page(ctx, page, &options);
    }
    fz_catch(ctx)
    {
        // Its text cannot be told: taken as it stands.
        return false;
    }
    bool images = false;
    bool characters = false;
    for (fz_stext_block *block = text->first_block; block && !characters; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_IMAGE) {
            images = true;
            continue;
        }
        for (fz_stext_line *line = block->u.t.first_line; line && !characters; line = line->next)
            for (fz_stext_char *c = line->first_char; c && !characters; c = c->next)
                characters = c->c > ' ';
    }
    fz_drop_stext_page(ctx, text);
    return images && !characters;
}

// What recognition read on a scanned page: the words in pixels of a picture
// drawn `scale` pixels a point.
struct ScanText {
    std::vector<OCRRecognizer::Word> words;
    float scale = 1;
    bool cancelled = false;
};

// Reads the page's picture. Done before the page goes to the Word writer,
// which takes the page's images over as it writes them.
ScanText readScan(fz_context *ctx, fz_page *page, const QString &languages, const OCRRecognizer::Progress &cancelled)
{
    ScanText scan;
    const fz_rect bounds = fz_bound_page(ctx, page);
    scan.scale = ScanDpi / 72;
    if ((bounds.x1 - bounds.x0) * scan.scale > MaxScanWidth)
        scan.scale = MaxScanWidth / (bounds.x1 - bounds.x0);
    fz_pixmap *pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx)
    {
        pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(scan.scale, scan.scale), fz_device_gray(ctx), 0);
    }
    fz_catch(ctx)
    {
        // A picture that cannot be drawn is passed on as it is, unread.
        return scan;
    }
    const int code = OCRRecognizer::recognizeWords(
        fz_pixmap_samples(ctx, pixmap), fz_pixmap_width(ctx, pixmap), fz_pixmap_height(ctx, pixmap),
        int(fz_pixmap_stride(ctx, pixmap)), int(std::lround(scan.scale * 72)), languages, cancelled, &scan.words);
    fz_drop_pixmap(ctx, pixmap);
    scan.cancelled = code == OCRRecognizer::Cancelled;
    return scan;
}

// One character of recognised text, placed in text space (y up).
struct PlacedCharacter {
    int unicode;
    int glyph;
    float size, x, y;
};

// The words' characters where the page shows them: one size a line (the
// Word writer keeps a line together only when its characters share their
// size), each word's characters spread over its recognised width, a space
// after every word but the last of its line.
std::vector<PlacedCharacter> placeScanText(fz_context *ctx, fz_font *font, const fz_rect &bounds, const ScanText &scan)
{
    std::vector<PlacedCharacter> placed;
    const float scale = scan.scale;
    float size = 0;
    for (size_t i = 0; i < scan.words.size(); ++i) {
        const OCRRecognizer::Word &word = scan.words[i];
        if (i == 0 || scan.words[i - 1].baseline != word.baseline)
            size = std::max(1.0f, float(word.baseline - word.box.top()) / scale / 0.72f);
        const float y = bounds.y1 - float(word.baseline) / scale;
        const QList<uint> characters = word.text.toUcs4();
        std::vector<std::pair<int, float>> glyphs; // glyph, advance
        float natural = 0;
        for (uint c : characters) {
            const int glyph = fz_encode_character(ctx, font, int(c));
            glyphs.emplace_back(glyph, fz_advance_glyph(ctx, font, glyph, 0) * size);
            natural += glyphs.back().second;
        }
        const float wanted = float(word.box.width()) / scale;
        const float stretch = natural > 0 && wanted > 0 ? wanted / natural : 1;
        float x = bounds.x0 + float(word.box.left()) / scale;
        for (qsizetype k = 0; k < characters.size(); ++k) {
            placed.push_back({int(characters[k]), glyphs[size_t(k)].first, size, x, y});
            x += glyphs[size_t(k)].second * stretch;
        }
        if (i + 1 < scan.words.size() && scan.words[i + 1].baseline == word.baseline)
            placed.push_back({' ', fz_encode_character(ctx, font, ' '), size, x, y});
    }
    return placed;
}

// Draws the recognised words onto `device` where the page shows them.
void drawScanText(fz_context *ctx, fz_page *page, fz_device *device, const ScanText &scan)
{
    if (scan.words.empty())
        return;
    const fz_rect bounds = fz_bound_page(ctx, page);
    fz_font *font = fz_new_base14_font(ctx, "Helvetica");
    fz_text *text = nullptr;
    fz_var(text);
    bool failed = false;
    fz_var(failed);
    {
        const std::vector<PlacedCharacter> placed = placeScanText(ctx, font, bounds, scan);
        fz_try(ctx)
        {
            text = fz_new_text(ctx);
            for (const PlacedCharacter &c : placed)
                fz_show_glyph(ctx, text, font, fz_make_matrix(c.size, 0, 0, c.size, c.x, c.y), c.glyph, c.unicode, 0,
                              0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            const float black[1] = {0};
            // Text space has y running up, as a PDF page's text does.
            const fz_matrix textToPage = fz_make_matrix(1, 0, 0, -1, 0, bounds.y0 + bounds.y1);
            fz_fill_text(ctx, device, text, textToPage, fz_device_gray(ctx), black, 1, fz_default_color_params);
        }
        fz_always(ctx)
        {
            fz_drop_text(ctx, text);
            fz_drop_font(ctx, font);
        }
        fz_catch(ctx)
        {
            failed = true;
        }
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the recognised text could not be written");
}

// Writes page `index`; answers true when its recognition was cancelled
// (`progress` answering true).
bool writePage(fz_context *ctx, fz_document_writer *writer, fz_page *page, int index, const QString &languages,
               const OCRConverter::Progress &progress)
{
    bool failed = false;
    fz_var(failed);
    bool stopped = false;
    {
        // A scanned page has no text to carry over: its picture is read.
        ScanText scan;
        if (isImageOnly(ctx, page))
            scan = readScan(ctx, page, languages, [&progress, index](int) { return progress && progress(index); });
        stopped = scan.cancelled;
        fz_display_list *list = nullptr;
        fz_device *device = nullptr;
        fz_device *pictures = nullptr;
        fz_stext_page *layout = nullptr;
        fz_var(list);
        fz_var(device);
        fz_var(pictures);
        fz_var(layout);
        fz_try(ctx)
        {
            const fz_rect bounds = fz_bound_page(ctx, page);
            // Drawn once, read as text for its line ends, then written.
            list = fz_new_display_list(ctx, bounds);
            device = fz_new_list_device(ctx, list);
            drawScanText(ctx, page, device, scan);
            fz_run_page(ctx, page, device, fz_identity, nullptr);
            fz_close_device(ctx, device);
            fz_drop_device(ctx, device);
            device = nullptr;
            fz_stext_options options{};
            options.flags = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE;
            layout = fz_new_stext_page_from_display_list(ctx, list, &options);
            fz_device *page_device = fz_begin_page(ctx, writer, bounds);
            pictures = DocxPictures::newPicturesLastDevice(ctx, page_device);
            device = DocxTextMarks::newMarkingDevice(ctx, pictures, layout);
            fz_run_display_list(ctx, list, device, fz_identity, fz_infinite_rect, nullptr);
            fz_close_device(ctx, device);
            // The page's pictures go after all of its text, which the Word
            // writer would otherwise drop from the first picture on.
            fz_close_device(ctx, pictures);
            fz_end_page(ctx, writer);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, device);
            fz_drop_device(ctx, pictures);
            fz_drop_stext_page(ctx, layout);
            fz_drop_display_list(ctx, list);
        }
        fz_catch(ctx)
        {
            failed = true;
        }
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page could not be written");
    return stopped;
}

// The words of a page, where it shows them: its own text, or for a scan
// what recognition read. False when the page's text cannot be read.
bool pageWords(fz_context *ctx, fz_page *page, const QString &languages, const OCRRecognizer::Progress &cancelled,
               std::vector<SheetTable::Word> *words, bool *stopped)
{
    fz_rect bounds{};
    fz_stext_page *text = nullptr;
    fz_var(text);
    const bool scanned = isImageOnly(ctx, page);
    fz_try(ctx)
    {
        bounds = fz_bound_page(ctx, page);
        if (!scanned) {
            fz_stext_options options{};
            text = fz_new_stext_page_from_page(ctx, page, &options);
        }
    }
    fz_catch(ctx)
    {
        return false;
    }
    if (scanned) {
        const ScanText scan = readScan(ctx, page, languages, cancelled);
        *stopped = scan.cancelled;
        for (const OCRRecognizer::Word &w : scan.words)
            words->push_back({w.text, bounds.x0 + w.box.left() / scan.scale,
                              bounds.x0 + (w.box.right() + 1) / scan.scale, bounds.y0 + w.box.top() / scan.scale,
                              bounds.y0 + (w.box.bottom() + 1) / scan.scale, bounds.y0 + w.baseline / scan.scale});
        return true;
    }
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            SheetTable::Word word;
            bool open = false;
            const auto close = [&] {
                if (open)
                    words->push_back(word);
                open = false;
            };
            for (fz_stext_char *c = line->first_char; c; c = c->next) {
                if (c->c <= ' ' || QChar::isSpace(char32_t(c->c))) {
                    close();
                    continue;
                }
                const fz_rect box = fz_rect_from_quad(c->quad);
                if (!open) {
                    word = {QString(), box.x0, box.x1, box.y0, box.y1, c->origin.y};
                    open = true;
                }
                const char32_t unicode = char32_t(c->c);
                word.text += QString::fromUcs4(&unicode, 1);
                word.left = std::min<double>(word.left, box.x0);
                word.right = std::max<double>(word.right, box.x1);
                word.top = std::min<double>(word.top, box.y0);
                word.bottom = std::max<double>(word.bottom, box.y1);
            }
            close();
        }
    }
    fz_drop_stext_page(ctx, text);
    return true;
}

// Writes the workbook's parts into a new ZIP file at `path`; false when
// it cannot.
bool writeWorkbook(fz_context *ctx, const QByteArray &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    QList<QByteArray> names;
    for (const auto &part : parts)
        names.append(part.first.toUtf8());
    fz_zip_writer *zip = nullptr;
    fz_buffer *entry = nullptr;
    fz_var(zip);
    fz_var(entry);
    bool written = true;
    fz_var(written);
    fz_try(ctx)
    {
        zip = fz_new_zip_writer(ctx, path.constData());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QByteArray &data = parts[i].second;
            entry = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(data.constData()),
                                                   size_t(data.size()));
            fz_write_zip_entry(ctx, zip, names[i].constData(), entry, 1);
            fz_drop_buffer(ctx, entry);
            entry = nullptr;
        }
        fz_close_zip_writer(ctx, zip);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, entry);
        fz_drop_zip_writer(ctx, zip);
    }
    fz_catch(ctx)
    {
        written = false;
    }
    return written;
}

} // namespace

QCborMap OCRConverter::convert(const QCborMap &request, const Progress &progress)
{
    const QString input = QString::fromUtf8(request.value(QStringLiteral("data")).toByteArray());
    const QString format = request.value(QStringLiteral("conversion")).toString();
    bool word = format == QLatin1String(WordFormat);
    if (!word && format != QLatin1String(SheetFormat))
        return reply(Unsupported);
    if (input.isEmpty() || !QFileInfo(input).isFile())
        return reply(Unreadable);
    // Beside the input, in the editor's private folder; a new name only.
    const QString output = input + (word ? QStringLiteral(".docx") : QStringLiteral(".xlsx"));
    if (QFileInfo::exists(output))
        return reply(Unreadable);

    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return reply(Unreadable);
    int result = Converted;
    const QString languages =
        OCRRecognizer::conversionLanguages(request.value(QStringLiteral("ocrLanguagePrefs")).toArray());
    fz_document *doc = nullptr;
    fz_document_writer *writer = nullptr;
    fz_page *page = nullptr;
    fz_var(doc);
    fz_var(writer);
    fz_var(page);
    fz_var(result);
    fz_var(word);
    // The spreadsheet's pages, written once all are read.
    QList<XlsxParts::Sheet> sheets;
    bool readable = true;
    fz_var(readable);
    const QByteArray inputPath = QFile::encodeName(input);
    const QByteArray outputPath = QFile::encodeName(output);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, inputPath.constData());
        if (fz_needs_password(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document is locked");
        const int count = fz_count_pages(ctx, doc);
        if (word)
            writer = fz_new_docx_writer(ctx, outputPath.constData(), "");
        for (int i = 0; i < count; ++i) {
            page = fz_load_page(ctx, doc, i);
            bool stopped = false;
            if (word) {
                stopped = writePage(ctx, writer, page, i, languages, progress);
            } else {
                std::vector<SheetTable::Word> words;
                const OCRRecognizer::Progress cancelled = [&progress, i](int) { return progress && progress(i); };
                if (!pageWords(ctx, page, languages, cancelled, &words, &stopped))
                    readable = false;
                sheets.append(SheetTable::rows(std::move(words)));
            }
            if (!readable)
                break;
            if (stopped)
                result = Cancelled;
            fz_drop_page(ctx, page);
            page = nullptr;
            if (result == Cancelled || (progress && progress(i + 1))) {
                result = Cancelled;
                break;
            }
        }
        if (word) {
            fz_close_document_writer(ctx, writer);
            if (result == Converted)
                DocxTextMarks::restoreFile(ctx, output);
        }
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
    if (!readable)
        result = Unreadable;
    if (!word && result == Converted && !writeWorkbook(ctx, outputPath, XlsxParts::workbook(sheets)))
        result = Unreadable;
    fz_drop_context(ctx);
    if (result != Converted) {
        QFile::remove(output);
        return reply(result);
    }
    return reply(Converted, output);
}

} // namespace ledrin
