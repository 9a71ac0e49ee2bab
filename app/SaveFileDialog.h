#pragma once

// The save dialog of the pages: a QML element over the platform's save
// dialog (platform/SaveFileDialog.h), so that a typed name is written in
// the folder shown, a typed path where it points, and an existing file only
// once the user agreed to replace it. The pages bind its title, name
// filters and folder, propose a name before they open it, and act on
// `accepted` with `selectedFile`:
//
//     SaveFileDialog {
//         title: "Save History..."
//         nameFilters: ["Plaintext (*.txt)", "All Files (*)"]
//         currentFolder: pathSupport.urlFromPath(pathSupport.dataFolder)
//         onAccepted: save(pathSupport.pathFromUrl(selectedFile))
//     }
//
// The dialog is modal to the window the element lives in. `accepted` comes
// only with a file path that is not empty and names no folder.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QWindow;

class SaveFileDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    // Before the dialog asks about replacing a file, a typed name that does
    // not end in an extension of the name filter shown gets its first one
    // (PathSupport.withFilterSuffix); under a filter without one, this
    // suffix is added to a name without a suffix. Empty (the default) adds
    // none there.
    Q_PROPERTY(QString defaultSuffix READ defaultSuffix WRITE setDefaultSuffix NOTIFY defaultSuffixChanged)
    // Where the dialog opens: a folder's file URL. A folder that does not
    // exist opens the nearest one above it that does.
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    // The name the name field holds when the dialog opens; empty for none.
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    // The file last accepted, as a file URL.
    Q_PROPERTY(QUrl selectedFile READ selectedFile NOTIFY selectedFileChanged)
    // The name filter the dialog opens with, and the one shown when the
    // user accepted.
    Q_PROPERTY(int selectedNameFilterIndex READ selectedNameFilterIndex WRITE setSelectedNameFilterIndex NOTIFY
                   selectedNameFilterIndexChanged)
    // True while the dialog is open.
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit SaveFileDialog(QObject* parent = nullptr);
    ~SaveFileDialog() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList& filters);
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString& suffix);
    QUrl currentFolder() const { return m_currentFolder; }
    void setCurrentFolder(const QUrl& folder);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    QUrl selectedFile() const { return m_selectedFile; }
    int selectedNameFilterIndex() const { return m_selectedNameFilterIndex; }
    void setSelectedNameFilterIndex(int index);
    bool isVisible() const { return !m_dialog.isNull(); }

    // Shows the dialog; nothing while it is open.
    Q_INVOKABLE void open();
    // Closes the open dialog without a signal.
    Q_INVOKABLE void close();
    // Closes the open dialog as the Cancel button does.
    Q_INVOKABLE void reject();

signals:
    void titleChanged();
    void nameFiltersChanged();
    void defaultSuffixChanged();
    void currentFolderChanged();
    void fileNameChanged();
    void selectedFileChanged();
    void selectedNameFilterIndexChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    // The window of the item this element belongs to; the focused window
    // when it belongs to none.
    QWindow* hostWindow() const;
    void answered(const QString& path, int nameFilterIndex);
    // Closes the dialog without an answer.
    void dismiss();

    QString m_title;
    QStringList m_nameFilters;
    QString m_defaultSuffix;
    QUrl m_currentFolder;
    QString m_fileName;
    QUrl m_selectedFile;
    int m_selectedNameFilterIndex = 0;
    QPointer<QObject> m_dialog;
};
