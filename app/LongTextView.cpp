#include "LongTextView.h"

#include <QQuickItem>

LongTextView::LongTextView(QObject* parent) : QObject(parent), m_item(qobject_cast<QQuickItem*>(parent)) {}

LongTextView* LongTextView::qmlAttachedProperties(QObject* object) { return new LongTextView(object); }

void LongTextView::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Any item with a text and its length: TextEdit, TextArea.
    if (m_item && enabled)
        connect(m_item, SIGNAL(textChanged()), this, SLOT(followLength()));
    else if (m_item)
        disconnect(m_item, SIGNAL(textChanged()), this, SLOT(followLength()));
    followLength();
    emit enabledChanged();
}

void LongTextView::followLength()
{
    if (!m_item || !m_enabled)
        return;
    m_item->setFlag(QQuickItem::ItemObservesViewport, m_item->property("length").toInt() > kLongText);
}
