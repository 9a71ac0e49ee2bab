import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The notes kept with the session's telemetry: shown as Markdown, edited as
// plain text. Every way out of the editor stores the text, but only into
// the telemetry it was copied from, and only over the notes it was copied
// from; anything else waits for an explicit Done.
DeviceTool {
    id: tool

    readonly property bool editing: notesStack.currentIndex === 1
    // What Edit copied from: the telemetry and its notes then.
    property Telemetry editedTelemetry: null
    property string copiedNotes
    // Done found the telemetry replaced or its notes changed meanwhile.
    property bool conflict: false

    function edit() {
        if (!tool.telemetry)
            return
        editedTelemetry = tool.telemetry
        copiedNotes = tool.telemetry.notes
        conflict = false
        notesEditor.text = copiedNotes
        notesEditor.cursorPosition = Math.min(notesViewer.cursorPosition, notesEditor.length)
        notesStack.currentIndex = 1
        notesEditor.forceActiveFocus()
    }

    // explicit: the Done button, the only way past a conflict.
    function done(explicit) {
        if (!editing)
            return
        const current = tool.telemetry
        if (!conflict && (current !== editedTelemetry || (current && current.notes !== copiedNotes))) {
            conflict = true
            return
        }
        if (conflict && !explicit)
            return
        if (current && current.notes !== notesEditor.text)
            current.notes = notesEditor.text
        conflict = false
        editedTelemetry = null
        notesStack.currentIndex = 0
    }

    ColumnLayout {
        id: content

        objectName: "notesContent"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Theme.em(2)
        anchors.bottom: parent.bottom
        width: Math.floor(tool.width * 0.9)
        spacing: Theme.em(1 / 2)

        RowLayout {
            Layout.fillWidth: true

            TextH1 {
                Layout.fillWidth: true
                text: qsTr("Notes")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Button {
                id: editButton

                objectName: "editButton"
                Layout.preferredWidth: Theme.em(8)
                text: qsTr("Edit")
                icon.name: "edit"
                visible: notesStack.currentIndex === 0
                ToolTip.text: qsTr("Click to edit telemetry notes below")
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: tool.edit()
            }

            // Takes no focus: the editor's losing it would end the edit
            // before the click, and a conflict needs a click of its own.
            Button {
                objectName: "doneButton"
                Layout.preferredWidth: editButton.Layout.preferredWidth
                text: qsTr("Done")
                visible: !editButton.visible
                focusPolicy: Qt.NoFocus
                ToolTip.text: qsTr("Click to save telemetry notes")
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: tool.done(true)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        Text {
            objectName: "conflictWarning"
            Layout.fillWidth: true
            visible: tool.conflict
            elide: Text.ElideRight
            color: "#C91920"
            text: qsTr("These notes changed since Edit; click Done to store your text anyway.")
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        StackLayout {
            id: notesStack

            objectName: "notesStack"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: 0

            Flickable {
                id: flickableViewer

                objectName: "flickableViewer"
                clip: true
                flickableDirection: Flickable.VerticalFlick
                // Kept by handlers, not bound: the bar's width rewraps the
                // text, which changes the content height while the policy
                // is being set.
                property bool overflows: false

                onContentHeightChanged: overflows = contentHeight > height
                onHeightChanged: overflows = contentHeight > height

                ScrollBar.vertical: ScrollBar {
                    id: viewerBar

                    interactive: true
                    policy: flickableViewer.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                // The Markdown is read by NotesMarkdown, which leaves out
                // the images the notes name (nothing is fetched) and reads
                // long notes in linear time; links show, but activating
                // one opens nothing.
                TextArea.flickable: TextArea {
                    id: notesViewer

                    objectName: "notesViewer"
                    text: tool.telemetry ? NotesMarkdown.viewerHtml(tool.telemetry.notes) : ""
                    placeholderText: qsTr("Click [Edit] to add notes here and store them with your telemetry.")
                    textFormat: TextEdit.RichText
                    font: Theme.H3Font
                    renderType: TextEdit.NativeRendering
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    readOnly: true
                    activeFocusOnPress: false
                    activeFocusOnTab: false
                    Universal.theme: tool.Universal.theme
                    rightInset: leftInset + (viewerBar.visible ? viewerBar.width : 0)
                    rightPadding: leftPadding + (viewerBar.visible ? viewerBar.width : 0)
                    Accessible.name: qsTr("Notes")
                }
            }

            Flickable {
                id: flickableEditor

                objectName: "flickableEditor"
                clip: true
                flickableDirection: Flickable.VerticalFlick
                // Kept by handlers, not bound: the bar's width rewraps the
                // text, which changes the content height while the policy
                // is being set.
                property bool overflows: false

                onContentHeightChanged: overflows = contentHeight > height
                onHeightChanged: overflows = contentHeight > height

                ScrollBar.vertical: ScrollBar {
                    id: editorBar

                    interactive: true
                    policy: flickableEditor.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                TextArea.flickable: TextArea {
                    id: notesEditor

                    objectName: "notesEditor"
                    textFormat: TextEdit.PlainText
                    font: Theme.H3Font
                    renderType: TextEdit.NativeRendering
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    Universal.theme: tool.Universal.theme
                    rightInset: leftInset + (editorBar.visible ? editorBar.width : 0)
                    rightPadding: leftPadding + (editorBar.visible ? editorBar.width : 0)
                    Accessible.name: qsTr("Notes editor")
                    // Long pasted notes: only the lines in view are drawn.
                    LongTextView.enabled: true
                    Keys.onEscapePressed: tool.done(false)
                    onEditingFinished: tool.done(false)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            TextNormal {
                Layout.fillWidth: true
                text: qsTr("Notes are displayed with Markdown formatting.")
            }

            IconTextButton {
                objectName: "markdownHelpLink"
                iconName: "url"
                text: "https://commonmark.org/help/"
                onClicked: Qt.openUrlExternally(text)
            }
        }

        Item {
            implicitHeight: 1
        }
    }
}
