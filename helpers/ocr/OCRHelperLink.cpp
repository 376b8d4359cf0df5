/*
 * Exchanges CBOR frames with the editor over the process's standard streams. Bytes read from stdin
 * collect in m_reader until it holds a whole frame; outgoing maps are encoded and written to
 * m_out. A call is one write followed by reads on the same stream until its answer comes.
 */
#include "OCRHelperLink.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

namespace ledrin {

OCRHelperLink::OCRHelperLink()
{
    // The duplicate must be taken first: dup2 closes the old fd 1.
    m_out = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

bool OCRHelperLink::read(QCborMap *frame)
{
    char buffer[65536];
    // A frame left over from an earlier read is returned without touching stdin.
    while (!m_reader.hasFrame()) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !m_reader.feed(QByteArray(buffer, qsizetype(n))))
            return false;
    }
    *frame = m_reader.takeFrame();
    return true;
}

void OCRHelperLink::writeRaw(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_out, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void OCRHelperLink::write(const QCborMap &frame)
{
    writeRaw(OCRFrameReader::encode(frame));
}

QCborValue OCRHelperLink::call(const QString &op, const QCborValue &args)
{
    const qint64 id = ++m_nextId;
    write(QCborMap{{QStringLiteral("op"), op}, {QStringLiteral("id"), id}, {QStringLiteral("args"), args}});
    QCborMap reply;
    while (read(&reply)) {
        // Ids start at 1, so the default -1 matches no call; other frames read meanwhile are
        // dropped.
        if (reply.value(QStringLiteral("re")).toInteger(-1) == id)
            return reply.value(QStringLiteral("result"));
    }
    return QCborValue(QCborValue::Undefined);
}

} // namespace ledrin
