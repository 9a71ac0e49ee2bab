#pragma once

// The tools, status items, quick commands, overview columns or terminal
// buttons of one session, as a list model. Device-support packs describe
// them in device database entries named after the list's context ("tools",
// "statusbar", "quickCommands", "overview"); the terminal's own buttons come
// from the settings key named by the context ("terminal.buttons") when
// usePreferences is set. The list follows the session's device record and,
// for settings lists, the key; a change of the connection only re-evaluates
// which tools are enabled.
//
// A rebuild never resets the model (except for an empty context): rows that
// stay keep their delegates, so a tool page once loaded is not loaded again.
//
// GUI thread only.

#include "app/devices/ToolRecord.h"
#include "session/Session.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class PackManager;
class Preferences;

class DeviceToolList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool usePreferences READ usePreferences WRITE setUsePreferences NOTIFY usePreferencesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

public:
    enum Roles {
        TooltipRole = Qt::UserRole, // 256
        TextRole,                   // 257 (also display and edit)
        IconRole,                   // 258
        QmlRole,                    // 259
        FuncRole,                   // 260: the script a button runs
        EnabledRole,                // 261
        IdRole,                     // 262: a byte array
    };

    // Reads the Application's device database, pack manager and preferences.
    explicit DeviceToolList(QObject* parent = nullptr);
    // Reads the given pack manager (and its database) and preferences; either
    // may be null, which gives no rows from that source.
    DeviceToolList(const PackManager* packs, Preferences* preferences, QObject* parent);

    QString context() const { return m_context; }
    Session* session() const { return m_session; }
    bool usePreferences() const { return m_usePreferences; }
    int currentIndex() const { return m_currentIndex; }

    void setContext(const QString& context);
    void setSession(Session* session);
    void setUsePreferences(bool usePreferences);
    // Accepts -1, or an enabled row other than the current one; anything
    // else is ignored.
    void setCurrentIndex(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Makes the first enabled row with that id (compared as UTF-8 bytes)
    // current and returns it; -1, and nothing changed, when there is none.
    int selectById(const QString& toolId);
    // The same by the tool's text, without regard to case.
    int selectByName(const QString& toolName);

signals:
    void sessionChanged();
    void contextChanged();
    void usePreferencesChanged();
    void currentIndexChanged();

private:
    class RowReporter;

    void rebuild();
    void updateConnection();
    void onPreferenceChanged(const QString& name, const QVariant& value);
    // The description items of the current source, a list of maps.
    kest::Value gatherItems() const;
    kest::Value gatherDatabaseItems() const;
    bool isConnected() const;
    int firstEnabledRow() const;
    // Makes row current as setCurrentIndex does, for a row known enabled.
    void makeCurrent(int row);

    const PackManager* m_packs;
    QPointer<Preferences> m_preferences;
    QString m_context;
    QPointer<Session> m_session;
    ToolRecords m_tools;
    int m_currentIndex = -1;
    bool m_usePreferences = false;
    bool m_listening = false;
};
