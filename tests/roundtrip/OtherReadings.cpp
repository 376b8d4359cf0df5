/*
 * Has other PDF programs read a file and gathers their findings in one OtherReadings. Constructing
 * a Reading starts the chosen command-line tools and queues a request with a shared MupdfReader,
 * so that they work side by side; finish() then waits for each and parses what it wrote. It also
 * takes the MuPDF answer and deletes the temporary folder, so it is good for one call, and the
 * MupdfReader has to live until then. A separate search tells in which encodings a word occurs in
 * raw bytes.
 */
#include "roundtrip/OtherReadings.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>


namespace roundtrip {

namespace {

// MuPDF's reader: one process for many files, a request a line on its
// input (the file, the password, the other password or nothing, and the
// three files it writes: the report, the pages' text with a form feed after
// each page, and the objects, all tab-separated), each answered by what
// MuPDF said while reading it and a line "done".
const QByteArray mutoolReader = R"(
function textOf(list) {
    var t = "";
    list.toStructuredText().walk({
        beginLine: function () { t += "\n"; },
        onChar: function (c) { t += c; }
    });
    return t;
}
// The strings and streams an object holds itself, decoded.
function strings(obj, depth, objects) {
    if (depth > 30 || obj === null || obj === undefined || obj.isIndirect())
        return;
    if (obj.isString())
        objects.writeLine(obj.asString());
    else if (obj.isArray())
        for (var k = 0; k < obj.length; ++k)
            strings(obj.get(k), depth + 1, objects);
    else if (obj.isDictionary())
        obj.forEach(function (key, value) { strings(value, depth + 1, objects); });
}
function opened(path, pw) {
    var d = new PDFDocument(path);
    return !d.needsPassword() || d.authenticatePassword(pw);
}
function read(path, password, other, reportPath, textPath, objectsPath) {
    var report = new Buffer(), text = new Buffer(), objects = new Buffer();
    try {
        report.writeLine("opened " + opened(path, password));
        if (other)
            report.writeLine("other " + opened(path, other));
        var doc = new PDFDocument(path);
        if (doc.needsPassword())
            doc.authenticatePassword(password);
        report.writeLine("trailer " + doc.getTrailer().toString());
        for (var i = 0; i < doc.countPages(); ++i) {
            var pageText = "";
            try {
                var page = doc.loadPage(i);
                var b = page.bound();
                report.writeLine("page " + (b[2] - b[0]) + " " + (b[3] - b[1]));
                // The page with its annotations and fields: the flag that
                // asks for them reads the other way round in some versions,
                // so both lists are made and the fuller one drawn and read.
                var lists = [page.toDisplayList(true), page.toDisplayList(false)];
                var texts = [textOf(lists[0]), textOf(lists[1])];
                var full = texts[1].length > texts[0].length ? 1 : 0;
                lists[full].toPixmap([0.2, 0, 0, 0.2, 0, 0], DeviceRGB, false);
                pageText = texts[full];
            } catch (e) {
                report.writeLine("error: page " + (i + 1) + ": " + e);
            }
            text.writeLine(pageText + "\f");
        }
        for (var n = 1; n < doc.countObjects(); ++n) {
            try {
                var ref = doc.newIndirect(n, 0), obj = ref.resolve();
                if (obj === undefined || obj === null)
                    continue; // a free number
                objects.writeLine(obj.toString());
                strings(obj, 0, objects);
                if (ref.isStream()) {
                    objects.writeBuffer(ref.readStream());
                    objects.writeLine("");
                }
            } catch (e) {
                report.writeLine("error: object " + n + ": " + e);
            }
        }
    } catch (e) {
        report.writeLine("error: " + e);
    }
    report.save(reportPath);
    text.save(textPath);
    objects.save(objectsPath);
}
for (;;) {
    var request;
    try {
        request = readline();
    } catch (e) {
        break; // the end of the input
    }
    var f = request.split("\t");
    read(f[0], f[1], f[2], f[3], f[4], f[5]);
    gc();
    print("done");
}
)";

} // namespace

