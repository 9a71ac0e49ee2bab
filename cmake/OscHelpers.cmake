# Every test is labelled with the folder its sources sit in below tests/,
# slashes written as dots: tests/core/kcl/test_x.cpp gives "core.kcl", so
# `ctest -L '^core'` runs the core library's tests. QML test folders named
# "qml" count for the folder around them. LABELS adds labels that cut across
# folders ("slow", "xserver", ...).

# osc_folder_label(<out-var> <file-or-folder>)
function(osc_folder_label out path)
  get_filename_component(abs ${path} ABSOLUTE)
  if(NOT IS_DIRECTORY ${abs})
    get_filename_component(abs ${abs} DIRECTORY)
  endif()
  get_filename_component(leaf ${abs} NAME)
  if(leaf STREQUAL "qml")
    get_filename_component(abs ${abs} DIRECTORY)
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${abs})
  if(rel MATCHES "^\\.\\." OR rel STREQUAL "")
    message(FATAL_ERROR "osc_folder_label: ${path} is not below tests/")
  endif()
  string(REPLACE "/" "." label "${rel}")
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# osc_label_test(<test> <file-or-folder> [<extra label>...])
# Labels a test registered with add_test by the folder of <file-or-folder>.
function(osc_label_test name path)
  osc_folder_label(label ${path})
  set_tests_properties(${name} PROPERTIES LABELS "${label};${ARGN}")
  # ctest starts the tests of highest cost first: a long test started last
  # would keep a machine of few cores waiting for it alone.
  if("slow" IN_LIST ARGN)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
  _osc_sanitizer_environment(${name})
endfunction()

