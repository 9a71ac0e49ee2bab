#pragma once

// The keys of a window that reach its own menu bar, as a desktop's menu bar
// hears them: while Alt is held the bar's titles underline their letters
// (Alt with the letter opens that menu, through the title's mnemonic), and
// Alt pressed and let go with no other key or click between hands the
// keyboard to the bar (altTapped), or back again.
//
//     MenuKeys { id: keys; window: bar.Window.window; onAltTapped: bar.toggleKeyboard() }
//     MnemonicLabel { mnemonicVisible: keys.altHeld }

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class MenuKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window whose keys are watched.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged FINAL)
    // Alt is held down in the window now.
    Q_PROPERTY(bool altHeld READ altHeld NOTIFY altHeldChanged FINAL)

public:
    explicit MenuKeys(QObject* parent = nullptr);

    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(m_window.data()); }
    void setWindow(QQuickWindow* window);
    bool altHeld() const { return m_altHeld; }

signals:
    void windowChanged();
    void altHeldChanged();
    // Alt was pressed and let go alone.
    void altTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAltHeld(bool held);

    // Held as a plain object: the filter sees every object's events, the
    // window's own while it is destroyed too, when it is a QQuickWindow no
    // longer and a typed guard would cast it to one.
    QPointer<QObject> m_window;
    bool m_altHeld = false;
    // Nothing but Alt since it went down.
    bool m_altAlone = false;
};