// MuPDF's one process, started at the first request and again after it
// ended (a crash answers the requests it had with an error). Its output is
// line-buffered and merged with its errors, so that what it says while
// reading a file comes before that file's "done".
struct MupdfReader::Private {
    QProcess process;
    QString script = ledrintest::makeTempDir(QStringLiteral("mupdf")) + QStringLiteral("/reader.js");
    // Requests are numbered from 1. The script handles its input in order, so counting the "done"
    // lines is enough to tell which request each one belongs to.
    int sent = 0, answered = 0;
    // Answers wait here until they are asked for, so callers may collect them in another order
    // than they sent the requests.
    std::map<int, QString> answers;
    QString current;

    void readLines()
    {
        // Only whole lines are taken; the start of an unfinished one stays in the process's buffer
        // until the rest arrives.
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line == QLatin1String("done")) {
                // With requests 1 and 2 sent and none answered, the first "done" files the
                // collected lines under 1 and the next under 2.
                answers[++answered] = current;
                current.clear();
            } else {
                current += line + QLatin1Char('\n');
            }
        }
    }
};

MupdfReader::MupdfReader() : d(std::make_unique<Private>())
{
    ledrintest::writeFile(d->script, mutoolReader);
    d->process.setProcessChannelMode(QProcess::MergedChannels);
}

MupdfReader::~MupdfReader()
{
    // Closing the input makes the script's readline() throw, which ends its loop. The kill is for
    // a process that doesn't finish within the bound.
    d->process.closeWriteChannel();
    if (!d->process.waitForFinished(ledrintest::hangBoundMs))
        d->process.kill();
}

int MupdfReader::request(const QStringList &fields)
{
    // Covers the first start as well as a restart. The counters must meet before the new process
    // speaks: with 5 sent and 3 answered, `answered` moves to 5, so the first "done" counts for
    // request 6 and not for 4.
    if (d->process.state() == QProcess::NotRunning) {
        // What the ended process had not answered stays unanswered.
        d->answered = d->sent;
        // Words the ended process left without a "done" would otherwise open the next answer.
        d->current.clear();
        // Into a pipe, C output is normally held back in blocks; without stdbuf -oL a "done" could
        // sit in mutool's buffer while answer() waits for it.
        d->process.start(ledrintest::requiredTool(QStringLiteral("stdbuf")),
                         {QStringLiteral("-oL"), ledrintest::requiredTool(QStringLiteral("mutool")),
                          QStringLiteral("run"), d->script});
        d->process.waitForStarted(ledrintest::hangBoundMs);
    }
    // The script splits the line at tabs, so no field may contain a tab or a line break. An empty
    // other password still takes its place as an empty field, which the script reads as none.
    d->process.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
    return ++d->sent;
}

// Blocks until the request is answered. False when its number has been passed without a stored
// answer (lost with an ended process, or already taken), when the process ends, or when it stays
// silent too long; `said` is then left as it was.
bool MupdfReader::answer(int number, QString *said)
{
    while (!d->answers.count(number) && number > d->answered) {
        d->readLines();
        if (d->answers.count(number))
            break;
        // The bound is on each silence, not on the whole wait: a slow file may take longer as long
        // as output keeps coming.
        if (d->process.state() == QProcess::NotRunning || !d->process.waitForReadyRead(ledrintest::hangBoundMs)) {
            // Picks up lines that came in just before the process ended.
            d->readLines();
            break;
        }
    }
    const auto found = d->answers.find(number);
    if (found == d->answers.end())
        return false;
    *said = found->second;
    d->answers.erase(found);
    return true;
}

namespace {

// A file that is missing or can't be opened reads as empty, so finish() gets an empty report when
// the reader ended before writing one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of `text` that say something went wrong.
QStringList errorLines(const QString &text)
{
    // Matches at the start of a line, which takes in the script's own "error: page 3: ..." and
    // leaves out warnings.
    return text.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^error")));
}

} // namespace

