#pragma once

// Where a tool page that a device-support pack brings lies. A tool row whose
// file begins with "./" or ".\" names a QML document of the pack's own "qml"
// folder. Pack data is outside input: the document loads only from inside
// that folder, after "..", backslashes and symbolic links have been
// resolved, so a row can never make the program run QML from anywhere else.

#include <QString>
#include <QUrl>

struct PackToolPage {
    QUrl url;      // the document's file URL; empty when refused
    QString error; // why it was refused; empty when it was not
};

// Whether a tool row's file names a page of the pack ("./" or ".\" first).
bool isPackToolPage(const QString& toolQml);

// The page of the pack at packPath (its folder; empty for none) that
// toolQml names: backslashes become "/", the path below "<packPath>/qml" is
// cleaned and made canonical (links followed), and it must name an existing
// file inside the canonical "<packPath>/qml".
PackToolPage resolvePackToolPage(const QString& packPath, const QString& toolQml);
