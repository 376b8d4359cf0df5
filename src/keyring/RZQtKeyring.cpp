// The desktop keyring through QtKeychain, for the secret store
// (security/RZKeyringModule.h).
#include "security/RZKeyringModule.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs one keyring job to its end. A keyring that is missing or refuses
// answers with an error, never with a hang: the Secret Service calls are
// bounded by the bus's own time-out.
RZKeyringModule::Answer run(QKeychain::Job &job, const QString &name)
{
    job.setKey(name);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return RZKeyringModule::Done;
    case QKeychain::EntryNotFound:
        return RZKeyringModule::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return RZKeyringModule::Missing;
    default:
        return RZKeyringModule::Failed;
    }
}

RZKeyringModule::Answer read(const QString &service, const QString &name, QByteArray *secret)
{
    QKeychain::ReadPasswordJob job(service);
    const RZKeyringModule::Answer answer = run(job, name);
    if (answer == RZKeyringModule::Done)
        *secret = job.binaryData();
    return answer;
}

RZKeyringModule::Answer write(const QString &service, const QString &name, const QByteArray &secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setBinaryData(secret);
    return run(job, name);
}

RZKeyringModule::Answer remove(const QString &service, const QString &name)
{
    QKeychain::DeletePasswordJob job(service);
    return run(job, name);
}

} // namespace

// What the secret store calls once it loaded this library.
extern "C" Q_DECL_EXPORT const RZKeyringModule *ledrin_keyring_module()
{
    static const RZKeyringModule module{read, write, remove};
    return &module;
}
