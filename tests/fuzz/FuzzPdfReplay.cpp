// Runs the PDF fuzz entry without libFuzzer (FuzzReplay.h), over the stored
// corpus, seeds made here and mutations of them.
#include "FuzzReplay.h"

#include <QByteArray>
#include <QList>

#include <map>

namespace {

// A PDF file of numbered objects with a correct cross-reference table.
QByteArray pdf(const std::map<int, QByteArray> &objects, const QByteArray &trailer = "/Root 1 0 R")
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, qsizetype> offsets;
    for (const auto &[number, body] : objects) {
        offsets[number] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int i = 1; i < size; ++i)
        out += offsets.count(i) ? QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n"
                                : QByteArray("0000000000 65535 f \n");
    out += "trailer\n<< /Size " + QByteArray::number(size) + ' ' + trailer + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray &data, const QByteArray &entries = {})
{
    return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Flate data of `data` (qCompress adds a four-byte length in front).
QByteArray flate(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

QList<QByteArray> seeds()
{
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QList<QByteArray> list;
    // Text, an outline, a link and a square with its appearance, information.
    list << pdf({{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
                     " /Resources << /Font << /F1 5 0 R >> >> /Annots [10 0 R 11 0 R] >>"},
                 {4, stream("BT /F1 12 Tf 20 200 Td (Hello fuzz) Tj ET 0 0 1 rg 20 20 50 50 re f")},
                 {5, font},
                 {7, "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>"},
                 {8, "<< /Title (One) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /XYZ 0 300 0] >>"},
                 {9, "<< /Title (Two) /Parent 7 0 R /Prev 8 0 R /A << /S /URI /URI (https://example.org/) >> >>"},
                 {10, "<< /Type /Annot /Subtype /Link /Rect [20 200 100 215] /Dest [3 0 R /Fit] >>"},
                 {11, "<< /Type /Annot /Subtype /Square /Rect [150 150 200 200] /C [1 0 0] /AP << /N 12 0 R >> >>"},
                 {12, stream("1 0 0 RG 2 w 1 1 48 48 re S", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]")},
                 {13, "<< /Title (Seed) /Author (Fuzz) /CreationDate (D:20240101000000Z) >>"}},
                "/Root 1 0 R /Info 13 0 R");
    // A nested tree with inherited attributes, a rotated page, compressed
    // content and a form XObject.
    list << pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 100]"
                     " /Resources << /Font << /F1 5 0 R >> /XObject << /X 8 0 R >> >> >>"},
                 {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 90 >>"},
                 {4, "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>"},
                 {5, font},
                 {6, "<< /Type /Page /Parent 2 0 R /CropBox [10 10 190 90] /Contents [7 0 R 9 0 R] >>"},
                 {7, stream(flate("q BT /F1 10 Tf 10 50 Td (Packed text) Tj ET Q /X Do"), "/Filter /FlateDecode")},
                 {8, stream("0 1 0 rg 0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")},
                 {9, stream("")}});
    // A form: a text field and a check box with their appearances.
    list << pdf({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g)"
                     " /DR << /Font << /Helv 8 0 R >> >> >> >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>"},
                 {4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [20 200 200 220]"
                     " /DA (/Helv 12 Tf 0 g) /AP << /N 6 0 R >> /P 3 0 R >>"},
                 {5, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /Rect [20 100 40 120]"
                     " /AP << /N << /Yes 7 0 R /Off 9 0 R >> >> /MK << /CA (4) >> /P 3 0 R >>"},
                 {6, stream("/Tx BMC BT /Helv 12 Tf 2 5 Td (Ada) Tj ET EMC",
                            "/Type /XObject /Subtype /Form /BBox [0 0 180 20] /Resources << /Font << /Helv 8 0 R >> >>")},
                 {7, stream("0 0 1 rg 2 2 16 16 re f", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]")},
                 {8, font},
                 {9, stream("", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]")}});
    // Page tree nodes each naming the next twice: a tree walked once per
    // path doubles its work at every level. A chain of 22 down to one page
    // (2 KB that took half a minute and 425 MB), after one of 40 empty
    // nodes that such a walk never ends (and where it takes no memory).
    std::map<int, QByteArray> tree{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    const auto chain = [&tree](int first, int levels, bool toPage) {
        for (int level = 0; level < levels; ++level) {
            const int number = first + level;
            const QByteArray next = QByteArray::number(number + 1) + " 0 R ";
            const bool last = level == levels - 1;
            tree[number] = "<< /Type /Pages /Kids [" + (last ? (toPage ? next : QByteArray()) : next + next)
                           + "] /Count " + QByteArray::number(toPage ? 1 << (levels - 1 - level) : 0) + " >>";
        }
        if (toPage)
            tree[first + levels] = "<< /Type /Page /MediaBox [0 0 200 200] >>";
        return QByteArray::number(first) + " 0 R ";
    };
    const QByteArray empty = chain(3, 40, false), toPage = chain(100, 22, true);
    tree[2] = "<< /Type /Pages /Kids [" + empty + empty + toPage + toPage + "] /Count " + QByteArray::number(1 << 22)
              + " >>";
    list << pdf(tree);
    return list;
}

// Walks of the file's objects whose work grew faster than the file: each
// must open, or be refused, at once (the replay's time shows it). Left out
// under the address sanitizer: the engine's object table grows one entry
// per new object, which the system's realloc does without copying, while
// the sanitizer's copies the whole table every time.
QList<QByteArray> largeSeeds()
{
#ifdef __SANITIZE_ADDRESS__
    return {};
#endif
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray page = "<< /Type /Page /MediaBox [0 0 200 200] >>";
    const auto repeated = [](const QByteArray &item, int times) {
        QByteArray out;
        out.reserve(item.size() * times);
        for (int i = 0; i < times; ++i)
            out += item;
        return out;
    };
    const auto numbered = [](int first, int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += QByteArray::number(first + i) + " 0 R ";
        return out;
    };
    constexpr int million = 1000000;
    QList<QByteArray> list;
    // The root naming one small node a million times: each repeat taken
    // out on its own moved the rest of the /Kids (minutes).
    list << pdf({{1, catalog},
                 {2, "<< /Type /Pages /Kids [" + repeated("3 0 R ", million) + "] /Count 1000000 >>"},
                 {3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
                 {4, page}});
    // The root naming one page a million times: read again at every
    // naming before the repeat was found (seconds, 190 MB).
    list << pdf({{1, catalog}, {2, "<< /Type /Pages /Kids [" + repeated("3 0 R ", million) + "] /Count 1000000 >>"},
                 {3, page}});
    // 200,000 pages held as dictionaries in the /Kids: each looked up in
    // its parent's /Kids to be given an object of its own.
    list << pdf({{1, catalog},
                 {2, "<< /Type /Pages /MediaBox [0 0 200 200] /Count 200000 /Kids ["
                         + repeated("<< /Type /Page /Parent 2 0 R >> ", 200000) + "] >>"}});
    // One page listing 100,000 annotations: each looked up among those
    // listed before it.
    std::map<int, QByteArray> annotated{{1, catalog},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /MediaBox [0 0 200 200] /Annots [" + numbered(4, 100000)
                                                + "] >>"}};
    for (int i = 0; i < 100000; ++i)
        annotated[4 + i] = "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>";
    list << pdf(annotated);
    // An outline of 20,000 entries, each naming a destination of a tree of
    // 20,000 (the whole tree read for each), the first entry's action
    // followed by 50,000 more (each looked up among those read before).
    constexpr int entries = 20000, actions = 50000;
    std::map<int, QByteArray> outline{
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Names << /Dests 5 0 R /EmbeddedFiles 6 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, page},
        {4, "<< /Type /Outlines /First 10 0 R >>"}};
    QByteArray names;
    for (int i = 0; i < entries; ++i)
        names += "(d" + QByteArray::number(i).rightJustified(6, '0') + ") [3 0 R /Fit] ";
    outline[5] = "<< /Names [" + names + "] >>";
    constexpr int firstEntry = 10, firstAction = firstEntry + entries, firstNode = firstAction + actions;
    for (int i = 0; i < entries; ++i)
        outline[firstEntry + i] = "<< /Title (t) /Dest (d" + QByteArray::number(entries - 1 - i).rightJustified(6, '0')
                                  + ")" + (i + 1 < entries ? " /Next " + QByteArray::number(firstEntry + i + 1) + " 0 R" : "")
                                  + (i == 0 ? " /A << /S /Named /N /NextPage /Next [" + numbered(firstAction, actions) + "] >>"
                                            : QByteArray())
                                  + " >>";
    for (int i = 0; i < actions; ++i)
        outline[firstAction + i] = "<< /S /Named /N /NextPage >>";
    // ...and an attachment tree of 50,000 nodes, each looked up among those
    // met before it.
    constexpr int nodes = 50000;
    outline[6] = "<< /Kids [" + numbered(firstNode, nodes) + "] >>";
    for (int i = 0; i < nodes; ++i)
        outline[firstNode + i] = "<< /Names [(f" + QByteArray::number(i) + ") << /Type /Filespec /F (f.txt) >>] >>";
    list << pdf(outline);
    // A field whose kids name the next field twice, 30 levels down to a
    // widget: read once for every path to it.
    constexpr int levels = 30;
    std::map<int, QByteArray> form{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /MediaBox [0 0 200 200] /Annots [4 0 R] >>"},
        {4, "<< /Type /Annot /Subtype /Widget /Parent " + QByteArray::number(9 + levels)
                + " 0 R /Rect [10 10 50 50] /P 3 0 R >>"}};
    for (int level = 0; level < levels; ++level) {
        const QByteArray next = QByteArray::number(level + 11) + " 0 R ";
        form[10 + level] = "<< /FT /Tx " + (level == 0 ? QByteArray("/T (a) ") : "/Parent " + QByteArray::number(9 + level) + " 0 R ")
                           + "/Kids [" + (level == levels - 1 ? QByteArray("4 0 R") : next + next) + "] >>";
    }
    list << pdf(form);
    // A portfolio of 20,000 folders of one name: each checked against its
    // siblings' names for every number tried.
    constexpr int folders = 20000;
    std::map<int, QByteArray> portfolio{
        {1, "<< /Type /Catalog /Pages 2 0 R /Collection << /Folders 4 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, page},
        {4, "<< /Type /Folder /ID 1 /Name (Top) /Child 5 0 R >>"}};
    for (int i = 0; i < folders; ++i)
        portfolio[5 + i] = "<< /Type /Folder /ID " + QByteArray::number(2 + i) + " /Name (Same)"
                           + (i + 1 < folders ? " /Next " + QByteArray::number(6 + i) + " 0 R" : "") + " >>";
    list << pdf(portfolio);
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzreplay::Plan plan;
    plan.seeds = seeds();
    plan.largeSeeds = largeSeeds();
    plan.tokens = {"<<", ">>", "[", "]", "(", ")", "0 R ", " obj ", "endobj", "stream\n", "endstream",
                   "/Count -1 ", "/Count 4294967295 ", "/Length -4 ", "/Length 2147483648 ", "/Kids [",
                   "/Type /Pages ", "/Parent 2 0 R ", "/Filter /FlateDecode ", "/Rotate 90 ",
                   "/MediaBox [0 0 1e30 1e30] ", "/Annots [", "/First 8 0 R ", "/Next 8 0 R ", "xref",
                   "trailer", "/Root ", "99999999999 ", "-1 ", "/Encrypt 1 0 R ", "/Subtype /Form "};
    plan.mutationsPerSeed = 400;
    plan.maxSize = 16384;
    return fuzzreplay::replayMain(argc, argv, plan);
}
