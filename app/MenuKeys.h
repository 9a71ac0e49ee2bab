#pragma once

// The keys of a window that reach its own menu bar, as a desktop's menu bar
// hears them: while Alt is held the bar's titles underline their letters
// (Alt with the letter opens that menu, through the title's mnemonic), and
// Alt pressed and let go with no other key or click between hands the
// keyboard to the bar (altTapped), or back again. While one of the bar's
// menus shows (menuShown), Alt no longer closes it, and the letters and
// digits are the menu's: each comes as letterPressed() instead of reaching
// the window's items. (Alt with an item's letter is the item's own mnemonic
// shortcut, which the menu shown is the only one to hear.)
//
//     MenuKeys { id: keys; window: bar.Window.window; onAltTapped: bar.toggleKeyboard()
//                menuShown: bar.menuShown; onLetterPressed: letter => bar.chooseByLetter(letter) }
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
    // A menu of the bar shows: its items take the letter keys.
    Q_PROPERTY(bool menuShown READ menuShown WRITE setMenuShown NOTIFY menuShownChanged FINAL)

public:
    explicit MenuKeys(QObject* parent = nullptr);

    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(m_window.data()); }
    void setWindow(QQuickWindow* window);
    bool altHeld() const { return m_altHeld; }
    bool menuShown() const { return m_menuShown; }
    void setMenuShown(bool shown);

signals:
    void windowChanged();
    void altHeldChanged();
    // Alt was pressed and let go alone.
    void altTapped();
    void menuShownChanged();
    // A letter or digit (upper case) pressed while a menu shows.
    void letterPressed(const QString& letter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAltHeld(bool held);

    // Held as a plain object: the filter sees every object's events, the
    // window's own while it is destroyed too, when it is a QQuickWindow no
    // longer and a typed guard would cast it to one.
    QPointer<QObject> m_window;
    bool m_altHeld = false;
    bool m_menuShown = false;
    // Nothing but Alt since it went down.
    bool m_altAlone = false;
};
