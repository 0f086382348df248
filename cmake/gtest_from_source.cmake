# GoogleTest from Debian's source package, built with the project's own flags:
# cross-built for the Windows-side tests, and natively under ThreadSanitizer.
function(vantorel_gtest_from_source)
  set(GTEST_SRC /usr/src/googletest)
  add_library(gtest_src STATIC
    ${GTEST_SRC}/googletest/src/gtest-all.cc
    ${GTEST_SRC}/googlemock/src/gmock-all.cc)
  target_include_directories(gtest_src SYSTEM BEFORE PUBLIC ${GTEST_SRC}/googletest/include
                                                            ${GTEST_SRC}/googlemock/include)
  if(WIN32)
    # Ahead of GoogleTest's own headers: our port settings for mingw.
    target_include_directories(gtest_src SYSTEM BEFORE PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gtest-mingw)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(gtest_src PUBLIC Threads::Threads)
  endif()
  target_include_directories(gtest_src PRIVATE ${GTEST_SRC}/googletest ${GTEST_SRC}/googlemock)
  target_compile_options(gtest_src PRIVATE -w)
  add_library(gtest_src_main STATIC ${GTEST_SRC}/googletest/src/gtest_main.cc)
  target_link_libraries(gtest_src_main PUBLIC gtest_src)
  add_library(GTest::gtest ALIAS gtest_src)
  add_library(GTest::gmock ALIAS gtest_src)
  add_library(GTest::gtest_main ALIAS gtest_src_main)
endfunction()
