#pragma once

// Qt Quick's text areas draw only the lines in their view once their text
// is long, but they look at its length only when the text is set whole
// (their property `text`): text pasted or typed into an area is drawn in
// full, and a megabyte of it holds hundreds of megabytes of glyph geometry.
// Attached to a text area (`LongTextView.enabled: true`), this keeps the
// area drawing only its view whenever its text is long, however it got
// there.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class LongTextView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(LongTextView)
    QML_UNCREATABLE("LongTextView is only attached to a text area.")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged FINAL)

public:
    // Qt Quick's own length from which a text area draws only its view.
    static constexpr int kLongText = 10000;

    explicit LongTextView(QObject* parent = nullptr);
    static LongTextView* qmlAttachedProperties(QObject* object);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

private slots:
    // Draws only the view while the text is long, as setting it would.
    void followLength();

private:
    QPointer<QQuickItem> m_item;
    bool m_enabled = false;
};