# Under the sanitizers every test stops at the first report; the checkers skip
# the reports listed in tests/sanitizer/*.supp (Qt's own, each with the reason).
function(_osc_sanitizer_environment name)
  if(OSC_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/ubsan.supp")
  endif()
endfunction()

# osc_automoc_when_needed(<target> <source>...)
# Turns automoc off for an executable none of whose sources (nor the header
# beside each .cpp) declares a QObject, gadget or meta-object namespace: the
# moc scan of such a target finds nothing and costs a build step each.
function(osc_automoc_when_needed target)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "^\\$<")
      return()
    endif()
    get_filename_component(file ${source} ABSOLUTE)
    set(files ${file})
    if(file MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" header ${file})
      list(APPEND files ${header})
    endif()
    foreach(candidate IN LISTS files)
      if(EXISTS ${candidate})
        file(STRINGS ${candidate} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(meta)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  # uic, which the project does not use, would keep the scan step alive.
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
endfunction()

# What every test executable gets: no moc scan unless it needs one, and,
# when it needs the X server, a place in xserver_tests and the program built
# before it. The sanitizer pass runs no such test, so its tree builds them
# only when asked for by name.
function(_osc_test_executable_setup name sources labels)
  osc_automoc_when_needed(${name} ${sources})
  if("xserver" IN_LIST labels)
    add_dependencies(xserver_tests ${name})
    add_dependencies(${name} oscillarium)
    if(OSC_SANITIZE)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
endfunction()

# osc_add_gtest(<name> SOURCES <file>... [LABELS <label>...] [LIBS <target>...]
#               [DEFINES <NAME=value>...] [ENV <VAR=value>...])
# One GoogleTest executable registered as one ctest test, labelled by the
# folder of its first source. DEFINES are compile definitions of the test's
# own sources (fixture folders, tool paths).
function(osc_add_gtest name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS;DEFINES;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_DEFINES)
    target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  list(GET T_SOURCES 0 first)
  osc_label_test(${name} ${first} ${T_LABELS})
  if(T_ENV)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${T_ENV})
  endif()
  _osc_test_executable_setup(${name} "${T_SOURCES}" "${T_LABELS}")
endfunction()

# osc_add_benchmark(<name> SOURCES <file>... [LIBS <target>...])
# The executable is named bench_<name> so that `make bench` finds and runs it.
function(osc_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchratio)
  osc_automoc_when_needed(bench_${name} ${B_SOURCES})
endfunction()

# ---- Qt -------------------------------------------------------------------
# Everything below is called only when OSC_WITH_QT is on.

# osc_qml_module_at_root(<target>)
# Call right after qt_add_qml_module(<target> ... RESOURCE_PREFIX /). The
# module's qmldir stays at qrc:/<URI>/qmldir, where `import <URI>` finds it
# under the import path "qrc:/", but its documents are resolved from the
# resource root: the qmldir says "prefer :/", and files added later go to
# qrc:/<their alias>. With osc_add_qml_files the alias is the path from the
# project root, so the program's fixed URLs (qrc:/qml/MainWindow.qml,
# /qml/tabs/..., /qml/tools/...) name the module's own compiled documents.
# Qt 6.4 offers this only for modules on executables (NO_RESOURCE_TARGET_PATH);
# it is done here by rewriting the qmldir text before it is written, which
# happens at the end of the directory scope of qt_add_qml_module.
function(osc_qml_module_at_root target)
  get_target_property(prefix ${target} QT_QML_MODULE_RESOURCE_PREFIX)
  get_target_property(content ${target} _qt_internal_qmldir_content)
  if(NOT content MATCHES "\nprefer :${prefix}/\n")
    message(FATAL_ERROR "osc_qml_module_at_root: the qmldir of ${target} has no line "
                        "\"prefer :${prefix}/\"; this Qt lays out QML modules differently.")
  endif()
  string(REPLACE "\nprefer :${prefix}/\n" "\nprefer :/\n" content "${content}")
  set_target_properties(${target} PROPERTIES
    _qt_internal_qmldir_content "${content}"
    QT_QML_MODULE_RESOURCE_PREFIX "/")
  if(OSC_SANITIZE)
    # Sanitized, the documents run as byte code: the C++ that qmlcachegen
    # writes is Qt's, not ours to check, and instrumented it was half of every
    # test executable that links the module.
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()

# osc_add_qml_files(<target> [AT <folder>] FILES <file>...)
# Adds QML documents to the module of <target>, each at qrc:/ plus its path
# from the project root and registered under its file's base name. With AT,
# each lies at qrc:/<folder>/ plus its file name instead: test pages stand
# where the program looks for its own ("qml/tabs").
function(osc_add_qml_files target)
  cmake_parse_arguments(Q "" "AT" "FILES" ${ARGN})
  if(NOT Q_FILES)
    return()
  endif()
  set(files)
  foreach(f IN LISTS Q_FILES)
    # Relative to the list file that names them (an included one too).
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
    list(APPEND files ${abs})
    if(Q_AT)
      get_filename_component(name ${abs} NAME)
      set(alias ${Q_AT}/${name})
    else()
      file(RELATIVE_PATH alias ${PROJECT_SOURCE_DIR} ${abs})
    endif()
    set_source_files_properties(${abs} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES QT_RESOURCE_ALIAS ${alias})
  endforeach()
  qt_target_qml_sources(${target} QML_FILES ${files})
endfunction()

# osc_qmlcache_batches(<target>)
# Compiles the C++ that qmlcachegen writes for the documents of <target>, one
# file per document, in batches of sixteen, in every tree: each file spends
# four fifths of its compile time reading the same Qt headers, and, being
# generated, gains nothing from being compiled alone. Each file keeps to a
# namespace of its own, so a batch holds them side by side. The code is Qt's,
# not ours to change: it shadows its own lambda parameters, so the batches
# are built without that warning. Call after the module's documents are added.
function(osc_qmlcache_batches target)
  set(batch_size 16)
  get_target_property(sources ${target} SOURCES)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(generated)
  foreach(source IN LISTS sources)
    if(source MATCHES "/\\.rcc/qmlcache/.*\\.cpp$" AND NOT source MATCHES "_qmlcache_loader\\.cpp$")
      list(APPEND generated ${source})
    endif()
  endforeach()
  if(NOT generated)
    return()
  endif()
  set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  list(LENGTH generated count)
  set(first 0)
  set(number 0)
  while(first LESS count)
    set(content "// The documents' compiled code, ${batch_size} files at a time (osc_qmlcache_batches).\n")
    string(APPEND content "#pragma GCC diagnostic ignored \"-Wshadow\"\n")
    set(members)
    math(EXPR last "${first} + ${batch_size} - 1")
    if(last GREATER_EQUAL count)
      math(EXPR last "${count} - 1")
    endif()
    foreach(index RANGE ${first} ${last})
      list(GET generated ${index} member)
      list(APPEND members ${member})
      string(APPEND content "#include \"${member}\"\n")
    endforeach()
    set(batch ${binary_dir}/${target}_qmlcache_batch_${number}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS "${members}" SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${batch})
    math(EXPR first "${last} + 1")
    math(EXPR number "${number} + 1")
  endwhile()
endfunction()

# The environment of every Qt test: no display (the offscreen platform renders
# in software), a runtime folder of its own, mode 0700 as Qt expects, and a
# cache folder in the build tree, so that the QML disk cache of documents
# loaded from files (the tests' own) stays out of the user's home. The
# program's own documents run as compiled into it, as users run them.
function(_osc_qt_test_environment name)
  set(runtime ${CMAKE_BINARY_DIR}/tests/xdg-runtime)
  if(NOT EXISTS ${runtime})
    file(MAKE_DIRECTORY ${runtime})
    file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen" "XDG_RUNTIME_DIR=${runtime}" "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/tests/xdg-cache" ${ARGN})
endfunction()

# osc_add_qt_gtest(<name> SOURCES <file>... [LABELS <label>...] [LIBS <target>...]
#                  [DEFINES <NAME=value>...] [ENV <VAR=value>...])
# A GoogleTest executable whose main creates a QApplication first (tests/support).
function(osc_add_qt_gtest name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS;DEFINES;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qtgtestmain)
  if(T_DEFINES)
    target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  list(GET T_SOURCES 0 first)
  osc_label_test(${name} ${first} ${T_LABELS})
  _osc_qt_test_environment(${name} ${T_ENV})
  _osc_test_executable_setup(${name} "${T_SOURCES}" "${T_LABELS}")
endfunction()

# osc_add_qml_test(<name> INPUT <dir-or-file> [STAGED] [LABELS <label>...] [ENV <VAR=value>...])
# Runs the tst_*.qml files of a folder (or one file) with the Qt Quick Test
# runner of tests/support, which imports the modules "Oscillarium" and
# "OscillariumTest". STAGED starts the application as the program does, in a
# program folder and home of the test's own (tests/support/StagedProgram.h).
function(osc_add_qml_test name)
  cmake_parse_arguments(T "STAGED" "INPUT" "LABELS;ENV" ${ARGN})
  get_filename_component(input ${T_INPUT} ABSOLUTE)
  set(staged)
  if(T_STAGED)
    set(staged -staged)
  endif()
  add_test(NAME ${name} COMMAND osc_qmltest_runner ${staged} -input ${input})
  osc_label_test(${name} ${input} ${T_LABELS})
  _osc_qt_test_environment(${name} ${T_ENV})
endfunction()

# osc_program_data(<target> FROM <folder>)
# Copies every file below <folder> into the output folder of the program
# <target>, keeping the paths below <folder>, so that the program finds its
# data files beside itself when it runs from the build tree. A changed file
# is copied again at the next build.
function(osc_program_data target)
  cmake_parse_arguments(D "" "FROM" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${D_FROM} ${D_FROM}/*)
  set(outputs)
  foreach(f IN LISTS files)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${f})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${D_FROM}/${f} ${out}
      DEPENDS ${D_FROM}/${f}
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target}_data DEPENDS ${outputs})
  add_dependencies(${target} ${target}_data)
endfunction()
