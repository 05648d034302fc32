# Golden CLI tests: one ctest entry per area folder under tests/golden.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB golden_areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/golden/*)
foreach(area ${golden_areas})
  if(IS_DIRECTORY ${area})
    get_filename_component(area_name ${area} NAME)
    add_test(NAME golden_${area_name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/golden.py $<TARGET_FILE:vorn> ${area})
    set_tests_properties(golden_${area_name} PROPERTIES LABELS golden)
  endif()
endforeach()

# Run tests: programs built by vorn and by gcc must behave the same.
set(VORN_RUN_TARGETS "x86_64;aarch64;riscv64" CACHE STRING "Targets the run tests build for")
foreach(target ${VORN_RUN_TARGETS})
  add_test(NAME run_${target}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/run.py $<TARGET_FILE:vorn>
                   --targets ${target} ${CMAKE_SOURCE_DIR}/tests/run)
  set_tests_properties(run_${target} PROPERTIES LABELS run TIMEOUT 900)
endforeach()

# The targets as one comma-separated list.
string(REPLACE ";" "," run_targets "${VORN_RUN_TARGETS}")

# Flat chains of any length, on every target (the sanitizer build: shorter, untimed).
if(VORN_SANITIZE)
  set(chain_scale 0.1)
else()
  set(chain_scale 1)
endif()
add_test(NAME chains COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/chains.py $<TARGET_FILE:vorn>
                             --targets ${run_targets} --scale ${chain_scale})
set_tests_properties(chains PROPERTIES LABELS golden TIMEOUT 600)

# Interoperation: vorn's code linked with gcc's and clang's, calls both ways.
add_test(NAME interop
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/interop.py $<TARGET_FILE:vorn>
                 --targets ${run_targets})
set_tests_properties(interop PROPERTIES LABELS run TIMEOUT 600)

# The -S text of every run test, assembled by the target's GNU as, gives
# the object that vorn's -c gives.
add_test(NAME gnu_as
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/gnu_as.py $<TARGET_FILE:vorn>
                 --targets ${run_targets} ${CMAKE_SOURCE_DIR}/tests/run)
set_tests_properties(gnu_as PROPERTIES LABELS run TIMEOUT 600)

add_test(NAME temp_object COMMAND bash ${CMAKE_SOURCE_DIR}/tests/temp_object.sh $<TARGET_FILE:vorn>)
set_tests_properties(temp_object PROPERTIES LABELS golden)

add_test(NAME interrupt COMMAND bash ${CMAKE_SOURCE_DIR}/tests/interrupt.sh $<TARGET_FILE:vorn>)
set_tests_properties(interrupt PROPERTIES LABELS golden TIMEOUT 300)
if(VORN_SANITIZE)
  set_tests_properties(interrupt PROPERTIES ENVIRONMENT VORN_SANITIZED=1)
endif()

add_test(NAME bad_input COMMAND bash ${CMAKE_SOURCE_DIR}/tests/bad_input.sh $<TARGET_FILE:vorn>)
set_tests_properties(bad_input PROPERTIES LABELS golden TIMEOUT 300)
if(VORN_SANITIZE)
  set_tests_properties(bad_input PROPERTIES ENVIRONMENT VORN_SANITIZED=1)
endif()

# Every program of the benchmark's generator, small: vorn's build prints what gcc's does.
add_test(NAME bench_shapes COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/bench_shapes.py $<TARGET_FILE:vorn>)
set_tests_properties(bench_shapes PROPERTIES LABELS golden TIMEOUT 300)
if(VORN_SANITIZE)
  set_tests_properties(bench_shapes PROPERTIES ENVIRONMENT VORN_SANITIZED=1)
endif()
