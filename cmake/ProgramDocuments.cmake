# The documents the build makes beside the program, in its output folder as
# in an installed copy: the user's guide (a PDF made from the Markdown of
# docs/users-guide by the developer tool guide-pdf) and the credits folder
# (the licence texts of the third-party software the program ships, copied
# from the system's Debian packages by CopyCredits.cmake).

set(_osc_documents_dir ${CMAKE_CURRENT_LIST_DIR})

# Under the sanitizers a build tool stops at its first report, as the tests
# do; the reports of Qt's own code are skipped as in the tests.
function(_osc_tool_command out)
  if(OSC_SANITIZE)
    set(${out} ${CMAKE_COMMAND} -E env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/ubsan.supp"
      PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# osc_program_guide(<target> OUTPUT <path below the output folder> TITLE <text>
#                   FROM <folder>)
# Makes the PDF from the chapters <folder>/*.md, in the order of their names,
# with the pictures <folder>/*.png beside them; "@VERSION@" in a chapter
# becomes the project's version. Built with <target>.
function(osc_program_guide target)
  cmake_parse_arguments(G "" "OUTPUT;TITLE;FROM" "" ${ARGN})
  file(GLOB chapters CONFIGURE_DEPENDS ${G_FROM}/*.md)
  file(GLOB pictures CONFIGURE_DEPENDS ${G_FROM}/*.png)
  if(NOT chapters)
    message(FATAL_ERROR "osc_program_guide: no chapters (*.md) in ${G_FROM}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${G_OUTPUT})
  get_filename_component(folder ${out} DIRECTORY)
  _osc_tool_command(run)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${run} $<TARGET_FILE:guide-pdf> --output ${out} --title ${G_TITLE}
            --define VERSION=${PROJECT_VERSION} ${chapters}
    DEPENDS guide-pdf ${chapters} ${pictures}
    COMMENT "Writing the user's guide ${G_OUTPUT}"
    VERBATIM)
  add_custom_target(${target}_guide DEPENDS ${out})
  add_dependencies(${target} ${target}_guide)
endfunction()

# osc_program_credits(<target> FOLDER <name> COMPONENTS <file>|<package>|<what>...)
# Fills <name>/ of the output folder, when <target> is built, with one file
# per component (the copyright file of the Debian package <package>, as
# <file>), the common licences those files refer to (in licenses/) and an
# index, README.txt. A package whose copyright file is missing stops the
# configuration, and the build when it is gone by then.
function(osc_program_credits target)
  cmake_parse_arguments(C "" "FOLDER" "COMPONENTS" ${ARGN})
  set(list_text "")
  set(sources "")
  foreach(component IN LISTS C_COMPONENTS)
    string(REPLACE "|" ";" fields "${component}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
      message(FATAL_ERROR "osc_program_credits: \"${component}\" is not <file>|<package>|<what>")
    endif()
    list(GET fields 1 package)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
      message(FATAL_ERROR "The credits need ${copyright}, the licence of the Debian package "
                          "${package}: install it (scripts/install-deps.sh).")
    endif()
    list(APPEND sources ${copyright})
    string(APPEND list_text "${component}\n")
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${C_FOLDER}.list)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${list_text}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${C_FOLDER})
  add_custom_command(OUTPUT ${out}/README.txt
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUTPUT=${out} -DVERSION=${PROJECT_VERSION}
            -P ${_osc_documents_dir}/CopyCredits.cmake
    DEPENDS ${list_file} ${_osc_documents_dir}/CopyCredits.cmake ${sources}
    COMMENT "Copying the licences of the third-party software into ${C_FOLDER}/"
    VERBATIM)
  add_custom_target(${target}_credits DEPENDS ${out}/README.txt)
  add_dependencies(${target} ${target}_credits)
endfunction()
