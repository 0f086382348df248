# The map tool's tests in the windows-map preset, run under 64-bit Wine
# (cmake/windows-map/wine64-run, the preset's emulator). build_safety_test
# (POSIX processes and signals) and build_test (links, modes, the shell)
# stay Linux-only.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

add_executable(map_tests
  capture/geometry_test.cpp capture/pyramid_test.cpp
  page/manifest_test.cpp page/markers_test.cpp
  build/build_estimate_test.cpp build/png_writer_test.cpp build/stitch_test.cpp
  view/view_labels_test.cpp view/view_test.cpp
  commands/bare_form_test.cpp commands/check_test.cpp platform/file_system_test.cpp
  support/test_capture.cpp support/test_tool_win.cpp support/test_main.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/map_checker.cpp)
target_include_directories(map_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(map_tests PRIVATE vantorel_map_core GTest::gtest GTest::gmock PkgConfig::PNG)
vantorel_warnings(map_tests)
# Wine reaches a host path through its drive Z:, the host's /.
target_compile_definitions(map_tests PRIVATE VANTOREL_MAP_BINARY="Z:$<TARGET_FILE:vantorel-map>")
add_dependencies(map_tests vantorel-map)
# One Wine session for all of them: Wine starts in seconds, so the suite is
# one test (GoogleTest lists each case and its outcome in the output), in a
# persistent server that the fixture starts and stops.
add_test(NAME wine64_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} -p)
add_test(NAME wine64_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} -k)
set_tests_properties(wine64_start PROPERTIES FIXTURES_SETUP wine64)
set_tests_properties(wine64_stop PROPERTIES FIXTURES_CLEANUP wine64)
add_test(NAME windows_map_unit_tests COMMAND map_tests)
set_tests_properties(windows_map_unit_tests PROPERTIES LABELS windows-map FIXTURES_REQUIRED wine64 TIMEOUT 900)

# The same capture built by vantorel-map.exe under Wine and by the Linux
# build: map.json and the stitched images must be equal.
set(VANTOREL_MAP_E2E_CAPTURE ${PROJECT_SOURCE_DIR}/build/windows/tests/e2e/two_levels/Vantorel/MP_Sim
  CACHE PATH "Level folder of a two-level capture of the simulated game")
set(VANTOREL_LINUX_MAP_TOOL ${PROJECT_SOURCE_DIR}/build/native/vantorel-map
  CACHE FILEPATH "The Linux build of vantorel-map (native preset) the Windows build is compared with")
add_test(NAME windows_map_build_matches_linux
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_build_matches_linux.sh ${VANTOREL_LINUX_MAP_TOOL}
    $<TARGET_FILE:vantorel-map> ${CMAKE_CROSSCOMPILING_EMULATOR} ${VANTOREL_MAP_E2E_CAPTURE}
    ${CMAKE_CURRENT_BINARY_DIR}/build-matches-linux)
set_tests_properties(windows_map_build_matches_linux PROPERTIES LABELS windows-map-e2e TIMEOUT 600
  FIXTURES_REQUIRED wine64)

# Drives, two builds at once and Ctrl+C under Wine, on a capture the native
# benchmark's writer makes (the native preset builds it).
set(VANTOREL_MAP_BENCH_CAPTURE ${PROJECT_SOURCE_DIR}/build/native/bench/map_bench_capture
  CACHE FILEPATH "The native build's benchmark capture writer (map_bench_capture)")
add_test(NAME windows_map_drives_and_stops
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_drives_and_stops.sh ${VANTOREL_MAP_BENCH_CAPTURE}
    $<TARGET_FILE:vantorel-map> ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_CURRENT_BINARY_DIR}/drives-and-stops)
set_tests_properties(windows_map_drives_and_stops PROPERTIES LABELS windows-map-e2e TIMEOUT 300
  FIXTURES_REQUIRED wine64)

# Started as Explorer starts it for a dropped folder, in a console of its
# own (on the virtual display, which a new console window needs under Wine):
# the bare form waits for a key after its build and exits once one comes.
add_executable(own_console_check e2e/own_console_check_win.cpp)
target_link_options(own_console_check PRIVATE -municode)
vantorel_warnings(own_console_check)
add_dependencies(own_console_check vantorel-map)
add_test(NAME windows_map_waits_in_its_own_console
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} -d $<TARGET_FILE:own_console_check> Z:$<TARGET_FILE:vantorel-map>
    Z:${VANTOREL_MAP_E2E_CAPTURE} Z:${CMAKE_CURRENT_BINARY_DIR}/own-console)
set_tests_properties(windows_map_waits_in_its_own_console PROPERTIES LABELS windows-map-e2e TIMEOUT 300
  FIXTURES_REQUIRED wine64)

# Paths past 300 characters (check, build, Ctrl+C), \\?\ paths and map
# folders named outside ASCII, on the benchmark's capture writer's captures.
add_test(NAME windows_map_long_paths
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_long_paths.sh ${VANTOREL_MAP_BENCH_CAPTURE}
    $<TARGET_FILE:vantorel-map> ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_CURRENT_BINARY_DIR}/long-paths)
set_tests_properties(windows_map_long_paths PROPERTIES LABELS windows-map-e2e TIMEOUT 300
  FIXTURES_REQUIRED wine64)
