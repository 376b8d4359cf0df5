/*
 * Builds a one-page PDF form from a FormDesc by writing its objects by hand. Object numbers for
 * the fields and the extra objects are reserved first, so an action can refer to a widget that is
 * written later. The bodies are filled in next, and the page and the catalog get their entries
 * once the references are known. A ready description with keystroke, validation, format and
 * calculation scripts is built here too.
 */
#include "fieldscripts/ScriptFixtures.h"

#include "support/RawPdfBuilder.h"

namespace scripttest {

namespace {

// The trailing space lets references be joined into an array without a separator: 7 and 8 give "7
// 0 R 8 0 R ".
QByteArray ref(int n)
{
    return QByteArray::number(n) + " 0 R ";
}

// Page coordinates grow upward, so top() is written as the lower edge. QRectF(60, 700, 200, 22)
// becomes [60 700 260 722].
QByteArray rect(const QRectF &r)
{
    return "[" + QByteArray::number(r.left()) + ' ' + QByteArray::number(r.top()) + ' ' + QByteArray::number(r.right())
        + ' ' + QByteArray::number(r.bottom()) + "]";
}

} // namespace

QByteArray scriptsFixture(const FormDesc &desc)
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    // Fields and extra objects share this map, so field names have to be unique and must not look
    // like "obj0".
    std::map<QString, int> numbers;
    for (const FieldDesc &f : desc.fields)
        numbers[f.name] = b.reserve();
    for (int i = 0; i < desc.objects.size(); ++i)
        numbers[QStringLiteral("obj%1").arg(i)] = b.reserve();
    // With field "a" at number 7, "@a@" turns into "7 0 R ". A name that is not in the map stays
    // in the text as it is.
    const auto resolve = [&numbers](QByteArray text) {
        for (const auto &[name, number] : numbers)
            text.replace("@" + name.toLatin1() + "@", ref(number));
        return text;
    };
    for (int i = 0; i < desc.objects.size(); ++i)
        b.set(numbers[QStringLiteral("obj%1").arg(i)], resolve(desc.objects[i]));
    // Adds the script as an action object of its own and returns the reference, ready to follow a
    // trigger key.
    const auto script = [&b](const QString &code) {
        return ref(b.add("<< /S /JavaScript /JS " + RawPdfBuilder::literal(code) + " >>"));
    };
    // The two looks that all check boxes share: a blue square set 3 units into an 18 by 18 box,
    // and an empty stream for the off state.
    const int on = b.addStream("0 0 1 rg 3 3 12 12 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    QByteArray annots, fields;
    for (const FieldDesc &f : desc.fields) {
        QByteArray body = "<< /Type /Annot /Subtype /Widget /F 4 /P " + ref(pages[0]) + "/Rect " + rect(f.rect)
            + " /T " + RawPdfBuilder::literal(f.name) + " /DA (/Helv 12 Tf 0 g) ";
        // The appearance dictionary has just the states YES and Off, so a checked box needs the
        // value "YES". /V and /AS are written alike to keep value and look in step.
        if (f.kind == QLatin1String("check")) {
            body += "/FT /Btn /V /" + (f.value.isEmpty() ? QByteArray("Off") : f.value.toLatin1()) + " /AS /"
                + (f.value.isEmpty() ? QByteArray("Off") : f.value.toLatin1()) + " /AP << /N << /YES " + ref(on)
                + "/Off " + ref(off) + ">> >> ";
        } else if (f.kind == QLatin1String("push") || f.kind == QLatin1String("submit")) {
            // 65536 is the push button bit of the field flags. Without it a /Btn field is a check
            // box.
            body += "/FT /Btn /Ff 65536 /MK << /CA (Go) >> ";
        } else if (f.kind == QLatin1String("list")) {
            body += "/FT /Ch /Opt [";
            for (const QString &o : f.options)
                body += RawPdfBuilder::literal(o) + ' ';
            body += "] /V " + RawPdfBuilder::literal(f.value) + ' ';
        } else {
            body += "/FT /Tx /V " + RawPdfBuilder::literal(f.value) + ' ';
        }
        if (!f.actions.isEmpty()) {
            body += "/AA << ";
            for (auto it = f.actions.begin(); it != f.actions.end(); ++it)
                body += '/' + it.key() + ' ' + script(it.value());
            body += ">> ";
        }
        // References are resolved in the activation but not in extra, which is written as given.
        if (!f.activation.isEmpty())
            body += "/A " + resolve(f.activation) + ' ';
        body += f.extra + " >>";
        b.set(numbers[f.name], body);
        // Field and widget are one merged object, so the same reference goes into the page's
        // /Annots and the form's /Fields.
        annots += ref(numbers[f.name]);
        fields += ref(numbers[f.name]);
    }
    b.appendEntries(pages[0], "/Annots [" + annots + "]");
    if (!desc.pageOpen.isEmpty())
        b.appendEntries(pages[0], "/AA << /O " + script(desc.pageOpen) + ">>");
    // /Helv is the font name used in each field's /DA. It points at object 3 by a fixed number, so
    // this line depends on how withPages numbers its objects.
    QByteArray form = "/AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> ";
    if (!desc.calculationOrder.isEmpty()) {
        form += "/CO [";
        // Each name has to be one of the fields, because the lookup would give number 0 for an
        // unknown one.
        for (const QString &name : desc.calculationOrder)
            form += ref(numbers[name]);
        form += "] ";
    }
    form += ">> ";
    if (!desc.documentScripts.isEmpty()) {
        form += "/Names << /JavaScript << /Names [";
        // The keys of a name tree have to be in string order, which s0 to s9 are.
        for (int i = 0; i < desc.documentScripts.size(); ++i)
            form += RawPdfBuilder::literal(QStringLiteral("s%1").arg(i)) + ' ' + script(desc.documentScripts[i]);
        form += "] >> >> ";
    }
    b.appendEntries(catalog, form);
    return b.data();
}

FormDesc windowFixture()
{
    FormDesc desc;
    FieldDesc a;
    a.name = QStringLiteral("A");
    a.rect = QRectF(60, 680, 200, 22);
    // Looks at the typed change alone and lets digits and dots through. At commit the test is
    // skipped, and the validation script decides.
    a.actions["K"] = QStringLiteral("if (!event.willCommit && !/^[0-9.]*$/.test(event.change)) event.rc = false;");
    // 1000 still passes, 1001 raises the alert and is refused.
    a.actions["V"] = QStringLiteral(
        "if (Number(event.value) > 1000) { app.alert('Too big: ' + event.value); event.rc = false; }");
    // Changes what is displayed: 1234.5 shows as 1,234.50. An empty field stays empty.
    a.actions["F"] = QStringLiteral("if (event.value !== '') event.value = util.printf('%,0.2f', event.value);");
    FieldDesc b;
    b.name = QStringLiteral("B");
    b.rect = QRectF(60, 640, 200, 22);
    b.actions["C"] = QStringLiteral("event.value = twice(getField('A').value);");
    FieldDesc c;
    c.name = QStringLiteral("C");
    c.rect = QRectF(60, 600, 200, 22);
    // With 5 in A, B becomes 10 and C becomes 15.
    c.actions["C"] = QStringLiteral("event.value = Number(getField('A').value) + Number(getField('B').value);");
    FieldDesc d;
    d.name = QStringLiteral("D");
    d.rect = QRectF(60, 560, 200, 22);
    // "2024-01-31" shows as "Wednesday, 31 January 2024". Text that scand cannot read is left as
    // typed.
    d.actions["F"] = QStringLiteral("var d = util.scand('yyyy-mm-dd', event.value); "
                                    "if (d) event.value = util.printd('dddd, d mmmm yyyy', d);");
    // Count reaches line.1 and line.2 through their partial name.
    FieldDesc line1;
    line1.name = QStringLiteral("line.1");
    line1.rect = QRectF(300, 640, 120, 22);
    FieldDesc line2 = line1;
    line2.name = QStringLiteral("line.2");
    line2.rect = QRectF(300, 600, 120, 22);
    FieldDesc count;
    count.name = QStringLiteral("Count");
    count.rect = QRectF(300, 560, 120, 22);
    count.actions["C"] = QStringLiteral("event.value = getField('line').getArray().length;");
    desc.fields = {a, b, c, d, line1, line2, count};
    // B comes before C because C reads B: the other way round, C would add the B of the previous
    // round. A has no calculation script and is not listed.
    desc.calculationOrder = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Count")};
    // B's calculation calls twice, so this script has to run before the first calculation.
    desc.documentScripts = {QStringLiteral("function twice(x) { return 2 * Number(x); } console.println('ready');")};
    return desc;
}

} // namespace scripttest
