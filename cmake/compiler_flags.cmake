option(VANTOREL_WERROR "Treat warnings as errors" OFF)
option(VANTOREL_SANITIZE "Build native tests with address and undefined-behaviour sanitizers" OFF)

# Our own targets get warnings; third-party libraries do not.
function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTOREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Single-precision SSE arithmetic without contraction, so the DLL and the
# native tests compute the same bits.
if(WIN32)
  add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off)
  add_link_options(-static-libgcc -static-libstdc++ -static)
else()
  add_compile_options(-ffp-contract=off)
endif()

set(VANTOREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(vantorel_sanitize target)
  if(VANTOREL_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE ${VANTOREL_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${VANTOREL_SANITIZER_FLAGS})
  endif()
endfunction()
