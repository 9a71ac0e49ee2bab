#pragma once

// The firmware tool's hold on a device session: it names a firmware file the
// user picked, from the device database and the file's own trailer, and
// starts its upload on the session's port. The port runs the upload as a
// blocking operation; its course shows on the session's port controller.

#include <QObject>
#include <QString>

class Session;

class UploadManager : public QObject
{
    Q_OBJECT

public:
    // session: the parent, a device session.
    explicit UploadManager(Session* session);

    // "firmware.description" for the trailer's platform, target and app,
    // followed by a space and the trailer's "v"; without such an entry
    // "Unrecognized" for an existing file and an empty text otherwise.
    Q_INVOKABLE QString getFirmwareDescription(const QString& path) const;
    // Why the file cannot be uploaded ("File not found", "Failed to open
    // firmware file", "File is too large"); empty when it can. Asked before
    // anything touches the device, so that a bad file never disconnects it.
    Q_INVOKABLE QString checkFirmwareFile(const QString& path) const;
    // Asks the port to upload the file, without waiting; nothing while an
    // operation runs on the port. A file that fails the check is refused
    // here, with an error line in the session log.
    Q_INVOKABLE void uploadFirmware(const QString& path);

private:
    Session* m_session;
};
