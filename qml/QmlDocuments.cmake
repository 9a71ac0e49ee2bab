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
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ThemedTextField.qml ${CMAKE_CURRENT_LIST_DIR}/tools/TerminalLogPane.qml
                            PROPERTIES QT_QML_INTERNAL_TYPE TRUE)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tools/EventLogPage.qml PROPERTIES QT_QML_INTERNAL_TYPE TRUE)
osc_add_qml_files(app FILES
  AboutDialog.qml
  BasicTab.qml
  BitfieldButton.qml
  BitsMenu.qml
  ChartAxisLabels.qml
  ChartInfoBox.qml
  ChartInteractionArea.qml
  ChartSummaryBar.qml
  ComboBoxSolid.qml
  ComboBoxX.qml
  CommandHistory.qml
  ConnectModeText.qml
  Console.qml
  ConsoleToolButton.qml
  DeviceTool.qml
  DeviceWorkspace.qml
  DropDialog.qml
  EditableParameterValue.qml
  FadingText.qml
  IconTextButton.qml
  ImageOfIcon.qml
  LargeTile.qml
  LargeTilesList.qml
  MainWindow.qml
  OnDemand.qml
  ParameterCheckBox.qml
  ParameterComboBox.qml
  ParameterText.qml
  ParameterTextField.qml
  PlotAreaAligner.qml
  ProgressEstimator.qml
  ScriptFiles.js
  SelectableText.qml
  SessionAuthModeControl.qml
  SessionDetectionHintControl.qml
  SessionPollTelemetryControl.qml
  SessionTabButton.qml
  SmallTile.qml
  SmallTilesList.qml
  TabContainer.qml
  TabLoader.qml
  TextButton.qml
  TextFieldHistory.qml
  TextFieldNormal.qml
  TextFieldX.qml
  TextH1.qml
  TextH2.qml
  TextH3.qml
  TextH3Caps.qml
  TextNormal.qml
  ThemedTextField.qml
  dialogs/ExportTelemetryDialog.qml
  dialogs/OpenFolderDialog.qml
  dialogs/OpenLayoutDialog.qml
  dialogs/OpenTelemetryDialog.qml
  dialogs/RenameTelemetryDialog.qml
  dialogs/SaveConsoleDialog.qml
  dialogs/ScriptFileDialog.qml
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
  tools/ChartBarButton.qml
  tools/ChartBarDivider.qml
  tools/ChartNavigation.qml
  tools/ChartTestTool.qml
  tools/ChartXUnits.qml
  tools/DeviceInfoTool.qml
  tools/DeviceTelemetryTool.qml
  tools/DiscipliningTool.qml
  tools/EventLogPage.qml
  tools/FirmwareConfirmDialog.qml
  tools/FirmwareTool.qml
  tools/FrequencyTool.qml
  tools/GenericChartTool.qml
  tools/NimbPowerTool.qml
  tools/NotesTool.qml
  tools/PlaceholderTool.qml
  tools/RangeModeMenu.qml
  tools/ScrollableToolFrame.qml
  tools/TarnConfigTool.qml
  tools/TarnTimeOfDayTool.qml
  tools/TerminalLogPane.qml
  tools/TarnLogTool.qml
  tools/TerminalTool.qml
  tools/Tessel3LogTool.qml
  tools/TimeOfDayTool.qml
  tools/ToolActionGroup.qml
  tools/ToolChartLoader.qml
  tools/ToolChartView.qml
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
