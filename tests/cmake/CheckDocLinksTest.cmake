# The link check (cmake/CheckDocLinks.cmake) on small trees: links to files
# and headings that are there pass, a link to a missing file or heading fails
# and names the file that holds it, whether the link is in README.md, in
# docs/ or in a folder's README.md. Last, the project's own tree passes. Run
# as a script:
#
#   cmake -DKT_SOURCE_DIR=<project> -DKT_WORK_DIR=<scratch folder> -P CheckDocLinksTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckCase.cmake)

set(check ${KT_SOURCE_DIR}/cmake/CheckDocLinks.cmake)
# file holding the link | the link | 0 passes, 1 fails. Every tree also holds
# docs/a.md with the heading "## The site's requests, in short".
set(cases
    "README.md|docs/a.md|0"
    "README.md|docs/b.md|1"
    "README.md|docs/a.md#the-sites-requests-in-short|0"
    "README.md|docs/a.md#the-sites-requests|1"
    "README.md|https://example.org/nowhere.md|0"
    "README.md|#a-heading|0"
    "README.md|#no-heading|1"
    "docs/b.md|a.md|0"
    "docs/b.md|docs/a.md|1"
    "docs/b.md|../README.md#a-heading|0"
    "store/README.md|../docs/a.md|0"
    "store/README.md|docs/a.md|1"
)

set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 link)
    list(GET fields 2 expected)
    set(tree ${KT_WORK_DIR}/tree)
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/README.md "# Top\n\n## A heading\n")
    file(WRITE ${tree}/docs/a.md "# A\n\n## The site's requests, in short\n")
    file(APPEND ${tree}/${file} "\nSee [there](${link}).\n")
    kt_check_case(${tree} ${check} "${file} linking to \"${link}\"" ${expected} "${file}: ")
endforeach()
file(REMOVE_RECURSE ${KT_WORK_DIR}/tree)

execute_process(COMMAND ${CMAKE_COMMAND} -DKT_ROOT=${KT_SOURCE_DIR} -P ${check}
                RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(SEND_ERROR "the project's documents hold links that lead nowhere:\n${output}")
    math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} link check case(s) failed")
endif()
