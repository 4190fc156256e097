# What the tests that skip (a missing tool) or leave out a part of themselves say about it, shown at
# the end of CTest's output, where a passing or skipped test's own output is not.
#   cmake -DNOTES=DIR -DACTION=clear|print -P test_notes.cmake
# Before the tests, CTest clears DIR; each such test writes its reason to DIR/NAME.txt (the file
# that BLUEKEY_TEST_NOTE names for it); after them, CTest prints every reason.
if(ACTION STREQUAL "clear")
  file(REMOVE_RECURSE "${NOTES}")
  file(MAKE_DIRECTORY "${NOTES}")
elseif(ACTION STREQUAL "print")
  file(GLOB notes "${NOTES}/*.txt")
  list(SORT notes)
  foreach(note IN LISTS notes)
    get_filename_component(name "${note}" NAME_WLE)
    file(STRINGS "${note}" lines)
    foreach(line IN LISTS lines)
      message(NOTICE "${name}: ${line}")
    endforeach()
  endforeach()
endif()
