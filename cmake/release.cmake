# The release comes from the newest entry of doc/changelog, which is what Debian's tools read
# too: the package's name, its maintainer, and the date that the manual pages and the software
# centres' metadata carry. Its version has to be the project's, so that a release cannot go out under
# the previous entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog changelogLines)
list(GET changelogLines 0 newestEntry)
if(NOT newestEntry MATCHES "^([a-z0-9.+-]+) \\(([^)]+)\\) ")
  message(FATAL_ERROR "doc/changelog: the first line is not \"package (version) ...\": ${newestEntry}")
endif()
set(MELTRION_PACKAGE_NAME ${CMAKE_MATCH_1})
if(NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "doc/changelog's newest entry is version ${CMAKE_MATCH_2}, the project "
                      "is ${PROJECT_VERSION}: add an entry for this release")
endif()

# Dates there read "Tue, 22 Dec 2026 06:00:00 +0000"; the others want 2026-12-22.
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelogLines)
  if(line MATCHES "^ -- (.*>)  [A-Z][a-z][a-z], 0?([1-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(MELTRION_MAINTAINER ${CMAKE_MATCH_1})
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    list(FIND months ${CMAKE_MATCH_3} month)
    math(EXPR month "${month} + 1")
    break()
  endif()
endforeach()
if(NOT month)
  message(FATAL_ERROR "doc/changelog: the newest entry has no \" -- name <address>  date\" line")
endif()
foreach(field day month)
  if(${field} LESS 10)
    set(${field} 0${${field}})
  endif()
endforeach()
set(MELTRION_RELEASE_DATE ${year}-${month}-${day})
