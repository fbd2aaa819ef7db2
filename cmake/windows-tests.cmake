# The tests of the Windows build: the portable ones and the Windows ones
# (tests/*/win/ and *_win_test.cpp).
# They run as one GoogleTest program under wine (CMAKE_CROSSCOMPILING_EMULATOR),
# once with a Western and once with a Japanese system code page (all but
# the suites that no code page touches), each run in shards.
set(VELDMOR_PORTABLE_TESTS
  comms/craft_dat_air_test.cpp
  comms/craft_dat_test.cpp
  config/config_loader_test.cpp
  config/file_pattern_test.cpp
  config/file_rule_sections_test.cpp
  config/keybind_section_test.cpp
  config/option_section_test.cpp
  config/title_section_test.cpp
  driver/busy_target_test.cpp
  driver/command_line_test.cpp
  driver/locator_test.cpp
  driver/path_entries_test.cpp
  driver/old_pc_path_hints_test.cpp
  driver/veldmor_program_test.cpp
  e2e/sample_listing_test.cpp
  e2e/sample_run_texts_test.cpp
  e2e/sample_site.cpp
  hardening/bad_input_test.cpp
  index/archived_site.cpp
  index/archiver_command_test.cpp
  index/command_template_test.cpp
  index/index_editor_texts_test.cpp
  index/index_file_reading_test.cpp
  index/index_header_test.cpp
  index/index_listing_test.cpp
  index/round_trip_dates_test.cpp
  index/round_trip_kill_test.cpp
  index/run_locks_test.cpp
  index/signboard_title_texts_test.cpp
  index/unpack_members_test.cpp
  index/unpack_other_name_test.cpp
  index/work_dir_lock_test.cpp
  index/working_copy_test.cpp
  lzh/lh5_encoder_test.cpp
  lzh/lzh_bomb.cpp
  lzh/lzh_fixtures.cpp
  lzh/lzh_handmade.cpp
  lzh/lzh_header_test.cpp
  lzh/lzh_reader_test.cpp
  lzh/lzh_writer_test.cpp
  lzh/member_names_shown_test.cpp
  lzh/veldmor_lzh_extract_test.cpp
  lzh/veldmor_lzh_program_test.cpp
  platform/command_test.cpp
  platform/command_words_test.cpp
  platform/console_encoding_test.cpp
  platform/console_table_test.cpp
  platform/dir_lock_test.cpp
  platform/dos_device_name_test.cpp
  platform/dos_files_test.cpp
  platform/held_file_bytes_test.cpp
  platform/dos_path_test.cpp
  platform/dos_search_test.cpp
  platform/dos_wildcard_test.cpp
  platform/fault_hook_test.cpp
  platform/host_path_split_test.cpp
  platform/host_path_test.cpp
  platform/program_file_test.cpp
  platform/suite_paths_test.cpp
  support/child_run.cpp
  support/dialogue_texts.cpp
  support/file_bytes.cpp
  support/test_main.cpp
  support/test_support.cpp
  text/char_class_test.cpp
  text/escaped_text_test.cpp
  text/leading_decimal_test.cpp
  text/little_endian_test.cpp
  text/sjis_texts_test.cpp
  text/text_lines_test.cpp)
set(kept)
foreach(f ${VELDMOR_TEST_SOURCES})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${f})
  if(rel IN_LIST VELDMOR_PORTABLE_TESTS OR (rel MATCHES "(^|/)win/|_win_test\\.cpp$" AND NOT rel MATCHES "win/(print_args|stop_hold)\\.cpp$"))
    list(APPEND kept ${f})
  endif()
endforeach()
set(VELDMOR_TEST_SOURCES ${kept})

# The sample installation of the whole-run tests (tests/e2e/sample_site.cpp),
# written at build time by the sample generator of the Linux build; each test
# copies it.
set(VELDMOR_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH "The Linux build, whose tools/make_sample writes the tests' sample")

