# Turns the usage block that help2man leaves in DESCRIPTION (one indented paragraph per line of
# --help, long lines hyphenated) into a SYNOPSIS of its own, set line for line without filling,
# justification or hyphenation.
# Usage: cmake -DPAGE=<manual page> -P man_synopsis.cmake
file(READ "${PAGE}" page)
string(FIND "${page}" ".SS \"Usage:\"\n" start)
string(FIND "${page}" "\n.PP\n" end)
if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
  message(FATAL_ERROR "${PAGE}: no usage block found")
endif()
string(LENGTH ".SS \"Usage:\"\n" head_length)
math(EXPR body_start "${start} + ${head_length}")
math(EXPR body_length "${end} - ${body_start}")
string(SUBSTRING "${page}" ${body_start} ${body_length} usage)
string(REPLACE ".IP\n" "" usage "${usage}")
string(REGEX REPLACE "\\\\f[BRI]" "" usage "${usage}")
# The second line of a command is set in under its first.
string(REGEX REPLACE "\n\\[" "\n    [" usage "${usage}")
string(SUBSTRING "${page}" 0 ${start} before)
string(FIND "${before}" ".SH DESCRIPTION\n" description)
string(SUBSTRING "${before}" 0 ${description} head)
math(EXPR rest_start "${end} + 5")  # after "\n.PP\n"
string(SUBSTRING "${page}" ${rest_start} -1 rest)
file(WRITE "${PAGE}"
  "${head}.SH SYNOPSIS\n.nh\n.nf\n${usage}\n.fi\n.hy\n.SH DESCRIPTION\n${rest}")