struct Reading::Private {
    // One program's run.
    struct Run {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QByteArray out, err;
        // True only for a run that started, ended by itself and returned 0.
        bool finished = false;
    };
    // Starts `tool`; its output is collected by wait().
    static std::unique_ptr<Run> start(const QString &tool, const QStringList &arguments)
    {
        auto run = std::make_unique<Run>();
        run->process->start(ledrintest::requiredTool(tool), arguments);
        return run;
    }
    static void wait(Run &run)
    {
        // It may have ended already, while the caller's event loop turned.
        if (run.process->state() != QProcess::NotRunning)
            run.process->waitForFinished(ledrintest::hangBoundMs);
        // A program that failed to start is also "not running", with a normal status and code 0,
        // so that error is tested by itself. One still running after the bound counts as not
        // finished.
        run.finished = run.process->state() == QProcess::NotRunning && run.process->error() != QProcess::FailedToStart
            && run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0;
        // QProcess goes on emptying both pipes while it waits, so a long output doesn't block the
        // program and is here in full once it has ended.
        run.out = run.process->readAllStandardOutput();
        run.err = run.process->readAllStandardError();
    }

    // Has to be declared before the three paths below, which are built from it as the members are
    // initialised in order.
    QString folder = ledrintest::makeTempDir(QStringLiteral("read"));
    QString report = folder + QStringLiteral("/report"), text = folder + QStringLiteral("/text"),
            objects = folder + QStringLiteral("/objects");
    // Null for a program that wasn't asked for; finish() then leaves its results at their
    // defaults.
    std::unique_ptr<Run> check, poppler, signatures;
    MupdfReader *mupdf = nullptr;
    int mupdfRequest = 0;
};

Reading::Reading(const QString &path, const QString &password, const QString &otherPassword, int readers,
                 MupdfReader *mupdf)
    : d(std::make_unique<Private>())
{
    // Both lists stay empty without a password, so the programs get no password option at all.
    QStringList qpdfPassword, popplerPassword;
    if (!password.isEmpty()) {
        qpdfPassword << QStringLiteral("--password=") + password;
        // Poppler tries the owner's password first, then the user's.
        popplerPassword << QStringLiteral("-opw") << password << QStringLiteral("-upw") << password;
    }
    if (readers & Qpdf)
        d->check = Private::start(QStringLiteral("qpdf"),
                                  QStringList{QStringLiteral("--check")} + qpdfPassword + QStringList{path});
    // Asking for MuPDF without passing a reader is no error: that reading is just left out.
    if ((readers & MuPDF) && mupdf) {
        d->mupdf = mupdf;
        d->mupdfRequest = mupdf->request({path, password, otherPassword, d->report, d->text, d->objects});
    }
    if (readers & Poppler)
        d->poppler = Private::start(QStringLiteral("pdftotext"),
                                    popplerPassword + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                  path, QStringLiteral("-")});
    // With -nocert and -no-ocsp the certificate isn't validated or looked up online, so the
    // verdict is about the signature and doesn't depend on the machine's trust store or network.
    if (readers & Signatures)
        d->signatures = Private::start(QStringLiteral("pdfsig"),
                                       popplerPassword + QStringList{QStringLiteral("-nocert"),
                                                                     QStringLiteral("-no-ocsp"), path});
}

Reading::~Reading() = default;

