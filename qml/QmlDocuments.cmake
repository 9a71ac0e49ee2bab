# The QML documents of the module "Oscillarium", included by app/CMakeLists.txt:
# they must be added in the folder of the module's own target, or a Makefile
# build cannot see the type file that qmlcachegen needs (Ninja can).
# Each file is placed in the resources at its path from the project root, so
# qml/MainWindow.qml is qrc:/qml/MainWindow.qml and qml/tabs/TabStart.qml is
# qrc:/qml/tabs/TabStart.qml, and becomes the module type named after its file:
#
#   osc_add_qml_files(app FILES
#     MainWindow.qml
#     tabs/TabStart.qml
#   )
# Parts of the module's own types that are no types of their own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/controls/ThemedTextField.qml ${CMAKE_CURRENT_LIST_DIR}/tools/terminal/TerminalLogPane.qml
                            PROPERTIES QT_QML_INTERNAL_TYPE TRUE)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tools/eventlog/EventLogPage.qml PROPERTIES QT_QML_INTERNAL_TYPE TRUE)
osc_add_qml_files(app FILES
  MainWindow.qml
  charts/ChartAxisLabels.qml
  charts/ChartXAxisLabels.qml
  charts/ChartInfoBox.qml
  charts/ChartInteractionArea.qml
  charts/ChartSummaryBar.qml
  charts/PlotAreaAligner.qml
  console/CommandHistory.qml
  console/Console.qml
  console/ConsoleToolButton.qml
  console/ScriptFiles.js
  controls/ComboBoxSolid.qml
  controls/ComboBoxX.qml
  controls/FadingText.qml
  controls/FocusInView.qml
  controls/IconTextButton.qml
  controls/ImageOfIcon.qml
  controls/ProgressEstimator.qml
  controls/SelectableText.qml
  controls/TextButton.qml
  controls/TextFieldHistory.qml
  controls/TextFieldNormal.qml
  controls/TextFieldX.qml
  controls/ThemedTextField.qml
  controls/text/TextH1.qml
  controls/text/TextH2.qml
  controls/text/TextH3.qml
  controls/text/TextH3Caps.qml
  controls/text/TextNormal.qml
  device/ConnectModeText.qml
  device/DeviceTool.qml
  device/DeviceWorkspace.qml
  device/SessionAuthModeControl.qml
  device/SessionDetectionHintControl.qml
  device/SessionPollTelemetryControl.qml
  dialogs/ExportTelemetryDialog.qml
  dialogs/OpenFolderDialog.qml
  dialogs/OpenLayoutDialog.qml
  dialogs/OpenTelemetryDialog.qml
  dialogs/RenameTelemetryDialog.qml
  dialogs/SaveConsoleDialog.qml
  dialogs/ScriptFileDialog.qml
  editors/BitfieldButton.qml
  editors/BitsMenu.qml
  editors/EditableParameterValue.qml
  editors/ParameterCheckBox.qml
  editors/ParameterComboBox.qml
  editors/ParameterText.qml
  editors/ParameterTextField.qml
  menus/InWindowMenuBar.qml
  menus/InWindowMenuForm.qml
  menus/MenuSet.qml
  menus/MenuSetItem.qml
  menus/MenuSetMenu.qml
  menus/MenuSetRows.qml
  menus/MenuSetSeparator.qml
  menus/NativeMenuBar.qml
  overview/OverviewAlarmsNimbOrle.qml
  overview/OverviewAuth.qml
  overview/OverviewDiscNimbOrle.qml
  overview/OverviewParameter.qml
  overview/OverviewPollInterval.qml
  overview/OverviewStateNimb.qml
  overview/OverviewStateOrle.qml
  overview/OverviewTelemetrySize.qml
  overview/OverviewTempNimbOrle.qml
  statusbar/AuthMode.qml
  statusbar/NimbOrleAlarms.qml
  statusbar/NimbOrleAlarmValues.qml
  statusbar/NimbStatus.qml
  statusbar/OrleStatus.qml
  statusbar/StatusBar.qml
  statusbar/StatusBarButton.qml
  statusbar/StatusBarText.qml
  statusbar/StatusFormat.js
  statusbar/TarnStatus.qml
  statusbar/TelemetryFile.qml
  statusbar/TelemetrySize.qml
  statusbar/TerminalSerial.qml
  statusbar/Tessel3Alarms.qml
  statusbar/Tessel3State.qml
  tabs/TabDevice.qml
  tabs/TabFile.qml
  tabs/TabOverview.qml
  tabs/TabPreferences.qml
  tabs/TabStart.qml
  tiles/LargeTile.qml
  tiles/LargeTilesList.qml
  tiles/SmallTile.qml
  tiles/SmallTilesList.qml
  tools/ChartTestTool.qml
  tools/DeviceInfoTool.qml
  tools/DeviceTelemetryTool.qml
  tools/DiscipliningTool.qml
  tools/FirmwareTool.qml
  tools/FrequencyTool.qml
  tools/GenericChartTool.qml
  tools/NimbPowerTool.qml
  tools/NotesTool.qml
  tools/PlaceholderTool.qml
  tools/ScrollableToolFrame.qml
  tools/TarnConfigTool.qml
  tools/TarnLogTool.qml
  tools/TarnTimeOfDayTool.qml
  tools/TerminalTool.qml
  tools/Tessel3LogTool.qml
  tools/TimeOfDayTool.qml
  tools/ToolActionGroup.qml
  tools/chart/ChartBarButton.qml
  tools/chart/ChartBarDivider.qml
  tools/chart/ChartNavigation.qml
  tools/chart/ChartXUnits.qml
  tools/chart/RangeModeMenu.qml
  tools/chart/ToolChartLoader.qml
  tools/chart/ToolChartView.qml
  tools/eventlog/EventLogPage.qml
  tools/firmware/FirmwareConfirmDialog.qml
  tools/terminal/TerminalLogPane.qml
  window/AboutDialog.qml
  window/BasicTab.qml
  window/DropDialog.qml
  window/OnDemand.qml
  window/SessionTabButton.qml
  window/TabContainer.qml
  window/TabLoader.qml
)

# The sections of the start page and of the overview page, each a document of
# its own. They stay module types: a type marked internal is found only by
# documents of its own folder, and the pages lie in tabs/.
osc_add_qml_files(app FILES
  overview/OverviewBulkPane.qml
  overview/OverviewConnectRow.qml
  overview/OverviewIconButton.qml
  overview/OverviewSelectionRow.qml
  overview/OverviewSessionRow.qml
  start/StartAddressLists.qml
  start/StartConnectPanel.qml
  start/StartOpenSection.qml
  start/StartReferenceColumn.qml
  start/StartRowMenu.qml
)

# The main window's file dialogs.
osc_add_qml_files(app FILES
  MainWindowDialogs.qml
)
