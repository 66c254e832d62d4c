# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the package's time stamps
# come from the source, not the clock, so that the same source gives the same bytes. cpack stamps
# every archive member (the .deb's own members, and every file of control.tar and data.tar) with
# SOURCE_DATE_EPOCH and writes its gzip headers without a time when that is set. It is the
# caller's, as Debian's tools take it; else the time of the source tree's last commit; else the
# date of the changelog's newest entry, for a source tree that is no git checkout.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
set(from "the caller")
if(epoch STREQUAL "")
  find_program(ZORVEN_GIT git)
  if(ZORVEN_GIT)
    # Only a repository whose top is this source tree: an unpacked source inside some other
    # checkout must not take that checkout's time.
    execute_process(
      COMMAND ${ZORVEN_GIT} -C "${CPACK_ZORVEN_SOURCE_DIR}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${CPACK_ZORVEN_SOURCE_DIR}" source)
      if(top STREQUAL source)
        execute_process(
          COMMAND ${ZORVEN_GIT} -C "${CPACK_ZORVEN_SOURCE_DIR}" log -1 --format=%ct
          OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(from "the last commit")
      endif()
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  execute_process(
    COMMAND dpkg-parsechangelog -l "${CPACK_ZORVEN_SOURCE_DIR}/packaging/changelog" -STimestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  set(from "the changelog's newest entry")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "source_date: no source date (SOURCE_DATE_EPOCH \"${epoch}\", from ${from})")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
message(STATUS "Package time stamps: SOURCE_DATE_EPOCH=${epoch}, from ${from}")
