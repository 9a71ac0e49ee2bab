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
osc_add_qml_files(app FILES
  BasicTab.qml
  Console.qml
  MainWindow.qml
  menus/InWindowMenuBar.qml
  menus/MenuSet.qml
  menus/MenuSetItem.qml
  menus/MenuSetMenu.qml
  menus/MenuSetRows.qml
  menus/MenuSetSeparator.qml
  menus/NativeMenuBar.qml
  SessionTabButton.qml
  StatusBar.qml
  TabContainer.qml
  TabLoader.qml
  tabs/TabDevice.qml
  tabs/TabFile.qml
  tabs/TabOverview.qml
  tabs/TabPreferences.qml
  tabs/TabStart.qml
)
