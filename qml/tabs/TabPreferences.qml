import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// The preferences page: one scrolling grid of labelled settings in eight
// sections. Every control writes its settings key at once; the page keeps
// nothing but its dialogs' last folders, two status texts and the state of
// the preamble's "Save".
BasicTab {
    id: root

    // A folder row over one folder setting: the text shows what the user
    // stored (empty for the default), the placeholder the folder in effect,
    // in red while that folder is missing. The setting is named by the instance's own bindings, never through a
    // computed property name, so that the compiled form of the page writes
    // it as the loaded form does.
    component FolderField: TextFieldX {
        id: folderField

        required property PathSupport paths
        required property FolderDialog dialog
        // What the user stored, and the folder in effect.
        required property string stored
        required property string effective
        // Where "Browse..." opens when the typed folder is missing, in turn;
        // the last is taken as it is.
        required property var fallbacks

        // Asks the instance to store a typed folder.
        signal store(string folder)

        function followStore() {
            text = Qt.binding(function () {
                return folderField.stored
            })
        }

        function browse() {
            let candidate = text
            const chain = [effective].concat(fallbacks)
            for (let i = 0; i < chain.length && !paths.dirExists(candidate); ++i)
                candidate = chain[i]
            dialog.currentFolder = paths.urlFromPath(candidate)
            dialog.open()
        }

        text: stored
        placeholderText: effective
        color: paths.dirExists(effective) ? Universal.baseHighColor : "#FF0000"
        toolTip: "Reset to default"
        Layout.fillWidth: true
        Layout.fillHeight: true

        onTextEdited: store(text)
        onAccepted: textEdited()
        onCleared: {
            textEdited()
            followStore()
        }

        Connections {
            target: folderField.dialog

            function onAccepted() {
                folderField.text = folderField.paths.pathFromUrl(folderField.dialog.selectedFolder)
                folderField.textEdited()
                folderField.followStore()
            }
        }
    }

    // Section headings span the grid, a line's height below what precedes.
    component SectionHeading: TextH2 {
        Layout.columnSpan: 2
        Layout.topMargin: implicitHeight
    }

    // A check box over a boolean key: it follows the key, and every change
    // of its state is written to the key.
    component PreferenceCheckBox: CheckBox {
        required property Preference preference

        checked: preference.value === true
        onCheckedChanged: preference.value = checked
    }

    function installPack(url) {
        const path = pathSupport.pathFromUrl(url)
        openPackDialog.currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
        const outcome = Oscillarium.app.installPack(path)
        if (outcome.declined)
            return
        if (outcome.result === "")
            installPackStatus.setSuccess("Success. Restart Oscillarium™ software to complete installation.")
        else
            installPackStatus.setError(outcome.result)
    }

    function loadTerminalButtons(url) {
        openTerminalButtonsDialog.currentFolder = pathSupport.urlFromPath(
                    pathSupport.getFolder(pathSupport.pathFromUrl(url)))
        if (terminalButtonsPref.loadList(url))
            terminalButtonsStatus.setSuccess("Loaded successfully.")
        else
            terminalButtonsStatus.setError("Failed to load.")
    }

    // The version a.b.c of a pack; its fourth number is not shown.
    function packVersionText(version) {
        return (version >> 24) + "." + ((version >> 16) & 255) + "." + ((version >> 8) & 255)
    }

    consoleEnabled: false

    PathSupport {
        id: pathSupport
    }

    FolderDialog {
        id: userFolderDialog

        objectName: "userFolderDialog"
        title: "Select Folder..."
        acceptLabel: "Select"
    }
    FolderDialog {
        id: dataFolderDialog

        objectName: "dataFolderDialog"
        title: "Select Data Folder..."
        acceptLabel: "Select"
    }
    FolderDialog {
        id: scriptFolderDialog

        objectName: "scriptFolderDialog"
        title: "Select Scripts Folder..."
        acceptLabel: "Select"
    }
    FolderDialog {
        id: tdbFolderDialog

        objectName: "tdbFolderDialog"
        title: "Select TDB Folder..."
        acceptLabel: "Select"
    }
    FileDialog {
        id: openPackDialog

        objectName: "openPackDialog"
        title: "Open Device Support Pack..."
        acceptLabel: "Open"
        currentFolder: pathSupport.urlFromPath(pathSupport.documents)
        nameFilters: ["Oscillarium™ Pack (*.opz)", "All Files (*)"]
        fileMode: FileDialog.OpenFile

        onAccepted: root.installPack(selectedFile)
    }
    FileDialog {
        id: openTerminalButtonsDialog

        objectName: "openTerminalButtonsDialog"
        title: "Open Buttons List..."
        acceptLabel: "Open"
        currentFolder: pathSupport.urlFromPath(pathSupport.userFolder)
        nameFilters: ["Oscillarium™ Terminal Buttons (*.kcl)", "All Files (*)"]
        fileMode: FileDialog.OpenFile

        onAccepted: root.loadTerminalButtons(selectedFile)
    }

    Preference {
        id: saveFileMask

        name: "app.saveFileMask"
    }
    Preference {
        id: autoSave

        name: "app.autoSave"
        defaultValue: false
    }
    Preference {
        id: defaultRangeModeY

        name: "app.defaultRangeModeY"
        defaultValue: 0
    }
    Preference {
        id: chartDensity

        name: "app.chartDensity"
        defaultValue: 500
    }
    Preference {
        id: lightDarkTheme

        name: "app.lightDarkTheme"
        defaultValue: 0
    }
    Preference {
        id: nativeText

        name: "app.nativeText"
        defaultValue: true
    }
    Preference {
        id: defaultPrinter

        name: "app.defaultPrinter"
        defaultValue: ""
    }
    Preference {
        id: defaultFactoryMode

        name: "app.defaultFactoryMode"
        defaultValue: true
    }
    Preference {
        id: logComms

        name: "app.logComms"
        defaultValue: false
    }
    Preference {
        id: terminalButtonsPref

        name: "terminal.buttons"
        defaultValue: null
    }
    Preference {
        id: luaPreamble

        readonly property string text: typeof value === "string" ? value : ""

        name: "app.preLua"
        defaultValue: ""
    }

    Flickable {
        id: flickable

        objectName: "flickable"
        anchors.fill: parent
        topMargin: Theme.em(2)
        bottomMargin: Theme.em(1)
        contentWidth: width
        contentHeight: content.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Shown all the time or never.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar

            objectName: "scrollBar"
            interactive: true
            policy: flickable.topMargin + flickable.contentHeight > flickable.height ? ScrollBar.AlwaysOn
                                                                                     : ScrollBar.AlwaysOff
        }

        // A column, not a column layout: the grid, a layout of its own, then
        // takes every change of its cells' heights (under a layout, Qt 6.4's
        // grid missed the height of a flow that wrapped after the first pass
        // and kept the rows too short).
        Column {
            id: content

            objectName: "content"
            x: Math.floor((flickable.width - width) / 2)
            width: Math.floor(flickable.width * 0.8)
            spacing: Theme.em(0.5)

            TextH1 {
                text: "Preferences"
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Universal.baseHighColor
            }

            GridLayout {
                objectName: "grid"
                width: parent.width
                columns: 2
                columnSpacing: Theme.em(1)

                // ---- Application Folders ----

                SectionHeading {
                    text: "Application Folders"
                }

                TextH3 {
                    text: "Documents:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    FolderField {
                        id: userFolderText

                        objectName: "userFolderText"
                        paths: pathSupport
                        stored: pathSupport.userFolderRaw
                        effective: pathSupport.userFolder
                        onStore: folder => pathSupport.userFolder = folder
                        dialog: userFolderDialog
                        fallbacks: [pathSupport.documents]
                        inputTooltip: "Root folder for Oscillarium user documents"
                    }
                    Button {
                        objectName: "userFolderBrowse"
                        text: "Browse..."
                        Accessible.description: userFolderText.inputTooltip
                        Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                        onClicked: userFolderText.browse()
                    }
                }

                TextH3 {
                    text: "Data:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    FolderField {
                        id: dataFolderText

                        objectName: "dataFolderText"
                        paths: pathSupport
                        stored: pathSupport.dataFolderRaw
                        effective: pathSupport.dataFolder
                        onStore: folder => pathSupport.dataFolder = folder
                        dialog: dataFolderDialog
                        fallbacks: [pathSupport.userFolder, pathSupport.documents]
                        inputTooltip: "Folder to store captured telemetry"
                    }
                    Button {
                        objectName: "dataFolderBrowse"
                        text: "Browse..."
                        Accessible.description: dataFolderText.inputTooltip
                        Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                        onClicked: dataFolderText.browse()
                    }
                }

                TextH3 {
                    text: "Lua Scripts:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    FolderField {
                        id: scriptFolderText

                        objectName: "scriptFolderText"
                        paths: pathSupport
                        stored: pathSupport.scriptFolderRaw
                        effective: pathSupport.scriptFolder
                        onStore: folder => pathSupport.scriptFolder = folder
                        dialog: scriptFolderDialog
                        fallbacks: [pathSupport.userFolder, pathSupport.documents]
                        inputTooltip: "Folder for Lua scripts and modules"
                    }
                    Button {
                        objectName: "scriptFolderBrowse"
                        text: "Browse..."
                        Accessible.description: scriptFolderText.inputTooltip
                        Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                        onClicked: scriptFolderText.browse()
                    }
                }

                TextH3 {
                    text: "TDB Files:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    FolderField {
                        id: tdbFolderText

                        objectName: "tdbFolderText"
                        paths: pathSupport
                        stored: pathSupport.tdbFolderRaw
                        effective: pathSupport.tdbFolder
                        onStore: folder => pathSupport.tdbFolder = folder
                        dialog: tdbFolderDialog
                        fallbacks: [pathSupport.userFolder, pathSupport.documents]
                        inputTooltip: "Folder for user .tdb database files"
                    }
                    Button {
                        objectName: "tdbFolderBrowse"
                        text: "Browse..."
                        Accessible.description: tdbFolderText.inputTooltip
                        Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                        onClicked: tdbFolderText.browse()
                    }
                }

                TextH3 {
                    text: "Logs:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    TextFieldNormal {
                        objectName: "logFolderText"
                        readOnly: true
                        text: pathSupport.logFolder
                        accessibleName: "Logs"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                    Button {
                        objectName: "viewLogs"
                        text: "View Logs"
                        Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                        onClicked: pathSupport.showInExplorer(pathSupport.logFolder)
                    }
                }

                // ---- Telemetry Capture ----

                SectionHeading {
                    text: "Telemetry Capture"
                }

                TextH3 {
                    text: "Filename Mask:"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                }
                // A column, not a column layout: the flow wraps at the
                // cell's width, and a layout would keep the height of the
                // flow's first, unwrapped pass.
                Column {
                    spacing: 5
                    Layout.fillWidth: true

                    RowLayout {
                        width: parent.width

                        TextFieldNormal {
                            id: saveFileMaskText

                            objectName: "saveFileMaskText"
                            font: Theme.monoFont
                            renderType: TextInput.NativeRendering
                            text: typeof saveFileMask.value === "string" ? saveFileMask.value : ""
                            accessibleName: "Filename Mask"
                            Layout.fillWidth: true
                            Layout.preferredHeight: dataFolderText.height

                            onTextEdited: saveFileMask.value = text
                            onAccepted: textEdited()
                        }
                        // Journals end so, whatever the mask.
                        Text {
                            objectName: "maskSuffix"
                            text: ".otdb"
                            font: Theme.monoFont
                            color: Universal.baseHighColor
                        }
                    }

                    Flow {
                        width: parent.width
                        spacing: 1

                        // A caption on the buttons' baseline.
                        Button {
                            text: "Insert symbols:"
                            background: null
                            focusPolicy: Qt.NoFocus
                        }

                        Repeater {
                            model: ListModel {
                                ListElement {
                                    tagText: "{date}"
                                    tooltip: "Capture date"
                                }
                                ListElement {
                                    tagText: "{time}"
                                    tooltip: "Capture time"
                                }
                                ListElement {
                                    tagText: "{name}"
                                    tooltip: "Device name"
                                }
                                ListElement {
                                    tagText: "{type}"
                                    tooltip: "Device type"
                                }
                                ListElement {
                                    tagText: "{sn}"
                                    tooltip: "Serial number"
                                }
                                ListElement {
                                    tagText: "{part}"
                                    tooltip: "Part number"
                                }
                                ListElement {
                                    tagText: "{ver}"
                                    tooltip: "Firmware version"
                                }
                                ListElement {
                                    tagText: "{hw}"
                                    tooltip: "Hardware version"
                                }
                                ListElement {
                                    tagText: "{port}"
                                    tooltip: "Capture port"
                                }
                                ListElement {
                                    tagText: "{app}"
                                    tooltip: "Firmware app"
                                }
                                ListElement {
                                    tagText: "{platform}"
                                    tooltip: "Firmware platform"
                                }
                            }

                            // Takes no focus: the cursor stays in the field.
                            delegate: Button {
                                required property string tagText
                                required property string tooltip

                                objectName: "symbol " + tagText
                                text: tagText
                                enabled: saveFileMaskText.activeFocus
                                focusPolicy: Qt.NoFocus
                                ToolTip.text: tooltip
                                ToolTip.visible: hovered
                                ToolTip.delay: 1000
                                ToolTip.timeout: 5000

                                onClicked: {
                                    saveFileMaskText.insert(saveFileMaskText.cursorPosition, tagText)
                                    saveFileMask.value = saveFileMaskText.text
                                }
                            }
                        }
                    }
                }

                TextH3 {
                    text: "Store:"
                }
                PreferenceCheckBox {
                    objectName: "autoSave"
                    preference: autoSave
                    text: "Automatically write to disk (takes effect on new connection)"
                }

                // ---- Visual Display ----

                SectionHeading {
                    text: "Visual Display"
                }

                TextH3 {
                    text: "Default Y Scaling:"
                }
                ComboBox {
                    objectName: "rangeModeCombo"
                    textRole: "text"
                    valueRole: "value"
                    model: [{
                            "text": "Visible",
                            "value": 0
                        }, {
                            "text": "Visible [+]",
                            "value": 1
                        }, {
                            "text": "6 sigma",
                            "value": 2
                        }, {
                            "text": "3 sigma",
                            "value": 3
                        }, {
                            "text": "1 sigma",
                            "value": 4
                        }]
                    Accessible.name: "Default Y Scaling"

                    // Once: the box does not follow the key afterwards.
                    Component.onCompleted: {
                        const stored = defaultRangeModeY.value
                        currentIndex = Number.isFinite(stored) ? Math.max(0, Math.min(count - 1, Math.floor(stored + 0.5))) : 0
                    }
                    onActivated: defaultRangeModeY.value = currentValue
                }

                TextH3 {
                    text: "Chart Density:"
                }
                RowLayout {
                    ComboBox {
                        objectName: "densityCombo"
                        model: [500, 1000, 2000, 4000]
                        Accessible.name: "Chart Density"

                        Component.onCompleted: {
                            const stored = chartDensity.value
                            let shown = 4000
                            if (typeof stored === "number")
                                shown = stored < 750 ? 500 : stored < 1500 ? 1000 : stored < 3000 ? 2000 : 4000
                            currentIndex = model.indexOf(shown)
                        }
                        onActivated: index => chartDensity.value = model[index]
                    }
                    TextNormal {
                        text: "visible points"
                    }
                }

                TextH3 {
                    text: "Theme:"
                }
                ComboBox {
                    id: lightDarkCombo

                    objectName: "lightDarkCombo"
                    model: ["Light", "Dark", "Auto"]
                    currentIndex: Number.isFinite(lightDarkTheme.value)
                                  ? Math.max(0, Math.min(2, Math.trunc(lightDarkTheme.value))) : 0
                    Accessible.name: "Theme"

                    onActivated: index => lightDarkTheme.value = index
                }

                TextH3 {
                    text: "Native Text:"
                }
                PreferenceCheckBox {
                    objectName: "nativeText"
                    preference: nativeText
                    text: "Use Windows text rendering (takes effect on restart)"
                }

                // ---- Printing ----

                SectionHeading {
                    text: "Printing"
                }

                TextH3 {
                    text: "Default Printer:"
                }
                ComboBox {
                    objectName: "printerCombo"
                    textRole: "description"
                    valueRole: "printerName"
                    Layout.fillWidth: true
                    Accessible.name: "Default Printer"
                    model: PrintersModel {
                        defaultName: typeof defaultPrinter.value === "string" ? defaultPrinter.value : ""
                    }

                    // Once; a stored printer always has a row of its own.
                    Component.onCompleted: currentIndex = indexOfValue(defaultPrinter.value)
                    onActivated: defaultPrinter.value = currentValue
                }

                // ---- Device Support ----

                SectionHeading {
                    text: "Device Support"
                }

                TextH3 {
                    text: "Packs:"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                }
                ColumnLayout {
                    id: packsColumn

                    // Never narrower than their headings in the font at hand.
                    readonly property real nameWidth: Math.max(Theme.em(5), nameHeading.implicitWidth)
                    readonly property real versionWidth: Math.max(Theme.em(3), versionHeading.implicitWidth)
                    // Between the columns: at the layout's 5 pixels the
                    // underlined headings ran into each other.
                    readonly property int columnGap: Theme.em(1)

                    Layout.fillWidth: true

                    RowLayout {
                        spacing: packsColumn.columnGap

                        SelectableText {
                            id: nameHeading

                            text: "NAME"
                            font.underline: true
                            Layout.preferredWidth: packsColumn.nameWidth
                        }
                        SelectableText {
                            id: versionHeading

                            objectName: "versionHeading"
                            text: "VERSION"
                            font.underline: true
                            Layout.preferredWidth: packsColumn.versionWidth
                        }
                        SelectableText {
                            objectName: "pathHeading"
                            text: "PATH"
                            font.underline: true
                            Layout.fillWidth: true
                        }
                    }

                    // Built at start-up: a pack installed now is listed
                    // after the next start.
                    ListView {
                        id: packList

                        objectName: "packList"
                        interactive: false
                        model: Oscillarium.app.packManager
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.em(count)

                        delegate: RowLayout {
                            id: packDelegate

                            required property string packName
                            required property int version
                            required property string path

                            width: ListView.view.width
                            height: Theme.em(1)
                            spacing: packsColumn.columnGap

                            SelectableText {
                                text: packDelegate.packName
                                Layout.preferredWidth: packsColumn.nameWidth
                            }
                            SelectableText {
                                objectName: "packVersion"
                                text: root.packVersionText(packDelegate.version)
                                Layout.preferredWidth: packsColumn.versionWidth
                            }
                            SelectableText {
                                objectName: "packPath"
                                text: packDelegate.path
                                Layout.fillWidth: true
                            }
                        }
                    }

                    RowLayout {
                        spacing: 5

                        Button {
                            objectName: "installPack"
                            text: "Install..."
                            Layout.preferredWidth: Math.max(Theme.em(5), implicitWidth)
                            onClicked: openPackDialog.open()
                        }
                        FadingText {
                            id: installPackStatus

                            objectName: "installPackStatus"
                            duration: 10000
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                        }
                    }
                }

                // ---- Factory Preferences ----

                TextH2 {
                    id: factoryHeading

                    text: "Factory Preferences"
                    Layout.columnSpan: 2
                    Layout.topMargin: implicitHeight
                }

                TextH3 {
                    text: "Device Factory Mode:"
                }
                PreferenceCheckBox {
                    objectName: "defaultFactoryMode"
                    preference: defaultFactoryMode
                    text: "Default to factory mode for device connections"
                }

                TextH3 {
                    text: "Log Comms:"
                }
                PreferenceCheckBox {
                    objectName: "logComms"
                    preference: logComms
                    text: "Log device communication (takes effect on new tab)"
                }

                // ---- Serial Terminal ----

                SectionHeading {
                    text: "Serial Terminal"
                }

                TextH3 {
                    text: "Buttons List:"
                }
                RowLayout {
                    Layout.fillWidth: true

                    Button {
                        objectName: "loadButtons"
                        text: "Load File..."
                        onClicked: openTerminalButtonsDialog.open()
                    }
                    FadingText {
                        id: terminalButtonsStatus

                        objectName: "terminalButtonsStatus"
                        duration: 10000
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }

                // ---- Lua Scripting ----

                SectionHeading {
                    text: "Lua Scripting"
                }

                TextH3 {
                    text: "Lua Preamble:"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                }
                ColumnLayout {
                    Layout.fillWidth: true

                    Flickable {
                        id: luaPreambleFlickable

                        objectName: "luaPreambleFlickable"
                        clip: true
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.round(Theme.monoFontHeight * 6)

                        ScrollBar.vertical: ScrollBar {
                            id: luaPreambleScrollBar

                            interactive: true
                            policy: luaPreambleFlickable.contentHeight > luaPreambleFlickable.height
                                    ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        }

                        // Neither text nor background runs under the bar.
                        TextArea.flickable: TextArea {
                            id: luaPreambleText

                            readonly property real barWidth: luaPreambleScrollBar.visible ? luaPreambleScrollBar.width : 0

                            objectName: "luaPreambleText"
                            text: luaPreamble.text
                            textFormat: TextEdit.PlainText
                            font: Theme.monoFont
                            renderType: TextEdit.NativeRendering
                            selectByMouse: true
                            wrapMode: TextEdit.NoWrap
                            rightPadding: leftPadding + barWidth
                            rightInset: leftInset + barWidth
                            Universal.theme: root.Universal.theme
                            Accessible.name: "Lua Preamble"

                            onTextChanged: luaPreambleSaveButton.enabled = text !== luaPreamble.text
                            onEditingFinished: luaPreambleSaveButton.clicked()
                            Keys.onEscapePressed: function (event) {
                                luaPreambleSaveButton.clicked()
                                event.accepted = true
                            }
                        }
                    }

                    // Disabled one tick after a save, so that it is not
                    // left drawn as pressed.
                    Button {
                        id: luaPreambleSaveButton

                        objectName: "luaPreambleSaveButton"
                        text: "Save"
                        enabled: false
                        Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)

                        onClicked: {
                            luaPreamble.value = luaPreambleText.text
                            luaPreambleSaveButtonDisableTimer.start()
                        }

                        Timer {
                            id: luaPreambleSaveButtonDisableTimer

                            objectName: "luaPreambleSaveButtonDisableTimer"
                            interval: 1
                            repeat: false
                            onTriggered: luaPreambleSaveButton.enabled = false
                        }
                    }
                }
            }
        }
    }
    // The control reached with Tab scrolls into view.
    FocusInView {
        flickable: flickable
    }

    // Edge shadows, over the view and clear of its scroll bar.
    Image {
        objectName: "topShadow"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: scrollBar.visible ? scrollBar.width : 0
        height: 6
        fillMode: Image.Tile
        source: "qrc:/images/list-shadow-6.png"
        opacity: flickable.atYBeginning ? 0 : 1
    }
    Image {
        objectName: "bottomShadow"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: scrollBar.visible ? scrollBar.width : 0
        height: 6
        fillMode: Image.Tile
        source: "qrc:/images/list-shadow-bottom-6.png"
        opacity: flickable.atYEnd ? 0 : 1
    }
}
