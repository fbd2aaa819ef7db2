# Libraries of the Windows build, compiled from Debian's sources.
enable_language(C)

# GoogleTest from the googletest package's sources.
set(VELDMOR_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(VELDMOR_TESTS)
  if(NOT EXISTS ${VELDMOR_GOOGLETEST_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${VELDMOR_GOOGLETEST_DIR}: install Debian's googletest package")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELDMOR_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    # The framework's own speed does not matter to the tests: compiled
    # lightly, gtest-all.cc takes half the time.
    target_compile_options(${t} PRIVATE -O1 -g0)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()

# The lhasa library from Debian's lhasa source package, fetched by
# scripts/fetch-lhasa-source.sh (with Debian's apt-get source).
set(VELDMOR_LHASA_SOURCE_DIR ${CMAKE_BINARY_DIR}/lhasa-source CACHE PATH "Where Debian's lhasa source package is unpacked")
file(GLOB VELDMOR_LHASA_TREE LIST_DIRECTORIES true ${VELDMOR_LHASA_SOURCE_DIR}/lhasa-*/lib)
if(NOT VELDMOR_LHASA_TREE)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-lhasa-source.sh ${VELDMOR_LHASA_SOURCE_DIR}
                  RESULT_VARIABLE fetched)
  file(GLOB VELDMOR_LHASA_TREE LIST_DIRECTORIES true ${VELDMOR_LHASA_SOURCE_DIR}/lhasa-*/lib)
  if(NOT fetched EQUAL 0 OR NOT VELDMOR_LHASA_TREE)
    message(FATAL_ERROR "Debian's lhasa source package is needed in ${VELDMOR_LHASA_SOURCE_DIR} (scripts/fetch-lhasa-source.sh)")
  endif()
endif()
list(GET VELDMOR_LHASA_TREE 0 VELDMOR_LHASA_LIB_DIR)
# The library's own source list (lib/Makefile.am); the decoders'
# shared parts (bit_stream_reader.c, tree_decode.c, ...) are included by them.
set(VELDMOR_LHASA_FILES
  crc16.c ext_header.c lha_arch_unix.c lha_arch_win32.c lha_decoder.c lha_endian.c
  lha_file_header.c lha_input_stream.c lha_basic_reader.c lha_reader.c macbinary.c
  null_decoder.c lh1_decoder.c lh5_decoder.c lh6_decoder.c lh7_decoder.c lhx_decoder.c
  lz5_decoder.c lzs_decoder.c pm1_decoder.c pm2_decoder.c)
list(TRANSFORM VELDMOR_LHASA_FILES PREPEND ${VELDMOR_LHASA_LIB_DIR}/)
add_library(veldmor_lhasa STATIC ${VELDMOR_LHASA_FILES})
target_include_directories(veldmor_lhasa PRIVATE ${VELDMOR_LHASA_LIB_DIR}
                           PUBLIC ${VELDMOR_LHASA_LIB_DIR}/public)
set_target_properties(veldmor_lhasa PROPERTIES C_STANDARD 99)
