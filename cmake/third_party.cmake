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

if(WIN32)
  # GoogleTest from Debian's source package, cross-built for the Windows-side tests.
  set(GTEST_SRC /usr/src/googletest)
  add_library(gtest_win STATIC
    ${GTEST_SRC}/googletest/src/gtest-all.cc
    ${GTEST_SRC}/googlemock/src/gmock-all.cc)
  target_include_directories(gtest_win SYSTEM BEFORE PUBLIC
    ${CMAKE_CURRENT_LIST_DIR}/gtest-mingw
    ${GTEST_SRC}/googletest/include
    ${GTEST_SRC}/googlemock/include)
  target_include_directories(gtest_win PRIVATE ${GTEST_SRC}/googletest ${GTEST_SRC}/googlemock)
  target_compile_options(gtest_win PRIVATE -w)
  add_library(gtest_win_main STATIC ${GTEST_SRC}/googletest/src/gtest_main.cc)
  target_link_libraries(gtest_win_main PUBLIC gtest_win)
  add_library(GTest::gtest ALIAS gtest_win)
  add_library(GTest::gmock ALIAS gtest_win)
  add_library(GTest::gtest_main ALIAS gtest_win_main)
else()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
