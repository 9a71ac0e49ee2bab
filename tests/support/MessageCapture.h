#pragma once

// Collects the Qt messages of every thread while it lives (it installs its
// own message handler and puts the previous one back when destroyed), so
// that a test can check what was logged. Captures nest: the innermost one
// collects. Fatal messages are also written to stderr, so that the reason
// for the abort that follows them is not lost.

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <cstdio>

class MessageCapture
{
public:
    struct Message {
        QtMsgType type;
        QString text;
        std::chrono::steady_clock::time_point at{}; // when it was logged
    };

    MessageCapture() : m_outer(current())
    {
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = m_outer;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QList<Message> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

    // The texts of the messages of `type`, in the order they came.
    QStringList texts(QtMsgType type) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const Message& m : m_messages) {
            if (m.type == type)
                out.append(m.text);
        }
        return out;
    }

    // How many messages of `type` read exactly `text`.
    int count(QtMsgType type, const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const Message& m : m_messages)
            n += (m.type == type && m.text == text) ? 1 : 0;
        return n;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static MessageCapture*& current()
    {
        static MessageCapture* capture = nullptr;
        return capture;
    }

    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        if (MessageCapture* c = current()) {
            QMutexLocker lock(&c->m_mutex);
            c->m_messages.append({type, text, std::chrono::steady_clock::now()});
        }
    }

    mutable QMutex m_mutex;
    QList<Message> m_messages;
    MessageCapture* m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};