# A generated ja_JP locale gives wine the Japanese code page (932).
set(VELDMOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The wine prefix of the tests")
set(VELDMOR_WINE_LOCALES ${CMAKE_BINARY_DIR}/locale CACHE PATH "Generated locales for wine")

# Cases of the portable files that need a POSIX shell.
set(VELDMOR_POSIX_ONLY_CASES VeldmorProgram.FailedStoreIsReportedAndEndsWithCode2
  VeldmorProgram.ArgumentsTypedInTheConsolesCodesetNameTheShiftJisFiles)
# Suites and cases that run in the Western code page only: their file names
# are ASCII and what they read and write are bytes (the console of the runs
# is VELDMOR_CONSOLE=sjis), the same in every code page.
set(VELDMOR_CODE_PAGE_FREE_SUITES
  SampleListing.* SampleRun.*
  ArchiverCommand.* ArchivedIndex.* CommandRun.* HostPath.* RoundTripDates.* RunLocks.* CheckLzhArchive.* DamagedArchive.* DirLock.*
  DosDateTime.* Editor.* EditorTexts.* HandleCount.*
  LevelsAndMethods/JlhaArchives.* Lh5Encoder.* LooksLikeLzh.* LyingArchiver.* LzhCrc16.* LzhMemberBytes.* NextRun.*
  LzhRecordedCrc.* ReadingArchived.* Steps/RoundTripKill.* UpdatedLzhArchive.* VeldmorLzh.*
  VeldmorLzhFails.* StoppedRun.* WorkDirLock.*
  BadInput.ConfigurationFiles BadInput.CraftDatCutAtManyOffsets BadInput.HeaderTextFieldsWithoutNul
  BadInput.StandardInputEndsAtEveryPrompt BadInput.TypedLinesLongOrWithNul
  VeldmorProgram.EachTargetIsMatchedAgainstTheRulesOnItsOwn VeldmorProgram.TargetBeginningWithADashGoesToTheArchiverAsAPath
  OldPcPathHints.ATargetWithADriveAndARelativeRestStartsFromTheCurrentDirectory)
# Shards of each run (the Western one runs more tests).
set(VELDMOR_WESTERN_SHARDS 4 CACHE STRING "Shards of the Western run of the Windows tests")
set(VELDMOR_JAPANESE_SHARDS 2 CACHE STRING "Shards of the Japanese run of the Windows tests")

function(veldmor_windows_test_runs)
  # The child of the command tests, which prints the arguments it got.
  add_executable(veldmor_print_args ${PROJECT_SOURCE_DIR}/tests/platform/win/print_args.cpp)
  add_dependencies(veldmor_tests veldmor_print_args)
  # The stop-event hold, tried on a real console by tests/e2e/wine_console_run.sh.
  add_executable(veldmor_stop_hold ${PROJECT_SOURCE_DIR}/tests/platform/win/stop_hold.cpp)
  target_link_libraries(veldmor_stop_hold PRIVATE veldmor_core)
  add_dependencies(veldmor_tests veldmor_stop_hold)
  target_compile_definitions(veldmor_tests PRIVATE
    VELDMOR_PRINT_ARGS="Z:$<TARGET_FILE:veldmor_print_args>")
  set(sample ${CMAKE_BINARY_DIR}/sample-template)
  add_custom_command(OUTPUT ${sample}.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${sample}
    COMMAND ${VELDMOR_LINUX_BUILD}/tools/make_sample ${sample}
    COMMAND ${CMAKE_COMMAND} -E touch ${sample}.made
    DEPENDS ${VELDMOR_LINUX_BUILD}/tools/make_sample
    COMMENT "Writing the sample of the whole-run tests")
  add_custom_target(veldmor_sample_template DEPENDS ${sample}.made)
  add_dependencies(veldmor_tests veldmor_sample_template)
  target_compile_definitions(veldmor_tests PRIVATE VELDMOR_SAMPLE_TEMPLATE="Z:${sample}")
  set(common WINEPREFIX=${VELDMOR_WINE_PREFIX} WINEDEBUG=-all
      VELDMOR_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR})
  list(JOIN VELDMOR_POSIX_ONLY_CASES ":" posix_only)
  list(JOIN VELDMOR_CODE_PAGE_FREE_SUITES ":" code_page_free)
  # The suites whose runs must end within the lock's wait while another run
  # waits for them (a run under wine starts several programs) run alone,
  # after the shards, so that the shards' programs do not slow them.
  set(lock_suites "WorkDirLock.*:RunLocks.*")
  set(western_filter --gtest_filter=-${posix_only}:${lock_suites})
  set(japanese_filter --gtest_filter=-${posix_only}:${code_page_free})
  # Each run in shards that ctest runs side by side: most of the time under
  # wine goes into starting programs and waiting for them.
  foreach(run western japanese)
    if(run STREQUAL western)
      set(environment "${common};LC_ALL=C.UTF-8;VELDMOR_EXPECT_ACP=1252")
      set(shards ${VELDMOR_WESTERN_SHARDS})
    else()
      set(environment "${common};LOCPATH=${VELDMOR_WINE_LOCALES};LC_ALL=ja_JP.UTF-8;VELDMOR_EXPECT_ACP=932")
      set(shards ${VELDMOR_JAPANESE_SHARDS})
    endif()
    foreach(shard RANGE 1 ${shards})
      math(EXPR index "${shard} - 1")
      set(name windows_tests_${run}_${shard}of${shards})
      add_test(NAME ${name} COMMAND veldmor_tests ${${run}_filter})
      set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT
        "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endforeach()
  add_test(NAME windows_tests_western_locks COMMAND veldmor_tests --gtest_filter=${lock_suites}-${posix_only})
  set_tests_properties(windows_tests_western_locks PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE ENVIRONMENT
    "${common};LC_ALL=C.UTF-8;VELDMOR_EXPECT_ACP=1252")
endfunction()
