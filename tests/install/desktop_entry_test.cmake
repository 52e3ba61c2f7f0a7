# The Exec and TryExec values written for program paths that need escaping.
# Run: cmake -DSOURCE_DIR=<repo> -P desktop_entry_test.cmake
include("${SOURCE_DIR}/install/DesktopEntry.cmake")

function(expect_exec path expected)
  qurve_desktop_exec_arg(got "${path}")
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "Exec for [${path}]: got [${got}], want [${expected}]")
  endif()
endfunction()

# path                          Exec value
expect_exec([=[/usr/bin/qurve]=]      [=[/usr/bin/qurve]=])
expect_exec([=[qurve]=]               [=[qurve]=])
expect_exec([=[/home/a b/qurve]=]     [=["/home/a b/qurve"]=])
expect_exec([=[/w/100%/qurve]=]       [=[/w/100%%/qurve]=])
expect_exec([=[/w/it's/qurve]=]       [=["/w/it's/qurve"]=])
expect_exec([=[/w/a;b/qurve]=]        [=["/w/a;b/qurve"]=])
expect_exec([=[/w/a$b/qurve]=]        [=["/w/a\\$b/qurve"]=])
expect_exec([=[/w/a"b/qurve]=]        [=["/w/a\\"b/qurve"]=])
expect_exec([=[/w/a`b/qurve]=]        [=["/w/a\\`b/qurve"]=])
expect_exec([=[/w/a\b/qurve]=]        [=["/w/a\\\\b/qurve"]=])
expect_exec([=[/w/50% off/qurve]=]    [=["/w/50%% off/qurve"]=])

# TryExec is a plain string: only the backslash is escaped.
qurve_desktop_string(got [=[/w/a\b c/qurve]=])
if(NOT got STREQUAL [=[/w/a\\b c/qurve]=])
  message(SEND_ERROR "TryExec: got [${got}]")
endif()
