# Writing the program's desktop entry (freedesktop.org Desktop Entry format).
#
# Included, it offers the functions below. Run as a script, it writes one
# entry:
#   cmake -DTEMPLATE=qurve.desktop.in -DOUTPUT=qurve.desktop -DEXEC=/path/qurve
#         -P DesktopEntry.cmake
# or with -DEXEC_FILE=<file holding the path> in place of -DEXEC.

# qurve_desktop_string(OUT TEXT): TEXT as the value of a string key. A
# backslash and the control characters are written as escapes.
function(qurve_desktop_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# True when ARG holds a character that an Exec argument may carry only inside
# double quotes.
function(_qurve_exec_needs_quotes out arg)
  string(ASCII 9 tab)
  set(reserved " ${tab}\n\"'\\><~|&;$*?#()`")
  string(LENGTH "${reserved}" count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${reserved}" ${i} 1 c)
    string(FIND "${arg}" "${c}" at)
    if(at GREATER -1)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# qurve_desktop_exec_arg(OUT ARG): ARG as one argument of the Exec key. A
# percent sign is doubled (a single one starts a field code); an argument with
# a reserved character is double-quoted, with ", `, $ and \ escaped inside the
# quotes. The string escapes apply on top, so a literal backslash in a quoted
# argument ends up as four.
function(qurve_desktop_exec_arg out arg)
  string(REPLACE "%" "%%" arg "${arg}")
  _qurve_exec_needs_quotes(quote "${arg}")
  if(quote)
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  qurve_desktop_string(arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# qurve_write_desktop_entry(TEMPLATE OUTPUT EXEC): the entry whose program is
# EXEC, a path or a name looked up on PATH.
function(qurve_write_desktop_entry template output exec)
  qurve_desktop_exec_arg(QURVE_DESKTOP_EXEC "${exec}")
  qurve_desktop_string(QURVE_DESKTOP_TRYEXEC "${exec}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED EXEC_FILE)
    file(READ "${EXEC_FILE}" EXEC)
  endif()
  if(NOT DEFINED TEMPLATE OR NOT DEFINED OUTPUT OR NOT DEFINED EXEC)
    message(FATAL_ERROR "DesktopEntry.cmake needs -DTEMPLATE, -DOUTPUT and -DEXEC")
  endif()
  qurve_write_desktop_entry("${TEMPLATE}" "${OUTPUT}" "${EXEC}")
endif()
