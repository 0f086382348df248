# Third-party libraries, built from the Debian source packages that
# scripts/bootstrap unpacks outside the tree.
set(VANTOREL_DEPS "/opt/vantorel-deps" CACHE PATH "Where scripts/bootstrap put the third-party sources")

set(IMGUI_DIR "${VANTOREL_DEPS}/imgui")
set(ZYDIS_DIR "${VANTOREL_DEPS}/zydis")
set(ZYCORE_INCLUDE_DIR "${VANTOREL_DEPS}/zycore/usr/include")
foreach(dir IN ITEMS "${IMGUI_DIR}/imgui.cpp" "${ZYDIS_DIR}/src/Decoder.c" "${ZYCORE_INCLUDE_DIR}/Zycore")
  if(NOT EXISTS "${dir}")
    message(FATAL_ERROR "${dir} is missing: run scripts/bootstrap first")
  endif()
endforeach()

add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp
  ${IMGUI_DIR}/imgui_draw.cpp
  ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR})
# ImGui's own assertions catch misuse of its API; keep them in every build.
target_compile_options(imgui PRIVATE -UNDEBUG -w)
if(WIN32)
  target_link_libraries(imgui PUBLIC imm32)
endif()

file(GLOB ZYDIS_SOURCES ${ZYDIS_DIR}/src/*.c)
add_library(zydis STATIC ${ZYDIS_SOURCES})
target_include_directories(zydis SYSTEM PUBLIC ${ZYDIS_DIR}/include ${ZYCORE_INCLUDE_DIR})
target_include_directories(zydis PRIVATE ${ZYDIS_DIR}/src)
target_compile_definitions(zydis PUBLIC ZYDIS_STATIC_BUILD ZYCORE_STATIC_BUILD)
target_compile_options(zydis PRIVATE -w)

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

if(WIN32 OR VANTOREL_TSAN)
  vantorel_gtest_from_source()
else()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
