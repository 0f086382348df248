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

include(${CMAKE_CURRENT_LIST_DIR}/gtest_from_source.cmake)

if(WIN32 OR VANTOREL_TSAN)
  vantorel_gtest_from_source()
else()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
