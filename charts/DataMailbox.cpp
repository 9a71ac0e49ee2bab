/*
 * Takes the series posted under this mailbox's tag from the source and holds it as data.
 * onDataAvailable takes a post only when the tag matches, releases the previous data, adopts a
 * parentless object, and watches it for destruction. clear and release drop the data, and delete
 * it later only when this mailbox is its parent.
 */
#include "charts/DataMailbox.h"

DataMailbox::DataMailbox(QObject* parent) : QObject(parent) {}

TelemetrySeries* DataMailbox::data() const { return qobject_cast<TelemetrySeries*>(m_data); }

void DataMailbox::setSource(DataPostBox* source)
{
    if (source == m_source)
        return;
    disconnect(m_sourceConnection);
    m_source = source;
    if (source)
        m_sourceConnection = connect(source, &DataPostBox::dataAvailable, this, &DataMailbox::onDataAvailable);
    emit sourceChanged();
}

void DataMailbox::setTag(const QString& tag)
{
    if (tag == m_tag)
        return;
    m_tag = tag;
    emit tagChanged();
}

void DataMailbox::clear()
{
    if (!m_data)
        return;
    release();
    emit dataChanged();
}

void DataMailbox::release()
{
    disconnect(m_dataWatch);
    // A series that has another parent is only dropped, never deleted.
    if (m_data && m_data->parent() == this)
        m_data->deleteLater();
    m_data = nullptr;
}

void DataMailbox::onDataAvailable(const QString& tag)
{
    if (tag != m_tag || !m_source)
        return;
    QObject* object = nullptr;
    if (!m_source->takeData(object))
        return;
    // A repeated post of the object already held keeps it and its watch, with no signal.
    if (object == m_data)
        return;
    release();
    m_data = object;
    if (object) {
        if (!object->parent())
            object->setParent(this);
        // A series destroyed elsewhere while shown empties the mailbox.
        m_dataWatch = connect(object, &QObject::destroyed, this, [this, object] {
            if (m_data != object)
                return;
            m_data = nullptr;
            emit dataChanged();
        });
    }
    emit dataChanged();
}
