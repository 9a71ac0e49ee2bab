# cmake -DLIST=<file> -DOUTPUT=<folder> -DVERSION=<version> -P CopyCredits.cmake
#
# Writes the credits folder afresh: for each line "<file>|<package>|<what>"
# of LIST the copyright file of the Debian package, as <file>; the common
# licences those files refer to ("/usr/share/common-licenses/<name>") as
# licenses/<name>.txt; and README.txt, the index. Anything missing fails.

foreach(variable LIST OUTPUT VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CopyCredits.cmake: -D${variable}=... is missing")
  endif()
endforeach()

file(STRINGS ${LIST} components)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/licenses)

set(rows "")
set(licenses "")
foreach(component IN LISTS components)
  string(REPLACE "|" ";" fields "${component}")
  list(GET fields 0 name)
  list(GET fields 1 package)
  list(GET fields 2 what)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "The credits need ${copyright}, the licence of the Debian package ${package}.")
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "The credits need the Debian package ${package}, which dpkg-query does not know.")
  endif()
  file(COPY_FILE ${copyright} ${OUTPUT}/${name})

  file(READ ${copyright} text)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]+" references "${text}")
  foreach(reference IN LISTS references)
    string(REGEX REPLACE "^/usr/share/common-licenses/" "" licence "${reference}")
    string(REGEX REPLACE "\\.+$" "" licence "${licence}")
    list(APPEND licenses ${licence})
  endforeach()

  string(LENGTH "${what}" width)
  math(EXPR pad "58 - ${width}")
  if(pad LESS 1)
    set(pad 1)
  endif()
  string(REPEAT " " ${pad} spaces)
  string(APPEND rows "${what}${spaces}${name}\n    Debian package ${package} ${version}\n")
endforeach()

list(REMOVE_DUPLICATES licenses)
list(SORT licenses)
set(licence_rows "")
foreach(licence IN LISTS licenses)
  set(text /usr/share/common-licenses/${licence})
  if(NOT EXISTS ${text})
    message(FATAL_ERROR "The credits need ${text}, which a licence notice refers to.")
  endif()
  file(COPY_FILE ${text} ${OUTPUT}/licenses/${licence}.txt)
  string(APPEND licence_rows "    licenses/${licence}.txt\n")
endforeach()

file(WRITE ${OUTPUT}/README.txt
"Third-party software in Oscillarium ${VERSION}

Oscillarium is built with the software below and ships it with the program.
Each file of this folder holds the copyright notices and the licence terms of
one component, as its Debian package states them. Where such a notice refers
to a licence text in \"/usr/share/common-licenses/<name>\", the text is in
this folder as \"licenses/<name>.txt\".

Component                                                 File
${rows}
Licence texts:
${licence_rows}")
