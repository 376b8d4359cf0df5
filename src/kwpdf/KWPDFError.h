#pragma once

#include <QString>

// A recoverable engine failure as a value. The engine never throws across its
// interface: damaged or hostile input ends in one of these.
class KWPDFError
{
public:
    enum Code {
        None = 0,
        Generic,
        Format,       // not a readable PDF
        Security,     // encrypted with a handler the engine cannot use
        Argument,
        Memory,
        Locked,       // needs a password first
        Password,     // a password was refused or is not known
        IO,
        Cancelled,    // stopped through the call's cookie (KWPDFCookie)
    };

    KWPDFError() = default;
    KWPDFError(Code code, QString message) : m_code(code), m_message(std::move(message)) {}

    Code code() const { return m_code; }
    QString message() const { return m_message; }
    bool isError() const { return m_code != None; }

    // Stores into an optional out parameter.
    static void set(KWPDFError *out, Code code, const QString &message)
    {
        if (out)
            *out = KWPDFError(code, message);
    }

private:
    Code m_code = None;
    QString m_message;
};
