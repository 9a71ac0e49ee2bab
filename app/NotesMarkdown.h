#pragma once

// What the notes viewer is given to render. The notes are the user's text,
// often passed on with a telemetry file from someone else: the viewer's
// text document would fetch every image the Markdown names (http, file),
// so an image there is shown as the text that names it instead. Reached
// from QML through the singleton NotesMarkdown.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NotesMarkdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QML_UNCREATABLE("NotesMarkdown only offers functions to QML.")

public:
    // The longest paragraph the viewer gets: a longer one goes on in
    // paragraphs of its own (see viewerHtml).
    static constexpr int kLongestParagraph = 8192;

    // The notes as they are when Markdown reads no image in them; else with
    // every "![" escaped, so that no image remains (the rest renders as
    // before; in a code span such an image shows its backslash).
    Q_INVOKABLE static QString withoutImages(const QString& markdown);
    // The notes as the viewer shows them: withoutImages, and with no image
    // that HTML in the notes names, as rich text for a text area. Notes
    // whose HTML leaves a tag open, which would hide the rest of them, show
    // their HTML as typed; a paragraph longer than kLongestParagraph goes
    // on in paragraphs of its own, each on a new line. The Markdown is read
    // before it meets the area's layout, so the time this takes grows with
    // the text, not with its square. Empty for no notes.
    Q_INVOKABLE static QString viewerHtml(const QString& markdown);
    // How many images Markdown reads in the text (GitHub dialect, as the
    // text areas read it).
    static int imageCount(const QString& markdown);
};