OtherReadings Reading::finish()
{
    OtherReadings readings;
    if (d->check) {
        Private::wait(*d->check);
        readings.qpdfCheck = QString::fromUtf8(d->check->out + d->check->err);
        // Both are required: exit code 0 and qpdf's own sentence that it found nothing.
        readings.qpdfChecked = d->check->finished
            && readings.qpdfCheck.contains(QLatin1String("No syntax or stream encoding errors"));
        // Picks the lines on encryption out of the report, such as "R = 6", "print high
        // resolution: not allowed" or "stream encryption method: AESv3".
        static const QRegularExpression encryptionLine(QStringLiteral(
            "^(R = |P = |User password = |Supplied password is |.*: (not )?allowed$|.* encryption method: )"));
        for (const QString &line : readings.qpdfCheck.split(QLatin1Char('\n')))
            if (encryptionLine.match(line).hasMatch())
                readings.encryption << line;
    }
    if (d->mupdf) {
        QString aside;
        const bool answered = d->mupdf->answer(d->mupdfRequest, &aside);
        // Two sources are joined: `aside` is what MuPDF printed while reading, this is the report
        // the script saved.
        const QString said = QString::fromUtf8(contents(d->report));
        QStringList errors = errorLines(aside) + errorLines(said);
        // Without this a crash would leave no error lines and look like a file read without
        // trouble.
        if (!answered)
            errors << QStringLiteral("MuPDF's reader ended while reading it: ") + aside;
        readings.mutoolErrors = errors.join(QLatin1Char('\n'));
        // "page 612 792" splits into three parts and gives a size of 612 x 792. "error: page 3:
        // ..." doesn't pass as one, since its first part is "error:".
        for (const QString &line : said.split(QLatin1Char('\n'))) {
            if (line == QLatin1String("opened true"))
                readings.mutoolOpened = true;
            else if (line == QLatin1String("other true"))
                readings.otherPasswordOpens = true;
            else if (line.startsWith(QLatin1String("trailer ")))
                readings.trailer = line.mid(8);
            else if (const QStringList size = line.split(QLatin1Char(' '));
                     size.size() == 3 && size[0] == QLatin1String("page"))
                readings.pageSizes.emplace_back(size[1].toDouble(), size[2].toDouble());
        }
        // The script ends each page with a form feed and a line break, so two pages give "a",
        // "\nb" and a last "\n", which is dropped. An empty file splits into one empty string, and
        // dropping that leaves no pages.
        readings.mutoolText = QString::fromUtf8(contents(d->text)).split(QLatin1Char('\f'));
        readings.mutoolText.removeLast(); // after the last page's form feed
        // Kept as bytes, since decoded streams needn't be text.
        readings.objects = contents(d->objects);
    }
    if (d->poppler) {
        Private::wait(*d->poppler);
        readings.popplerText = QString::fromUtf8(d->poppler->out);
        // pdftotext ends each page with a form feed. A failed run counts as 0 pages, though the
        // text it did write is kept.
        readings.popplerPages = d->poppler->finished ? int(readings.popplerText.count(QLatin1Char('\f'))) : 0;
    }
    if (d->signatures) {
        Private::wait(*d->signatures);
        readings.signatureReport = QString::fromUtf8(d->signatures->out + d->signatures->err);
        readings.validSignatures = int(readings.signatureReport.count(QLatin1String("Signature is Valid")));
    }
    // Comes last because the MuPDF results above are read from files in this folder.
    QDir(d->folder).removeRecursively();
    return readings;
}

// Lists where `word` occurs in `bytes`, with some of the surroundings for a test's message; empty
// when it is found in none of the forms.
QString whereWordIs(const QByteArray &bytes, const QString &word)
{
    // Characters outside Latin-1 are lost here, so such a word can only be found through the
    // UTF-16 forms.
    const QByteArray latin = word.toLatin1();
    QByteArray utf16;
    for (const QChar c : word) {
        // High byte first and without a byte order mark: "A" becomes 00 41.
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xff);
    }
    const struct {
        const char *form;
        QByteArray bytes;
    } forms[] = {{"as it is", latin},
                 {"in UTF-16", utf16},
                 {"in hexadecimal", latin.toHex()},
                 {"in hexadecimal", latin.toHex().toUpper()},
                 {"in hexadecimal UTF-16", utf16.toHex()},
                 {"in hexadecimal UTF-16", utf16.toHex().toUpper()}};
    QStringList places;
    // The limit of 12 is shared by all the forms. Searching on from at + 1 also finds overlapping
    // matches. A word whose hexadecimal has no letters, such as "12" (3132), is reported once for
    // each letter case.
    for (const auto &form : forms)
        for (qsizetype at = bytes.indexOf(form.bytes); at >= 0 && places.size() < 12;
             at = bytes.indexOf(form.bytes, at + 1))
            places << QStringLiteral("%1 in «%2»")
                          .arg(QLatin1String(form.form))
                          .arg(QString::fromLatin1(bytes.mid(std::max<qsizetype>(0, at - 40), 80 + form.bytes.size()))
                                   .simplified());
    return places.join(QLatin1String("; "));
}

} // namespace roundtrip
